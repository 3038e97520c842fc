// Test-pattern downloads: 100% colour bars on the 1080 raster and on the 2K
// raster (1588 lines with its header) in each 10-bit frame-buffer format,
// drawn into the simulated card's frame memory, beside memcpy of the same
// frame's bytes into the same memory. The reported time is the download's;
// "vs_memcpy" is that time over memcpy's, measured alternately in the same
// loop. A frame period is 16.7 to 41.7 ms.
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavktestpattern.h"
#include "classes/mavkutilities.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

class BenchPattern : public CMAVKTestPattern {
public:
    using CMAVKTestPattern::CMAVKTestPattern;
    void SetDMA(bool dma) { _bDMAtoBoard = dma; }
};

cardsim::SimCardConfig ConfigFor(MAVKStandard standard) {
    if (standard != MAVK_STANDARD_2K) return MAVKSimCardConfig(BOARD_ID_TARN2);
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARNX);
    config.initialStandard = MAVK_STANDARD_2K;
    config.initialGeometry = MAVK_FG_2048x1556;
    config.initialRate = MAVK_FRAMERATE_2400;
    return config;
}

void Run(benchmark::State& state, MAVKStandard standard, MAVKFrameBufferFormat format, bool dma) {
    using Clock = std::chrono::steady_clock;
    const cardsim::SimCardConfig config = ConfigFor(standard);
    cardsim::ScopedSimCards sims{config};
    BenchPattern tp(0, false, static_cast<uint16_t>(config.boardType), false);
    tp.SetTestPatternFrameBufferFormat(format);
    tp.SetDMA(dma);
    // Every download flips pages, so the host-access frame alternates between two.
    tp.SetOutputFrame(MAVK_CHANNEL1, 1);
    tp.SetPCIAccessFrame(MAVK_CHANNEL1, 2, false);

    const FormatDescriptor fd = GetFormatDescriptor(standard, format, false, false);
    const uint32_t lines = standard == MAVK_STANDARD_2K ? 1588 : fd.numLines;
    const size_t frameBytes = size_t{lines} * fd.linePitch * 4;
    const std::vector<uint8_t> source(frameBytes, 0x40);
    uint8_t* target = sims[0].FrameMemory() + 3 * size_t{sims[0].CurrentFrameBufferSize()};

    double drawSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        std::memcpy(target, source.data(), frameBytes);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double drawTime = std::chrono::duration<double>(t1 - t0).count();
        drawSeconds += drawTime;
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(drawTime);
    }
    state.counters["vs_memcpy"] = copySeconds > 0 ? drawSeconds / copySeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frameBytes));
}

void Register() {
    struct Format {
        MAVKFrameBufferFormat format;
        const char* name;
    };
    constexpr Format kTenBitFormats[] = {
        {MAVK_FBF_10BIT_YCBCR, "10BIT_YCBCR"},
        {MAVK_FBF_10BIT_RGB, "10BIT_RGB"},
        {MAVK_FBF_10BIT_DPX, "10BIT_DPX"},
        {MAVK_FBF_10BIT_YCBCR_DPX, "10BIT_YCBCR_DPX"},
        {MAVK_FBF_10BIT_YCBCRA, "10BIT_YCBCRA"},
        {MAVK_FBF_10BIT_DPX_LITTLEENDIAN, "10BIT_DPX_LITTLEENDIAN"},
    };
    for (const MAVKStandard standard : {MAVK_STANDARD_1080, MAVK_STANDARD_2K}) {
        const std::string raster = standard == MAVK_STANDARD_2K ? "2K" : "1080";
        for (const Format& f : kTenBitFormats) {
            const std::string name = "colorbars/" + raster + "/" + f.name;
            benchmark::RegisterBenchmark(name.c_str(), [standard, f](benchmark::State& state) {
                Run(state, standard, f.format, false);
            })->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        // The control panel sends its patterns by DMA from a host frame.
        benchmark::RegisterBenchmark(("colorbars/" + raster + "/10BIT_YCBCR/dma").c_str(),
                                     [standard](benchmark::State& state) {
                                         Run(state, standard, MAVK_FBF_10BIT_YCBCR, true);
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

const int kRegistered = (Register(), 0);

}  // namespace
