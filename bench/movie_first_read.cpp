// The first read of a three-hour 160x120 Photo JPEG movie, as a tool that
// has just opened one reads it: each run opens the movie afresh and reads
// every sample once with GetMediaSample, beside the bare read of the same
// byte ranges measured in the same run. From its file ("vs_pread": the
// ranges read with pread), and from a handle in memory ("vs_copy": the
// file's bytes copied into fresh memory, as the open copies them, and each
// range copied out of them); "first_vs_" is the process's first run alone.
//
// Then the same read by a fresh process, as a tool started on the movie
// reads it: this program started again to open the movie and read every
// sample, beside it started again to pread the same ranges from a list,
// each timed from its start to its end ("vs_pread_process"). The movie is
// laid out as this layer writes one (thirty samples a chunk, 32-bit chunk
// offsets) and as another muxer writes Motion JPEG with sound past 4 GB
// (every video sample a chunk of its own, 64-bit chunk offsets).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "quicktime/toolbox/memory.h"
#include "support/outsidefolder.h"
#include "support/runprogram.h"
#include "threehourmovie.h"

extern char** environ;

namespace {

using namespace moviefixture;
using namespace threehours;
using Clock = std::chrono::steady_clock;

// This program's arguments that make it a reader of one movie rather than
// the benchmarks.
constexpr char kReadSamples[] = "--read-every-sample";  // MOVIE
constexpr char kReadRanges[] = "--read-ranges";         // MOVIE RANGES

enum class Layout {
    kThirtyAChunk,     // as this layer's writer lays samples out
    kOneAChunk64Bit,  // as another muxer lays out video between sound chunks in a file past 4 GB
};

struct SampleRange {
    uint64_t offset;
    uint32_t size;
};

// Three hours of 160x120 Photo JPEG at 29.97 as ffmpeg's Motion JPEG makes
// them, a sample of 400 to 800 bytes a frame, in a file; and where each
// sample lies in it.
struct SmallJpegMovie {
    static constexpr uint32_t kLargestSample = 800;
    static constexpr uint32_t SizeOf(uint32_t sample) { return 400 + sample * 7919u % 401; }

    testsupport::OutsideFolder folder;
    std::string path;
    std::vector<SampleRange> samples;

    explicit SmallJpegMovie(Layout layout) {
        MovieRecipe recipe;
        recipe.timeScale = 30000;
        recipe.chunkOffsets64 = layout == Layout::kOneAChunk64Bit;
        TrackSpec video = ThreeHourVideo('jpeg', 160, 120);
        video.samples.reserve(kFrames);
        for (uint32_t i = 0; i < kFrames; ++i) video.samples.emplace_back(SizeOf(i), static_cast<uint8_t>(i));
        video.samplesPerChunk = layout == Layout::kThirtyAChunk ? 30 : 1;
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

    static const SmallJpegMovie& Of(Layout layout) {
        if (layout == Layout::kThirtyAChunk) {
            static const SmallJpegMovie ours(layout);
            return ours;
        }
        static const SmallJpegMovie theirs(layout);
        return theirs;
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

// The ranges read with pread from the file at `path`; the sum of the last
// byte of each.
uint64_t PreadEveryRange(const std::string& path, const std::vector<SampleRange>& ranges) {
    std::vector<char> buffer(SmallJpegMovie::kLargestSample);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    uint64_t sum = 0;
    for (const SampleRange& r : ranges) {
        if (::pread(fd, buffer.data(), r.size, static_cast<off_t>(r.offset)) == static_cast<ssize_t>(r.size)) {
            sum += static_cast<uint8_t>(buffer[r.size - 1]);
        }
    }
    if (fd >= 0) ::close(fd);
    return sum;
}

void FirstReadFromFile(benchmark::State& state) {
    const SmallJpegMovie& movieFile = SmallJpegMovie::Of(Layout::kThirtyAChunk);
    FirstReadTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const Movie movie = OpenFromFile(movieFile.path);
        if (!movie) {
            state.SkipWithError("the movie did not open");
            return;
        }
        benchmark::DoNotOptimize(ReadEverySample(movie));
        const auto t1 = Clock::now();
        DisposeMovie(movie);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(PreadEveryRange(movieFile.path, movieFile.samples));
        const auto t3 = Clock::now();
        times.Add(Seconds(t0, t1), Seconds(t2, t3));
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["samples"] = static_cast<double>(movieFile.samples.size());
    times.Report(state, "pread");
}

void FirstReadFromMemory(benchmark::State& state) {
    const SmallJpegMovie& movieFile = SmallJpegMovie::Of(Layout::kThirtyAChunk);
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
            for (const SampleRange& r : movieFile.samples) {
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

// This program started again with the arguments, run to its end; its wall
// time in seconds, or a negative number when it did not start or failed.
double RunThisProgram(const std::vector<std::string>& arguments, const std::string& errors) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    const auto t0 = Clock::now();
    const pid_t pid = SpawnProgram("/proc/self/exe", arguments, std::move(environment), errors);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    const auto t1 = Clock::now();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(t0, t1) : -1;
}

void FirstReadInFreshProcess(benchmark::State& state, Layout layout) {
    const SmallJpegMovie& movieFile = SmallJpegMovie::Of(layout);
    const std::string ranges = (movieFile.folder.path() / "ranges").string();
    {
        std::ofstream out(ranges, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(movieFile.samples.data()),
                  static_cast<std::streamsize>(movieFile.samples.size() * sizeof(SampleRange)));
    }
    const std::string errors = (movieFile.folder.path() / "reader-errors.txt").string();
    double readSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const double read = RunThisProgram({kReadSamples, movieFile.path}, errors);
        const double bare = read < 0 ? -1 : RunThisProgram({kReadRanges, movieFile.path, ranges}, errors);
        if (read < 0 || bare < 0) {
            const Bytes said = ReadFile(errors);
            state.SkipWithError(("a reader process failed: " + std::string(said.begin(), said.end())).c_str());
            return;
        }
        readSeconds += read;
        bareSeconds += bare;
        state.SetIterationTime(read);
    }
    state.counters["vs_pread_process"] = bareSeconds > 0 ? readSeconds / bareSeconds : 0;
}

// The reader processes the fresh-process case starts.
int ReadEverySampleOf(const std::string& path) {
    const Movie movie = OpenFromFile(path);
    if (!movie) return 1;
    benchmark::DoNotOptimize(ReadEverySample(movie));
    DisposeMovie(movie);
    return 0;
}

int ReadRangesOf(const std::string& path, const std::string& rangesPath) {
    const Bytes listed = ReadFile(rangesPath);
    if (listed.empty() || listed.size() % sizeof(SampleRange) != 0) return 1;
    std::vector<SampleRange> ranges(listed.size() / sizeof(SampleRange));
    std::memcpy(ranges.data(), listed.data(), listed.size());
    benchmark::DoNotOptimize(PreadEveryRange(path, ranges));
    return 0;
}

// Each run reads three hours of samples: a few are enough.
BENCHMARK(FirstReadFromFile)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstReadFromMemory)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstReadInFreshProcess, thirty_a_chunk, Layout::kThirtyAChunk)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstReadInFreshProcess, one_a_chunk_64bit, Layout::kOneAChunk64Bit)
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks, unless started as one of their reader processes.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kReadSamples) == 0) return ReadEverySampleOf(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], kReadRanges) == 0) return ReadRangesOf(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
