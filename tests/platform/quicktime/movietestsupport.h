// Opening fixture movies in the movie layer's tests: from memory through a
// handle data reference, or from a file in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/movies/timecodemedia.h"
#include "support/moviefixture.h"
#include "support/moviesaveinplace.h"
#include "support/outsidefolder.h"

namespace movietest {

// Playing forward at normal speed.
constexpr Fixed kRate1 = fixed1;

// 'v210' frames of a width and height: rows of (width + 47) / 48 * 128 bytes.
struct FrameShape {
    int16_t width, height;
    size_t Bytes() const { return size_t((width + 47) / 48 * 128) * size_t(height); }
};

// Disposes of the movie it holds.
class ScopedMovie {
public:
    ScopedMovie() = default;
    explicit ScopedMovie(Movie m) : movie_(m) {}
    ~ScopedMovie() { if (movie_) DisposeMovie(movie_); }
    ScopedMovie(const ScopedMovie&) = delete;
    ScopedMovie& operator=(const ScopedMovie&) = delete;
    Movie get() const { return movie_; }
    Movie* out() { return &movie_; }

private:
    Movie movie_ = nullptr;
};

// Disposes of the handle it holds.
class ScopedHandle {
public:
    explicit ScopedHandle(Size size = 0) : h_(NewHandle(size)) {}
    ~ScopedHandle() { DisposeHandle(h_); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    Handle get() const { return h_; }
    template <typename T>
    T** as() const { return reinterpret_cast<T**>(h_); }

private:
    Handle h_;
};

inline moviefixture::Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return moviefixture::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `count` bytes at `offset` of a file too large to read whole (fewer at its end).
inline moviefixture::Bytes ReadAt(const std::string& path, uint64_t offset, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    moviefixture::Bytes bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    return bytes;
}

inline OSErr OpenFromMemory(const moviefixture::Bytes& bytes, Movie* movie) {
    ScopedHandle file(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) std::memcpy(*file.get(), bytes.data(), bytes.size());
    ScopedHandle ref(sizeof(Handle));
    const Handle h = file.get();
    std::memcpy(*ref.get(), &h, sizeof h);
    return NewMovieFromDataRef(movie, 0, nullptr, ref.get(), HandleDataHandlerSubType);
}

inline OSErr OpenFromPath(const std::string& path, Movie* movie) {
    int16_t refNum = 0;
    if (const OSErr err = OpenMovieFile(path, &refNum, fsRdPerm)) return err;
    const OSErr err = NewMovieFromFile(movie, refNum, nullptr, nullptr, 0, nullptr);
    CloseMovieFile(refNum);
    return err;
}

// A 16x16 '2vuy' video track of `count` samples of `duration`, each of `bytes` numbered bytes.
inline moviefixture::TrackSpec SmallVideo(size_t count, uint32_t duration = 100, size_t bytes = 8) {
    moviefixture::TrackSpec video;
    video.width = 16;
    video.height = 16;
    video.descriptions = {moviefixture::StoredVideoDescription('2vuy', 16, 16)};
    video.durations.assign(count, duration);
    video.samples = moviefixture::NumberedSamples(count, bytes, 1);
    return video;
}

// The 'ffmpeg' and 'ffprobe' programs write and read foreign movies for
// tests that are skipped without them.
inline bool HaveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

inline bool RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A mono 16-bit 'twos' sound track at 600 Hz of `count` two-byte samples, 100 to a chunk.
inline moviefixture::TrackSpec SmallSound(size_t count, uint32_t trackId = 2) {
    moviefixture::TrackSpec sound;
    sound.mediaType = 'soun';
    sound.trackId = trackId;
    sound.descriptions = {moviefixture::StoredSoundDescription('twos', 1, 16, 600u << 16)};
    sound.durations.assign(count, 1);
    sound.samples = moviefixture::NumberedSamples(count, 2, 2);
    sound.fixedSampleSize = 2;
    sound.samplesPerChunk = 100;
    return sound;
}

// A disabled timecode track 3 at 6 frames a second (600 a second, frames of
// 100) counting from frame 3600, lasting `duration`.
inline moviefixture::TrackSpec SmallTimecode(uint32_t duration) {
    moviefixture::TrackSpec timecode;
    timecode.mediaType = 'tmcd';
    timecode.trackId = 3;
    timecode.enabled = false;
    timecode.descriptions = {moviefixture::StoredTimecodeDescription(0, 600, 100, 6)};
    timecode.durations = {duration};
    timecode.samples = {moviefixture::FrameCounter(3600)};
    return timecode;
}

inline Track TrackOfType(Movie movie, OSType type, int32_t index = 1) {
    return GetMovieIndTrackType(movie, index, type, movieTrackMediaType);
}

inline Media MediaOfType(Movie movie, OSType type, int32_t index = 1) {
    return GetTrackMedia(TrackOfType(movie, type, index));
}

// The top-level atom types of a file, in order.
inline std::vector<uint32_t> TopLevelTypes(const moviefixture::Bytes& file) {
    std::vector<uint32_t> types;
    for (size_t at = 0; at + 8 <= file.size();) {
        const uint64_t size = load_be32(&file[at]) == 1 ? load_be64(&file[at + 8]) : load_be32(&file[at]);
        types.push_back(load_be32(&file[at + 4]));
        if (size < 8) break;
        at += size;
    }
    return types;
}

// The bytes a track of the type shows at every `step` of movie time (empty
// where it shows nothing).
inline std::vector<moviefixture::Bytes> FramesShown(Movie movie, OSType type = VideoMediaType, TimeValue step = 25) {
    std::vector<moviefixture::Bytes> frames;
    const Track track = TrackOfType(movie, type);
    const Media media = GetTrackMedia(track);
    for (TimeValue t = 0; t < GetMovieDuration(movie); t += step) {
        const TimeValue mediaTime = TrackTimeToMediaTime(t, track);
        moviefixture::Bytes frame;
        if (mediaTime >= 0) {
            ScopedHandle data;
            EXPECT_EQ(GetMediaSample(media, data.get(), 0, nullptr, mediaTime, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                                     nullptr),
                      noErr)
                << "at " << t;
            frame.assign(*data.get(), *data.get() + GetHandleSize(data.get()));
        }
        frames.push_back(frame);
    }
    return frames;
}

// Saves the movie as a new file at `path`, flattened or as a reference movie,
// as Save As does.
inline OSErr SaveAs(Movie movie, const std::string& path, bool flatten) {
    Handle ref = nullptr;
    OSType type = 0;
    if (const OSErr err = QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &ref, &type)) return err;
    OSErr err = noErr;
    if (flatten) {
        const Movie flat = FlattenMovieDataToDataRef(movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                                     ref, type, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile);
        err = flat ? noErr : GetMoviesError();
        if (flat) DisposeMovie(flat);
    } else {
        DataHandler storage = nullptr;
        err = CreateMovieStorage(ref, type, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile, &storage, nullptr);
        if (err == noErr) {
            err = AddMovieToStorage(movie, storage);
            CloseMovieStorage(storage);
        }
    }
    DisposeHandle(ref);
    return err;
}

using testsupport::SaveInPlace;

// The movie player's hidden timecode track: disabled, not shown, one
// 38-byte description (24-hour, the video media's scale, frame duration
// `frameDuration`) and one sample, frame 0, lasting the video media; the
// first video track refers to it. Answers AddTrackReference's result.
inline OSErr AddHiddenTimecodeTrack(Movie movie, TimeValue frameDuration) {
    const Track video = TrackOfType(movie, VideoMediaType);
    const Media videoMedia = GetTrackMedia(video);
    const TimeScale scale = GetMediaTimeScale(videoMedia);
    const TimeValue duration = GetMediaDuration(videoMedia);
    Rect box;
    GetMovieBox(movie, &box);
    const Track track = NewMovieTrack(movie, (box.right - box.left) << 16, 20 << 16, 0);
    if (!track) return GetMoviesError();
    const Media media = NewTrackMedia(track, TimeCodeMediaType, scale, nullptr, 0);
    if (!media) return GetMoviesError();
    SetTrackEnabled(track, false);
    TCSetTimeCodeFlags(GetMediaHandler(media), 0, tcdfShowTimeCode);
    ScopedHandle desc(sizeof(TimeCodeDescription));
    auto* tc = reinterpret_cast<TimeCodeDescription*>(*desc.get());
    *tc = TimeCodeDescription{};
    tc->descSize = sizeof(TimeCodeDescription);
    tc->dataFormat = TimeCodeMediaType;
    tc->timeCodeDef.flags = tc24HourMax;
    tc->timeCodeDef.fTimeScale = scale;
    tc->timeCodeDef.frameDuration = frameDuration;
    tc->timeCodeDef.numFrames = static_cast<uint8_t>(static_cast<double>(scale) / frameDuration + 0.5);
    ScopedHandle sample(4);
    store_be32(*sample.get(), 0);
    if (const OSErr err = BeginMediaEdits(media)) return err;
    if (const OSErr err = AddMediaSample(media, sample.get(), 0, 4, duration, desc.as<SampleDescription>(), 1, 0, nullptr)) {
        return err;
    }
    if (const OSErr err = EndMediaEdits(media)) return err;
    if (const OSErr err = InsertMediaIntoTrack(track, 0, 0, duration, fixed1)) return err;
    return AddTrackReference(video, track, TimeCodeMediaType, nullptr);
}

}  // namespace movietest
