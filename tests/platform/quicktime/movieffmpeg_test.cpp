// Movies another program wrote: the 'ffmpeg' program (installed for these
// tests only) writes them; our reader opens, queries and reads them, and
// every sample must equal what 'ffmpeg' copies out of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "movietestsupport.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/movies/movieedit.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/movies/timecodemedia.h"

using namespace movietest;

namespace {

// Every sample of the media, in order, end to end.
moviefixture::Bytes AllSamples(Media media) {
    // The samples are joined without separators, matching the concatenated packets that ffmpeg
    // writes with -f data.
    moviefixture::Bytes all;
    ScopedHandle data;
    TimeValue t = 0, duration = 0;
    // nextTimeEdgeOK lets a sample starting exactly at 0 count as the first time, instead of
    // skipping to the second.
    GetMediaNextInterestingTime(media, nextTimeStep | nextTimeEdgeOK, 0, fixed1, &t, &duration);
    // The step query sets t to a negative value when no later sample exists, which ends the loop.
    while (t >= 0) {
        int32_t size = 0;
        if (GetMediaSample(media, data.get(), 0, &size, t, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) != noErr) {
            ADD_FAILURE() << "sample at " << t << " unreadable: " << GetMoviesError();
            break;
        }
        // Only `size` bytes are appended, since the handle may be larger than the sample just
        // read.
        all.insert(all.end(), *data.get(), *data.get() + size);
        GetMediaNextInterestingTime(media, nextTimeStep, t, fixed1, &t, &duration);
    }
    return all;
}

// What a command prints.
std::string Output(const std::string& command) {
    std::string text;
    // Error output is discarded so only standard output is returned. If popen fails, the result is
    // an empty string.
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

class MovieFromFfmpeg : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test in this fixture runs the ffmpeg or ffprobe programs, so all are skipped
        // rather than failed without them.
        if (!HaveFfmpeg()) GTEST_SKIP() << "the ffmpeg and ffprobe programs are not installed (scripts/setup installs them)";
    }
    // Each test's files live in its own OutsideFolder, so fixed names like copied.bin do not
    // collide between tests.
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    // The packets of one stream as 'ffmpeg' copies them out, end to end.
    moviefixture::Bytes Copied(const std::string& movie, const char* stream) const {
        const std::string out = Path("copied.bin");
        // "-map 0:v" or "0:a" picks the stream, "-c copy" keeps packets unchanged, and "-f data"
        // writes their bytes end to end, giving the form AllSamples produces.
        EXPECT_TRUE(RunQuietly("ffmpeg -y -i " + movie + " -map 0:" + stream + " -c copy -f data " + out));
        return ReadAll(out);
    }
    testsupport::OutsideFolder folder_;
};

TEST_F(MovieFromFfmpeg, VideoSamplesEqualWhatFfmpegCopies) {
    struct Case {
        const char* name;
        const char* codec;  // ffmpeg's arguments
        OSType type;
        int16_t width, height;
    };
    const Case cases[] = {
        {"2vuy", "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy", '2vuy', 64, 48},
        {"v210", "-c:v v210", 'v210', 64, 48},
        {"mjpeg", "-c:v mjpeg -pix_fmt yuvj422p -q:v 4", 'jpeg', 64, 48},
    };
    for (const Case& c : cases) {
        const std::string movie = Path(std::string(c.name) + ".mov");
        // Half a second at 30000/1001 frames per second is 14.985 seconds' worth of frames, and
        // ffmpeg writes 15.
        ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30000/1001:duration=0.5 " + std::string(c.codec) +
                        " " + movie))
            << c.name;
        ScopedMovie opened;
        ASSERT_EQ(OpenFromPath(movie, opened.out()), noErr) << c.name << ": " << GetMovieFileProblem();
        const Media media = MediaOfType(opened.get(), VideoMediaType);
        EXPECT_EQ(GetMediaSampleCount(media), 15) << c.name;
        ScopedHandle desc;
        GetMediaSampleDescription(media, 1, desc.as<SampleDescription>());
        const auto image = desc.as<ImageDescription>();
        EXPECT_EQ((*image)->cType, c.type) << c.name;
        EXPECT_EQ((*image)->width, c.width) << c.name;
        EXPECT_EQ((*image)->height, c.height) << c.name;
        int32_t count = 0;
        // Only the call's success is checked. The number of 'fiel' extensions is not.
        EXPECT_EQ(CountImageDescriptionExtensionType(image, 'fiel', &count), noErr) << c.name;
        EXPECT_EQ(AllSamples(media), Copied(movie, "v")) << c.name;
    }
}

