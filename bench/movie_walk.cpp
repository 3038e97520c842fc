// Walking every frame of a three-hour movie at 29.97 (with a timecode and a
// sound track) by interesting times, as the movie player counts frames,
// beside the same number of std::upper_bound searches over a plain vector of
// the frames' start times ("vs_upper_bound"); and opening the movie file
// beside reading its bytes ("vs_read"); and the movie player's model reading
// the movie's information, both of its frame walks and their bookkeeping,
// beside one bare walk of the same movie ("vs_bare_walk"; "open_vs_bare_walk"
// also counts opening the file).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TarnTV/mymovie.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/model/movies.h"
#include "support/moviefixture.h"
#include "support/outsidefolder.h"
#include "threehourmovie.h"

namespace {

using namespace moviefixture;
using namespace threehours;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSoundPacket = 1024;  // frames of sound a sample

const Bytes& ThreeHourMovie() {
    static const Bytes movie = [] {
        MovieRecipe recipe;
        recipe.timeScale = 30000;
        TrackSpec video = ThreeHourVideo('2vuy', 720, 486);
        video.samples.assign(kFrames, Bytes(16, 0x80));
        video.samplesPerChunk = 15;
        video.references = {{'tmcd', {2}}};
        TrackSpec timecode;
        timecode.mediaType = 'tmcd';
        timecode.trackId = 2;
        timecode.timeScale = 30000;
        timecode.enabled = false;
        timecode.descriptions = {StoredTimecodeDescription(3, 30000, 1001, 30)};
        timecode.durations = {kFrames * 1001};
        timecode.samples = {FrameCounter(107892)};
        TrackSpec sound;
        sound.mediaType = 'soun';
        sound.trackId = 3;
        sound.timeScale = 48000;
        sound.descriptions = {StoredSoundDescription('ima4', 2, 16, 48000u << 16)};
        const uint32_t packets = static_cast<uint32_t>(uint64_t{kFrames} * 1001 * 48000 / 30000 / kSoundPacket);
        sound.durations.assign(packets, kSoundPacket);
        sound.samples.assign(packets, Bytes(8, 0));
        sound.samplesPerChunk = 24;
        recipe.tracks = {video, timecode, sound};
        return BuildMovie(recipe).movie;
    }();
    return movie;
}

Movie OpenInMemory() {
    const Bytes& bytes = ThreeHourMovie();
    Handle file = NewHandle(static_cast<Size>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), *file);
    Handle ref = NewHandle(sizeof(Handle));
    std::copy_n(reinterpret_cast<const char*>(&file), sizeof file, *ref);
    Movie movie = nullptr;
    NewMovieFromDataRef(&movie, 0, nullptr, ref, HandleDataHandlerSubType);
    DisposeHandle(ref);
    DisposeHandle(file);
    return movie;
}

// Every frame start of the movie's video, as the bare walk steps through them.
size_t BareWalk(Movie movie) {
    const OSType video = VideoMediaType;
    TimeValue t = 0, duration = 0;
    size_t counted = 0;
    GetMovieNextInterestingTime(movie, nextTimeStep | nextTimeEdgeOK, 1, &video, 0, fixed1, &t, &duration);
    while (t >= 0) {
        ++counted;
        GetMovieNextInterestingTime(movie, nextTimeStep, 1, &video, t, fixed1, &t, &duration);
    }
    return counted;
}

void WalkEveryFrame(benchmark::State& state) {
    const Movie movie = OpenInMemory();
    if (!movie) {
        state.SkipWithError("the movie did not open");
        return;
    }
    std::vector<TimeValue> starts(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) starts[i] = static_cast<TimeValue>(i * 1001);
    double walkSeconds = 0, searchSeconds = 0;
    size_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const size_t counted = BareWalk(movie);
        const auto t1 = Clock::now();
        TimeValue s = -1;
        for (size_t i = 0; i < counted; ++i) {
            const auto it = std::upper_bound(starts.begin(), starts.end(), s);
            s = it == starts.end() ? -1 : *it;
            benchmark::DoNotOptimize(s);
        }
        const auto t2 = Clock::now();
        frames = counted;
        const double walk = std::chrono::duration<double>(t1 - t0).count();
        walkSeconds += walk;
        searchSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(walk);
    }
    DisposeMovie(movie);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["vs_upper_bound"] = searchSeconds > 0 ? walkSeconds / searchSeconds : 0;
}

void OpenMovieFile(benchmark::State& state) {
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "three-hours.mov").string();
    WriteFile(path, ThreeHourMovie());
    std::vector<char> buffer(ThreeHourMovie().size());
    double openSeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const Movie movie = OpenFromFile(path);
        const auto t1 = Clock::now();
        if (!movie) {
            state.SkipWithError("the movie did not open");
            return;
        }
        DisposeMovie(movie);
        const auto t2 = Clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY);
        size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        const auto t3 = Clock::now();
        const double open = std::chrono::duration<double>(t1 - t0).count();
        openSeconds += open;
        readSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(open);
    }
    state.counters["file_MB"] = static_cast<double>(buffer.size()) / 1e6;
    state.counters["vs_read"] = readSeconds > 0 ? openSeconds / readSeconds : 0;
}

void MovieModelInfo(benchmark::State& state) {
    testsupport::OutsideFolder folder;
    const std::string path = (folder.path() / "three-hours.mov").string();
    WriteFile(path, ThreeHourMovie());
    double infoSeconds = 0, openSeconds = 0, walkSeconds = 0;
    uint32_t frames = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::unique_ptr<tarntv::MyMovie> model = tarntv::MyMovie::initWithURL(path);
        const auto t1 = Clock::now();
        if (!model) {
            state.SkipWithError("the movie did not open");
            return;
        }
        model->getMovieInfo();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(BareWalk(model->qtMovie()));
        const auto t3 = Clock::now();
        frames = model->frameCount();
        const double info = std::chrono::duration<double>(t2 - t1).count();
        infoSeconds += info;
        openSeconds += std::chrono::duration<double>(t1 - t0).count();
        walkSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(info);
    }
    state.counters["frames"] = frames;
    state.counters["vs_bare_walk"] = walkSeconds > 0 ? infoSeconds / walkSeconds : 0;
    state.counters["open_vs_bare_walk"] = walkSeconds > 0 ? openSeconds / walkSeconds : 0;
}

BENCHMARK(WalkEveryFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenMovieFile)->UseManualTime()->Unit(benchmark::kMillisecond);
// The information takes microseconds and the untimed bare walk beside it tens
// of milliseconds: left to itself the library would run iterations until the
// information alone had taken half a second, hours of walking.
BENCHMARK(MovieModelInfo)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
