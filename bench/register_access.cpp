// A masked field write and read through the whole stack (card API, driver
// connection, user-client seam, simulated driver), in calls per second,
// beside the same read-modify-write done straight on the mapped register
// window. "vs_window" is the stack's time over the window's, measured
// alternately in the same loop.
#include "cardsim/simbus.h"
#include "classes/mavkcard.h"
#include "classes/mavksimcards.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

constexpr int kBatch = 64;  // write-read pairs per timed sample, to keep clock reads out of the figure

void MaskedWriteRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2)};
    CMAVKCard card;
    uint32_t* window = nullptr;
    if (!card.Open(0, false, BOARDTYPE_ZEBTARN) || !card.GetRegisterBaseAddress(0, &window)) {
        state.SkipWithError("no simulated card");
        return;
    }
    const MAVKRegisterField& field = MAVKRegisterFieldOf(MAVKField::T2UpConvertMode);
    volatile uint32_t* reg = window + field.reg;

    double stackSeconds = 0;
    double windowSeconds = 0;
    uint32_t value = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            card.SetT2UpConvertMode(static_cast<MAVKT2UpConvertMode>(++value & 7));
            MAVKT2UpConvertMode mode;
            card.GetT2UpConvertMode(&mode);
            benchmark::DoNotOptimize(mode);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            *reg = (*reg & ~field.mask) | (((++value & 7) << field.shift) & field.mask);
            const uint32_t mode = (*reg & field.mask) >> field.shift;
            benchmark::DoNotOptimize(mode);
        }
        const auto t2 = Clock::now();
        const double stackTime = std::chrono::duration<double>(t1 - t0).count();
        stackSeconds += stackTime;
        windowSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(stackTime / kBatch);
    }
    // Two driver calls per pair.
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["vs_window"] = windowSeconds > 0 ? stackSeconds / windowSeconds : 0;
    card.Close();
}

BENCHMARK(MaskedWriteRead)->UseManualTime();

}  // namespace