TEST_F(MovieFromFfmpeg, DvWithDropFrameTimecodeAndPcmSound) {
    const std::string movie = Path("dv.mov");
    // This writes 720x480 DV video, big-endian 16-bit PCM sound and a drop-frame start timecode
    // into one file.
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=0.5 "
                    "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.5 "
                    "-c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16be -timecode '01:00:00;00' " + movie));
    ScopedMovie opened;
    ASSERT_EQ(OpenFromPath(movie, opened.out()), noErr) << GetMovieFileProblem();
    const Media video = MediaOfType(opened.get(), VideoMediaType);
    ASSERT_EQ(GetMediaSampleCount(video), 15);
    ScopedHandle desc;
    GetMediaSampleDescription(video, 1, desc.as<SampleDescription>());
    EXPECT_EQ((*desc.as<ImageDescription>())->cType, 'dvc ');
    EXPECT_EQ((*desc.as<ImageDescription>())->width, 720);
    EXPECT_EQ(AllSamples(video), Copied(movie, "v"));

    const Media sound = MediaOfType(opened.get(), SoundMediaType);
    GetMediaSampleDescription(sound, 1, desc.as<SampleDescription>());
    // The rate is an unsigned 16.16 fixed-point value, so 48000 Hz is stored as 48000 << 16.
    EXPECT_EQ((*desc.as<SoundDescription>())->sampleRate, 48000u << 16);
    EXPECT_EQ(AllSamples(sound), Copied(movie, "a"));

    const Media timecode = MediaOfType(opened.get(), TimeCodeMediaType);
    ASSERT_NE(timecode, nullptr);
    const MediaHandler mh = GetMediaHandler(timecode);
    TimeCodeDef def;
    TimeCodeRecord record;
    // The definition and record describe the timecode sample in effect at media time 0.
    ASSERT_EQ(TCGetTimeCodeAtTime(mh, 0, nullptr, &def, &record), noErr);
    EXPECT_TRUE(def.flags & tcDropFrame);
    Str255 text;
    ASSERT_EQ(TCTimeCodeToString(mh, &def, &record, text), noErr);
    // Str255 is a Pascal string: byte 0 holds the length and the characters follow. The leading
    // space is part of the expected text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), " 01:00:00;00");
    // The video track points at its timecode through the movie's first 'vide' track.
    const Track videoTrack = TrackOfType(opened.get(), VideoMediaType);
    // There is no empty edit, so movie time 0 maps to media time 0.
    EXPECT_EQ(TrackTimeToMediaTime(0, videoTrack), 0);
}

TEST_F(MovieFromFfmpeg, EditListWithAnEmptyEditFirst) {
    const std::string movie = Path("edit.mov");
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30000/1001:duration=0.5 "
                    "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -output_ts_offset 0.2 -timecode '00:59:59;28' " + movie));
    ScopedMovie opened;
    ASSERT_EQ(OpenFromPath(movie, opened.out()), noErr) << GetMovieFileProblem();
    const TimeScale scale = GetMovieTimeScale(opened.get());
    // The 0.2 s output offset is one fifth of a second in movie time units.
    const TimeValue offset = scale / 5;
    const Track track = TrackOfType(opened.get(), VideoMediaType);
    // The unit before the offset falls in the empty edit that the offset produced.
    EXPECT_EQ(TrackTimeToMediaTime(offset - 1, track), -1);
    EXPECT_EQ(TrackTimeToMediaTime(offset, track), 0);
    const OSType eyes = VisualMediaCharacteristic;
    TimeValue t = 0, duration = 0;
    // Stepping from time 0 across tracks with the visual characteristic lands on the first frame,
    // which starts at the offset, not at 0.
    GetMovieNextInterestingTime(opened.get(), nextTimeStep, 1, &eyes, 0, fixed1, &t, &duration);
    EXPECT_EQ(t, offset);
    int frames = 0;
    // Each step finds the next frame start until none is left, which counts the frames the movie
    // shows.
    while (t >= 0) {
        ++frames;
        GetMovieNextInterestingTime(opened.get(), nextTimeStep, 1, &eyes, t, fixed1, &t, &duration);
    }
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(AllSamples(MediaOfType(opened.get(), VideoMediaType)), Copied(movie, "v"));
    const Media timecode = MediaOfType(opened.get(), TimeCodeMediaType);
    ASSERT_NE(timecode, nullptr);
    ScopedHandle desc;
    GetMediaSampleDescription(timecode, 1, desc.as<SampleDescription>());
    // The description handle is 38 bytes.
    EXPECT_EQ(GetHandleSize(desc.get()), 38);
    int32_t frame = 0;
    ASSERT_EQ(TCGetTimeCodeAtTime(GetMediaHandler(timecode), 0, &frame, nullptr, nullptr), noErr);
    // Drop-frame count: nominal (59*60+59)*30+28 = 107998 frames, minus 2 frames for each of the
    // 59 minutes except the 5 that are multiples of ten (2*54 = 108), gives 107890.
    EXPECT_EQ(frame, 107890);  // 00:59:59;28
}

