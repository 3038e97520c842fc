// Shared pieces of the frame benchmarks: aligned buffers with room for the
// offset runs, and loops that time one frame's work beside memcpy of a
// reference frame in the same iteration (and, for RunBesideReferences, beside
// the routines the work hands the frame to). "vs_memcpy" is the work's time
// over memcpy's, "quarter_period" its time over a quarter of a 29.97 frame
// period.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace framebench {

constexpr double kFramePeriodSeconds = 1001.0 / 30000.0;
constexpr double kQuarterFramePeriodSeconds = kFramePeriodSeconds / 4;

// Row bytes of each format the translators meet, as the frames store them.
inline int TwoVuyRow(int w) { return 2 * w; }
inline int V210Row(int w) { return (w + 47) / 48 * 128; }
inline int FourByteRow(int w) { return 4 * w; }
inline int B64ARow(int w) { return 8 * w; }
inline int R4flRow(int w) { return 16 * w; }

// 64-byte aligned bytes filled with noise, with 64 bytes to spare for offsets.
class AlignedBuffer {
public:
    explicit AlignedBuffer(size_t size)
        : bytes_(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 64 + 63) / 64 * 64))) {
        std::mt19937 random(static_cast<uint32_t>(size));
        for (size_t i = 0; i < size + 64; ++i) bytes_.get()[i] = static_cast<uint8_t>(random());
    }
    uint8_t* data() { return bytes_.get(); }
    char* data(int offset) { return reinterpret_cast<char*>(bytes_.get() + offset); }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
};

namespace detail {

struct Seconds {
    double work = 0, reference = 0, copy = 0;
};

// Each iteration runs `work`, then `reference`, then copies `copyBytes` with
// memcpy; only the work's time is the iteration's time.
template <typename Work, typename Reference>
Seconds Run(benchmark::State& state, size_t copyBytes, Work&& work, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    AlignedBuffer copyFrom(copyBytes), copyTo(copyBytes);
    Seconds total;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        work();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        reference();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        std::memcpy(copyTo.data(), copyFrom.data(), copyBytes);
        benchmark::DoNotOptimize(copyTo.data());
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        total.work += seconds;
        total.reference += std::chrono::duration<double>(t2 - t1).count();
        total.copy += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(seconds);
    }
    return total;
}

inline double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

inline void SetMemcpyCounters(benchmark::State& state, const Seconds& s) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["vs_memcpy"] = Ratio(s.work, s.copy);
    state.counters["quarter_period"] = Ratio(s.work / std::max(frames, 1.0), kQuarterFramePeriodSeconds);
}

}  // namespace detail

// Runs `work` once per iteration, then copies `copyBytes` with memcpy, and
// reports the two counters; only the work's time is the iteration's time.
template <typename Work>
void RunBesideMemcpy(benchmark::State& state, size_t copyBytes, Work&& work) {
    detail::SetMemcpyCounters(state, detail::Run(state, copyBytes, work, [] {}));
}

// As RunBesideMemcpy, for work that reads or writes a frame larger than
// the memcpy reference's: moving that frame is the work's floor, so each
// iteration also copies `largerBytes`, and "vs_larger_copy" is the work's
// time over that copy's.
template <typename Work>
void RunBesideMemcpyAndLargerCopy(benchmark::State& state, size_t copyBytes, size_t largerBytes, Work&& work) {
    AlignedBuffer from(largerBytes), to(largerBytes);
    const detail::Seconds s = detail::Run(state, copyBytes, work, [&] {
        std::memcpy(to.data(), from.data(), largerBytes);
        benchmark::DoNotOptimize(to.data());
    });
    detail::SetMemcpyCounters(state, s);
    state.counters["vs_larger_copy"] = detail::Ratio(s.work, s.reference);
}

// As RunBesideMemcpy, with a second reference: `reference` does the same
// work by a direct road, in the same iteration. "vs_reference" is the work's
// time over the reference's and "frame_period" its time over a whole 29.97
// frame period.
template <typename Work, typename Reference>
void RunBesideMemcpyAndReference(benchmark::State& state, size_t copyBytes, Work&& work, Reference&& reference) {
    const detail::Seconds s = detail::Run(state, copyBytes, work, reference);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["vs_reference"] = detail::Ratio(s.work, s.reference);
    state.counters["vs_memcpy"] = detail::Ratio(s.work, s.copy);
    state.counters["frame_period"] = detail::Ratio(s.work / std::max(frames, 1.0), kFramePeriodSeconds);
}

