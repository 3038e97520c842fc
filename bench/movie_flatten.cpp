// Flattening a movie of 64 1080-line '2vuy' frames (about 256 MiB) with a
// timecode track into a new file, and copying the movie file's bytes into a
// new file as an in-place save does when it must rewrite the file
// (CopyKeepingHoles), each beside copying the same bytes into a new file
// with a plain read/write loop ("vs_copy"). All files are flushed to the
// disk before the clock stops, since a save is complete only then. The
// files go into a folder made in the working directory, so run it from the
// build folder to measure that file system.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/file/moviefileio.h"
#include "quicktime/model/movies.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/time/timecode.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int16_t kWidth = 1920, kHeight = 1080;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 2;
constexpr int kFrames = 64;
constexpr TimeScale kScale = 30000;
constexpr TimeValue kFrameDuration = 1001;

// A folder in the working directory, removed with what it holds.
class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (std::filesystem::current_path() / "movie-flatten-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

Movie FlattenTo(Movie movie, const std::string& path) {
    Handle ref = nullptr;
    OSType type = 0;
    if (QTNewDataReferenceFromFullPathCFString(path, kQTNativeDefaultPathStyle, 0, &ref, &type) != noErr) return nullptr;
    const Movie flat = FlattenMovieDataToDataRef(movie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                                 ref, type, 'ZbTV', smSystemScript, createMovieFileDeleteCurFile);
    DisposeHandle(ref);
    return flat;
}

// The frames and a timecode track made in memory, flattened once into the source file.
bool MakeSourceMovie(const std::string& path) {
    const Movie movie = NewMovie(0);
    const Track video = NewMovieTrack(movie, kWidth << 16, kHeight << 16, 0);
    const Media videoMedia = NewTrackMedia(video, VideoMediaType, kScale, nullptr, 0);
    const ImageDescriptionHandle desc = quicktime::NewPictureDescription('2vuy', kWidth, kHeight);
    Handle frame = NewHandle(kFrameBytes);
    bool made = true;
    for (int i = 0; i < kFrames && made; ++i) {
        for (uint32_t b = 0; b < kFrameBytes; b += 4096) (*frame)[b] = static_cast<char>(i + b);
        made = AddMediaSample(videoMedia, frame, 0, kFrameBytes, kFrameDuration, reinterpret_cast<SampleDescriptionHandle>(desc),
                              1, 0, nullptr) == noErr;
    }
    made = made && InsertMediaIntoTrack(video, 0, 0, kFrames * kFrameDuration, fixed1) == noErr;

    const Track timecode = NewMovieTrack(movie, kWidth << 16, 20 << 16, 0);
    const Media timecodeMedia = NewTrackMedia(timecode, TimeCodeMediaType, kScale, nullptr, 0);
    Handle tcDesc = NewHandleClear(sizeof(TimeCodeDescription));
    auto* tc = reinterpret_cast<TimeCodeDescription*>(*tcDesc);
    tc->descSize = sizeof(TimeCodeDescription);
    tc->dataFormat = TimeCodeMediaType;
    tc->timeCodeDef = {tc24HourMax, kScale, kFrameDuration, 30, 0};
    Handle counter = NewHandleClear(4);
    made = made && AddMediaSample(timecodeMedia, counter, 0, 4, kFrames * kFrameDuration,
                                  reinterpret_cast<SampleDescriptionHandle>(tcDesc), 1, 0, nullptr) == noErr;
    made = made && InsertMediaIntoTrack(timecode, 0, 0, kFrames * kFrameDuration, fixed1) == noErr;
    SetTrackEnabled(timecode, false);
    made = made && AddTrackReference(video, timecode, TimeCodeMediaType, nullptr) == noErr;
    DisposeHandle(counter);
    DisposeHandle(tcDesc);
    DisposeHandle(frame);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    const Movie flat = made ? FlattenTo(movie, path) : nullptr;
    DisposeMovie(movie);
    if (flat) DisposeMovie(flat);
    return flat != nullptr;
}

// The reference: the file's bytes into a new file through one buffer, then flushed.
bool CopyFile(const std::string& from, const std::string& to, std::vector<char>& buffer) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool copied = in >= 0 && out >= 0;
    while (copied) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        copied = ::write(out, buffer.data(), static_cast<size_t>(got)) == got;
    }
    copied = copied && ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return copied;
}

// The rewrite's copy: the whole file through CopyKeepingHoles, then flushed.
bool CopyAsRewrite(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool copied = in >= 0 && out >= 0 &&
                        quicktime::CopyKeepingHoles(in, 0, std::filesystem::file_size(from), out, 0) == noErr &&
                        ::fsync(out) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    return copied;
}

// Times `save` (true when it worked) beside the plain copy of the source, each iteration.
template <typename Save>
void TimeBesideCopy(benchmark::State& state, const WorkFolder& folder, const std::string& source, Save save) {
    std::vector<char> buffer(8 << 20);
    double saveSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool saved = save();
        const auto t1 = Clock::now();
        if (!saved || !CopyFile(source, folder.File("copy.mov"), buffer)) {
            state.SkipWithError(saved ? "the copy failed" : "the save failed");
            break;
        }
        const auto t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        saveSeconds += seconds;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(source)) / (1 << 20);
    state.counters["vs_copy"] = copySeconds > 0 ? saveSeconds / copySeconds : 0;
}

void FlattenMovie(benchmark::State& state) {
    const WorkFolder folder;
    const std::string source = folder.File("source.mov");
    if (!MakeSourceMovie(source)) {
        state.SkipWithError("the source movie could not be made");
        return;
    }
    int16_t refNum = 0;
    Movie movie = nullptr;
    ::OpenMovieFile(source, &refNum, fsRdPerm);
    NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr);
    CloseMovieFile(refNum);
    if (!movie) {
        state.SkipWithError("the source movie did not open");
        return;
    }
    TimeBesideCopy(state, folder, source, [&] {
        const Movie flat = FlattenTo(movie, folder.File("flat.mov"));
        if (flat) DisposeMovie(flat);
        return flat != nullptr;
    });
    DisposeMovie(movie);
}

void RewriteMovieFile(benchmark::State& state) {
    const WorkFolder folder;
    const std::string source = folder.File("source.mov");
    if (!MakeSourceMovie(source)) {
        state.SkipWithError("the source movie could not be made");
        return;
    }
    TimeBesideCopy(state, folder, source, [&] { return CopyAsRewrite(source, folder.File("rewritten.mov")); });
}

BENCHMARK(FlattenMovie)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RewriteMovieFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
