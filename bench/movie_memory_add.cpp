// Adding 600 1080 'v210' frames to a media made without a data reference,
// which holds them in memory until a save: each add is timed, and the
// slowest and the mean are set beside two copies of the same frame measured
// in the same run: a memcpy into a buffer already touched
// ("slowest_vs_memcpy", "mean_vs_memcpy"), and one into memory mapped
// afresh for it ("slowest_vs_fresh", "mean_vs_fresh"), whose first touch is
// what the program's segment supply pays for each segment ahead of the adds,
// and an add pays when it finds none ready. An add that
// waits on a copy of what came before, or on fresh memory, shows as a
// slowest add many times the memcpy. "first_add_ms" is the add that opens
// the media's first segment, whose pages that add brings in itself.
//
// at_frame_rate:1 adds a frame each 1001/30000 s, as a capture does (20 s);
// at_frame_rate:0 adds them one after another, faster than a virtual
// machine's host may give a growing process memory, so that later adds find
// the next segment still being made and fault their own pages in. The media
// holds 3.3 GB at the end, so each run is one pass.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "framebench.h"
#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecreate.h"
#include "quicktime/model/movies.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int16_t kWidth = 1920, kHeight = 1080;
const uint32_t kFrameBytes = static_cast<uint32_t>(framebench::V210Row(kWidth)) * kHeight;
constexpr int kFrames = 600;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Memory mapped for the copy and unmapped after it: frame memory would
// serve the block let go of the frame before.
class FreshMapping {
public:
    explicit FreshMapping(size_t bytes)
        : bytes_(bytes), data_(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)) {}
    ~FreshMapping() {
        if (data_ != MAP_FAILED) munmap(data_, bytes_);
    }
    FreshMapping(const FreshMapping&) = delete;
    FreshMapping& operator=(const FreshMapping&) = delete;
    char* data() const { return data_ == MAP_FAILED ? nullptr : static_cast<char*>(data_); }

private:
    size_t bytes_;
    void* data_;
};

void BM_MovieMemoryAdd_v210_1080(benchmark::State& state) {
    const bool atFrameRate = state.range(0) != 0;
    const auto framePeriod = std::chrono::nanoseconds(1001000000000LL / 30000);
    framebench::AlignedBuffer copyTo(kFrameBytes);
    const ImageDescriptionHandle desc = quicktime::NewPictureDescription('v210', kWidth, kHeight);
    Handle frame = NewHandle(kFrameBytes);
    std::memcpy(*frame, copyTo.data(), kFrameBytes);
    for (auto _ : state) {
        const Movie movie = NewMovie(0);
        const Track track = NewMovieTrack(movie, kWidth << 16, kHeight << 16, 0);
        const Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
        double slowest = 0, total = 0, first = 0, copies = 0, slowestFresh = 0, fresh = 0;
        const Clock::time_point begun = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            if (atFrameRate) std::this_thread::sleep_until(begun + i * framePeriod);
            (*frame)[0] = static_cast<char>(i);
            auto start = Clock::now();
            const OSErr err = AddMediaSample(media, frame, 0, kFrameBytes, 1001,
                                             reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
            const double seconds = SecondsSince(start);
            if (err != noErr) {
                state.SkipWithError("an add failed");
                break;
            }
            if (i == 0) first = seconds;
            slowest = std::max(slowest, seconds);
            total += seconds;
            start = Clock::now();
            std::memcpy(copyTo.data(), *frame, kFrameBytes);
            benchmark::ClobberMemory();
            copies += SecondsSince(start);
            {
                const FreshMapping unused(kFrameBytes);
                if (!unused.data()) {
                    state.SkipWithError("no memory for the fresh reference");
                    break;
                }
                start = Clock::now();
                std::memcpy(unused.data(), *frame, kFrameBytes);
                benchmark::ClobberMemory();
                const double copy = SecondsSince(start);
                slowestFresh = std::max(slowestFresh, copy);
                fresh += copy;
            }
        }
        DisposeMovie(movie);
        state.SetIterationTime(total);
        const double copy = copies / kFrames;
        state.counters["slowest_add_ms"] = slowest * 1e3;
        state.counters["first_add_ms"] = first * 1e3;
        state.counters["slowest_vs_memcpy"] = copy > 0 ? slowest / copy : 0;
        state.counters["mean_vs_memcpy"] = copy > 0 ? total / kFrames / copy : 0;
        state.counters["slowest_vs_fresh"] = slowestFresh > 0 ? slowest / slowestFresh : 0;
        state.counters["mean_vs_fresh"] = fresh > 0 ? total / fresh : 0;
    }
    DisposeHandle(frame);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

}  // namespace

BENCHMARK(BM_MovieMemoryAdd_v210_1080)
    ->ArgName("at_frame_rate")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