TEST_F(MovieFromFfmpeg, SavedInPlaceFfprobeStillReadsIt) {
    const std::string movie = Path("saved.mov");
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30000/1001:duration=0.5 "
                           "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -timecode '01:00:00;00' " + movie));
    // The packets are captured before the save, so the comparison at 557 shows the save left the
    // sample data unchanged.
    const moviefixture::Bytes frames = Copied(movie, "v");
    {
        ScopedMovie opened;
        ASSERT_EQ(OpenFromPath(movie, opened.out()), noErr) << GetMovieFileProblem();
        // Changing the selection gives the save in place a different movie to write. The reopened
        // file should show the 200.
        SetMovieSelection(opened.get(), 100, 200);
        // The inner block disposes of the movie before ffprobe and ffmpeg read the file.
        ASSERT_EQ(SaveInPlace(opened.get()), noErr);
    }
    // ffprobe must still find the codec tag, all 15 frames and the start timecode after the movie
    // was rewritten.
    const std::string streams = Output("ffprobe -v error -count_frames -show_streams " + movie);
    EXPECT_NE(streams.find("codec_tag_string=2vuy"), std::string::npos) << streams;
    EXPECT_NE(streams.find("nb_read_frames=15"), std::string::npos) << streams;
    EXPECT_NE(streams.find("timecode=01:00:00;00"), std::string::npos) << streams;
    EXPECT_EQ(Copied(movie, "v"), frames);
    ScopedMovie reopened;
    ASSERT_EQ(OpenFromPath(movie, reopened.out()), noErr) << GetMovieFileProblem();
    TimeValue selection = 0, duration = 0;
    GetMovieSelection(reopened.get(), &selection, &duration);
    EXPECT_EQ(duration, 200);
}

TEST_F(MovieFromFfmpeg, EditedWithATimecodeTrackSavedInPlaceAndFlattened) {
    const std::string movie = Path("edited.mov"), flat = Path("flat.mov");
    // In the video's own time scale, frame starts are exact movie times, for our edits and ffprobe's alike.
    ASSERT_TRUE(RunQuietly("ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30000/1001:duration=1 "
                           "-c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -movie_timescale 30000 " + movie));
    const moviefixture::Bytes frames = Copied(movie, "v");
    // Thirty frames of 64x48 at 2 bytes per pixel (2vuy) is 184320 bytes.
    ASSERT_EQ(frames.size(), 30u * 64 * 48 * 2);
    std::vector<moviefixture::Bytes> shown;
    {
        ScopedMovie opened;
        ASSERT_EQ(OpenFromPath(movie, opened.out()), noErr) << GetMovieFileProblem();
        // The first ten frames out, the movie player's timecode track in.
        const OSType vide = VideoMediaType;
        TimeValue tenth = 0;
        // Ten steps from 0 land on the eleventh frame's start (10010 in a scale of 30000), so the
        // selection covers exactly ten frames.
        for (int i = 0; i < 10; ++i) GetMovieNextInterestingTime(opened.get(), nextTimeStep, 1, &vide, tenth, fixed1, &tenth, nullptr);
        SetMovieSelection(opened.get(), 0, tenth);
        ClearMovieSelection(opened.get());
        ASSERT_EQ(AddHiddenTimecodeTrack(opened.get(), 1001), noErr);
        // The frames shown are recorded after the edit but before any save, as the reference for
        // both saved files.
        shown = FramesShown(opened.get(), VideoMediaType, 10);
        ASSERT_EQ(SaveInPlace(opened.get()), noErr);
        ScopedMovie flattened;
        Handle ref = nullptr;
        OSType type = 0;
        ASSERT_EQ(QTNewDataReferenceFromFullPathCFString(flat, kQTNativeDefaultPathStyle, 0, &ref, &type), noErr);
        *flattened.out() = FlattenMovieDataToDataRef(opened.get(), flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                                     ref, type, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile);
        DisposeHandle(ref);
        ASSERT_NE(flattened.get(), nullptr) << GetMoviesError();
    }
    for (const std::string& saved : {movie, flat}) {
        const std::string streams = Output("ffprobe -v error -count_frames -show_streams " + saved);
        EXPECT_NE(streams.find("codec_tag_string=2vuy"), std::string::npos) << saved << "\n" << streams;
        // After clearing 10 of 30 frames, 20 must remain in both the saved and the flattened file.
        EXPECT_NE(streams.find("nb_read_frames=20"), std::string::npos) << saved << "\n" << streams;
        EXPECT_NE(streams.find("timecode=00:00:00:00"), std::string::npos) << saved << "\n" << streams;
        ScopedMovie reopened;
        ASSERT_EQ(OpenFromPath(saved, reopened.out()), noErr) << saved << ": " << GetMovieFileProblem();
        EXPECT_TRUE(FramesShown(reopened.get(), VideoMediaType, 10) == shown) << saved;
    }
    // Only the frames still shown were copied.
    EXPECT_TRUE(Copied(flat, "v") == moviefixture::Bytes(frames.begin() + 10 * 64 * 48 * 2, frames.end()));
}

}  // namespace