// The process's CPU time in a routine (or, with CLOCK_THREAD_CPUTIME_ID,
// the calling thread's), summed over its runs: on a shared machine the wall
// time also holds the waits for a core, the CPU time only the work.
class CpuTime {
public:
    explicit CpuTime(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) : clock_(clock) {}
    template <typename Run>
    auto Of(Run run) {
        return [this, run] {
            const double start = Now();
            run();
            seconds_ += Now() - start;
        };
    }
    double seconds() const { return seconds_; }

    static double Now(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }

private:
    double Now() const { return Now(clock_); }
    clockid_t clock_;
    double seconds_ = 0;
};

// A routine timed beside the work, named in its counters.
struct Reference {
    std::string name;
    std::function<void()> run;
};

// The median of values (which it reorders); 0 for none.
inline double Median(std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2) return *middle;
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

// Runs `work` and each reference on the same frames in every iteration, in
// each order in turn, then memcpy of `copyBytes`: whatever runs after
// another finds what that one left in the cache (its frames, the card frames
// it wrote), so each routine goes first, and follows each other one, as
// often as any. With `blockFrames` over 1 each takes its turn as that many
// frames in a row, as a road plays frame after frame. Only the work's time
// is the iteration's time, a frame's share of it. Besides "quarter_period"
// and "vs_memcpy" it reports, for each reference, "<name>_ms", its time a
// frame, "vs_<name>", the work's time over its (what the work adds to the
// routine), and "vs_<name>_median", the median of that ratio within each
// iteration: an iteration that another program's burst slowed weighs no
// more than any.
template <typename Work>
void RunBesideReferences(benchmark::State& state, size_t copyBytes, Work&& work,
                         const std::vector<Reference>& references, size_t blockFrames = 1) {
    using Clock = std::chrono::steady_clock;
    AlignedBuffer copyFrom(copyBytes), copyTo(copyBytes);
    const auto timed = [blockFrames](const auto& run) {
        const auto start = Clock::now();
        for (size_t frame = 0; frame < blockFrames; ++frame) run();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const size_t turns = references.size() + 1;  // the work is turn 0
    std::vector<double> referenceSeconds(references.size());
    std::vector<std::vector<double>> ratios(references.size());
    std::vector<double> turnSeconds(turns);
    std::vector<size_t> order(turns);
    std::iota(order.begin(), order.end(), size_t{0});
    double workSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        for (const size_t turn : order) turnSeconds[turn] = turn == 0 ? timed(work) : timed(references[turn - 1].run);
        const double seconds = turnSeconds[0];
        for (size_t i = 0; i < references.size(); ++i) {
            referenceSeconds[i] += turnSeconds[i + 1];
            ratios[i].push_back(detail::Ratio(seconds, turnSeconds[i + 1]));
        }
        workSeconds += seconds;
        copySeconds += timed([&] {
            std::memcpy(copyTo.data(), copyFrom.data(), copyBytes);
            benchmark::DoNotOptimize(copyTo.data());
        });
        state.SetIterationTime(seconds / static_cast<double>(blockFrames));
        std::next_permutation(order.begin(), order.end());
    }
    const auto frames = static_cast<double>(state.iterations() * blockFrames);
    state.counters["quarter_period"] = detail::Ratio(workSeconds / frames, kQuarterFramePeriodSeconds);
    state.counters["vs_memcpy"] = detail::Ratio(workSeconds, copySeconds);
    for (size_t i = 0; i < references.size(); ++i) {
        state.counters[references[i].name + "_ms"] = detail::Ratio(referenceSeconds[i] * 1000, frames);
        state.counters["vs_" + references[i].name] = detail::Ratio(workSeconds, referenceSeconds[i]);
        state.counters["vs_" + references[i].name + "_median"] = Median(ratios[i]);
    }
}

// As RunBesideReferences with one reference: the two take turns at going first.
template <typename Work, typename Run>
void RunBesideReference(benchmark::State& state, size_t copyBytes, const std::string& name, Work&& work,
                        Run&& reference) {
    RunBesideReferences(state, copyBytes, work, {{name, reference}});
}

}  // namespace framebench
