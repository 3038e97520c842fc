// Adding 600 1080 'v210' frames to a media made without a data reference,
// which holds them in memory until a save: each add is timed, and the
// slowest and the mean are set beside two copies of the same frame measured
// in the same run: a memcpy into a buffer already touched
// ("slowest_vs_memcpy", "mean_vs_memcpy"), and one into memory mapped for
// it as an add's new memory is ("slowest_vs_fresh", "mean_vs_fresh"), whose
// first touch is the cost no add avoids (a virtual machine's host may give
// memory a page at a time). An add that waits on a copy of what came before
// shows as a slowest add many times the slowest fresh copy. The media holds
// 3.3 GB at the end, so each run is one pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "framebench.h"
#include "quicktime/framememory.h"
#include "quicktime/imagedescription.h"
#include "quicktime/memory.h"
#include "quicktime/moviecreate.h"
#include "quicktime/movies.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int16_t kWidth = 1920, kHeight = 1080;
const uint32_t kFrameBytes = static_cast<uint32_t>(framebench::V210Row(kWidth)) * kHeight;
constexpr int kFrames = 600;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_MovieMemoryAdd_v210_1080(benchmark::State& state) {
    framebench::AlignedBuffer copyTo(kFrameBytes);
    const ImageDescriptionHandle desc = quicktime::NewPictureDescription('v210', kWidth, kHeight);
    Handle frame = NewHandle(kFrameBytes);
    std::memcpy(*frame, copyTo.data(), kFrameBytes);
    for (auto _ : state) {
        const Movie movie = NewMovie(0);
        const Track track = NewMovieTrack(movie, kWidth << 16, kHeight << 16, 0);
        const Media media = NewTrackMedia(track, VideoMediaType, 30000, nullptr, 0);
        double slowest = 0, total = 0, copies = 0, slowestFresh = 0, fresh = 0;
        for (int i = 0; i < kFrames; ++i) {
            (*frame)[0] = static_cast<char>(i);
            auto start = Clock::now();
            const OSErr err = AddMediaSample(media, frame, 0, kFrameBytes, 1001,
                                             reinterpret_cast<SampleDescriptionHandle>(desc), 1, 0, nullptr);
            const double seconds = SecondsSince(start);
            if (err != noErr) {
                state.SkipWithError("an add failed");
                break;
            }
            slowest = std::max(slowest, seconds);
            total += seconds;
            start = Clock::now();
            std::memcpy(copyTo.data(), *frame, kFrameBytes);
            benchmark::ClobberMemory();
            copies += SecondsSince(start);
            {
                quicktime::FrameMemory unused(kFrameBytes);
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
        state.counters["slowest_vs_memcpy"] = copy > 0 ? slowest / copy : 0;
        state.counters["mean_vs_memcpy"] = copy > 0 ? total / kFrames / copy : 0;
        state.counters["slowest_vs_fresh"] = slowestFresh > 0 ? slowest / slowestFresh : 0;
        state.counters["mean_vs_fresh"] = fresh > 0 ? total / fresh : 0;
    }
    DisposeHandle(frame);
    DisposeHandle(reinterpret_cast<Handle>(desc));
}

}  // namespace

BENCHMARK(BM_MovieMemoryAdd_v210_1080)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
