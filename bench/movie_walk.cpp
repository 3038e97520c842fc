// Walking every frame of a three-hour movie at 29.97 (with a timecode and a
// sound track) by interesting times, as the movie player counts frames,
// beside the same number of std::upper_bound searches over a plain vector of
// the frames' start times ("vs_upper_bound"); and opening the movie file
// beside reading its bytes ("vs_read"); and the movie player's model reading
// the movie's information, both of its frame walks and their bookkeeping,
// beside one bare walk of the same movie ("vs_bare_walk"; "open_vs_bare_walk"
// also counts opening the file).
//
// Then the first read of a three-hour 160x120 Photo JPEG movie, as a tool
// that has just opened one reads it: each run opens the movie afresh and
// reads every sample once with GetMediaSample, beside the bare read of the
// same byte ranges measured in the same run. From its file ("vs_pread": the
// ranges read with pread), and from a handle in memory ("vs_copy": the
// file's bytes copied into fresh memory, as the open copies them, and each
// range copied out of them).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TarnTV/mymovie.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/model/movies.h"
#include "support/moviefixture.h"
#include "support/outsidefolder.h"

namespace {

using namespace moviefixture;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrames = 3 * 3600 * 30000 / 1001;  // three hours at 29.97
constexpr uint32_t kSoundPacket = 1024;                 // frames of sound a sample

// Three hours of video frames of the codec and size, without their samples.
TrackSpec ThreeHourVideo(uint32_t codec, uint16_t width, uint16_t height) {
    TrackSpec video;
    video.width = width;
    video.height = height;
    video.timeScale = 30000;
    video.descriptions = {StoredVideoDescription(codec, width, height)};
    video.durations.assign(kFrames, 1001);
    return video;
}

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

// The movie in the file; null when it does not open.
Movie OpenFromFile(const std::string& path) {
    int16_t refNum = 0;
    Movie movie = nullptr;
    ::OpenMovieFile(path, &refNum, fsRdPerm);
    NewMovieFromFile(&movie, refNum, nullptr, nullptr, 0, nullptr);
    CloseMovieFile(refNum);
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

// Three hours of 160x120 Photo JPEG at 29.97 as ffmpeg's Motion JPEG makes
// them, a sample of 400 to 800 bytes a frame, in a file; and where each
// sample lies in it.
struct SmallJpegMovie {
    struct Range {
        uint64_t offset;
        uint32_t size;
    };
    static constexpr uint32_t kLargestSample = 800;
    static constexpr uint32_t SizeOf(uint32_t sample) { return 400 + sample * 7919u % 401; }

    testsupport::OutsideFolder folder;
    std::string path;
    std::vector<Range> samples;

    SmallJpegMovie() {
        MovieRecipe recipe;
        recipe.timeScale = 30000;
        TrackSpec video = ThreeHourVideo('jpeg', 160, 120);
        video.samples.reserve(kFrames);
        for (uint32_t i = 0; i < kFrames; ++i) video.samples.emplace_back(SizeOf(i), static_cast<uint8_t>(i));
        video.samplesPerChunk = 30;
        recipe.tracks.push_back(std::move(video));
        const Bytes movie = BuildMovie(recipe).movie;
        // The samples lie one after another from the start of the 'mdat''s payload.
        uint64_t at = FindAtom(movie, {'mdat'}) + 8;
        for (uint32_t i = 0; i < kFrames; ++i) {
            samples.push_back({at, SizeOf(i)});
            at += SizeOf(i);
        }
        path = (folder.path() / "three-hours-160x120.mov").string();
        WriteFile(path, movie);
    }

    static const SmallJpegMovie& The() {
        static const SmallJpegMovie movie;
        return movie;
    }
};

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reads' times beside their bare references, in all and for the
// process's first, as "vs_<reference>" and "first_vs_<reference>".
class FirstReadTimes {
public:
    void Add(double read, double bare) {
        if (runs_++ == 0) firstRatio_ = bare > 0 ? read / bare : 0;
        read_ += read;
        bare_ += bare;
    }
    void Report(benchmark::State& state, const std::string& reference) const {
        state.counters["vs_" + reference] = bare_ > 0 ? read_ / bare_ : 0;
        state.counters["first_vs_" + reference] = firstRatio_;
    }

private:
    int runs_ = 0;
    double read_ = 0, bare_ = 0, firstRatio_ = 0;
};

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Every video sample of the movie read once with GetMediaSample, by sample
// number, as the player's model reads a frame's bytes; the sum of a byte of
// each, so that no read is left out.
uint64_t ReadEverySample(Movie movie) {
    const Media media = GetTrackMedia(GetMovieIndTrackType(movie, 1, VideoMediaType, movieTrackMediaType));
    const int32_t count = GetMediaSampleCount(media);
    Handle data = NewHandle(0);
    uint64_t sum = 0;
    for (int32_t i = 1; i <= count; ++i) {
        TimeValue time = 0;
        SampleNumToMediaTime(media, i, &time, nullptr);
        int32_t size = 0;
        if (GetMediaSample(media, data, 0, &size, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) ==
                noErr &&
            size > 0) {
            sum += static_cast<uint8_t>((*data)[size - 1]);
        }
    }
    DisposeHandle(data);
    return sum;
}

void FirstReadFromFile(benchmark::State& state) {
    const SmallJpegMovie& movieFile = SmallJpegMovie::The();
    const std::string& path = movieFile.path;
    std::vector<char> buffer(SmallJpegMovie::kLargestSample);
    FirstReadTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const Movie movie = OpenFromFile(path);
        if (!movie) {
            state.SkipWithError("the movie did not open");
            return;
        }
        benchmark::DoNotOptimize(ReadEverySample(movie));
        const auto t1 = Clock::now();
        DisposeMovie(movie);
        const auto t2 = Clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        uint64_t sum = 0;
        for (const SmallJpegMovie::Range& r : movieFile.samples) {
            if (::pread(fd, buffer.data(), r.size, static_cast<off_t>(r.offset)) == static_cast<ssize_t>(r.size)) {
                sum += static_cast<uint8_t>(buffer[r.size - 1]);
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
        const auto t3 = Clock::now();
        times.Add(Seconds(t0, t1), Seconds(t2, t3));
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["samples"] = static_cast<double>(movieFile.samples.size());
    times.Report(state, "pread");
}

void FirstReadFromMemory(benchmark::State& state) {
    const SmallJpegMovie& movieFile = SmallJpegMovie::The();
    Handle bytes = nullptr;
    {
        const Bytes file = ReadFile(movieFile.path);
        bytes = NewHandle(static_cast<Size>(file.size()));
        std::copy(file.begin(), file.end(), *bytes);
    }
    const size_t fileBytes = static_cast<size_t>(GetHandleSize(bytes));
    Handle ref = NewHandle(sizeof(Handle));
    std::copy_n(reinterpret_cast<const char*>(&bytes), sizeof bytes, *ref);
    std::vector<char> buffer(SmallJpegMovie::kLargestSample);
    FirstReadTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Movie movie = nullptr;
        NewMovieFromDataRef(&movie, 0, nullptr, ref, HandleDataHandlerSubType);
        if (!movie) {
            state.SkipWithError("the movie did not open");
            break;
        }
        benchmark::DoNotOptimize(ReadEverySample(movie));
        const auto t1 = Clock::now();
        DisposeMovie(movie);
        const auto t2 = Clock::now();
        {
            const std::unique_ptr<char[]> copy(new char[fileBytes]);
            std::memcpy(copy.get(), *bytes, fileBytes);
            uint64_t sum = 0;
            for (const SmallJpegMovie::Range& r : movieFile.samples) {
                std::memcpy(buffer.data(), copy.get() + r.offset, r.size);
                sum += static_cast<uint8_t>(buffer[r.size - 1]);
            }
            benchmark::DoNotOptimize(sum);
        }
        const auto t3 = Clock::now();
        times.Add(Seconds(t0, t1), Seconds(t2, t3));
        state.SetIterationTime(Seconds(t0, t1));
    }
    DisposeHandle(ref);
    DisposeHandle(bytes);
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    times.Report(state, "copy");
}

BENCHMARK(WalkEveryFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenMovieFile)->UseManualTime()->Unit(benchmark::kMillisecond);
// The information takes microseconds and the untimed bare walk beside it tens
// of milliseconds: left to itself the library would run iterations until the
// information alone had taken half a second, hours of walking.
BENCHMARK(MovieModelInfo)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
// Each run reads three hours of samples: a few are enough.
BENCHMARK(FirstReadFromFile)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstReadFromMemory)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
