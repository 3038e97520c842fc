// The bus engine's DMA loop on a simulated card beside a bare loop of the
// device library's DmaWrite and DmaRead of the same size, in the same run.
// The card's DMA is unpaced, at memory speed, so that what the engine adds
// is not hidden under the bus time a program's card would take.
//
// Every iteration runs both loops in both directions, the order turning, and
// "engine_over_bare" is the median of the iterations' ratios; the totals'
// ratio is "total_engine_over_bare". The engine's time ends at its clock's
// last reading, taken as its last transfer ends, so the bench's own waiting
// for it to go idle is not counted. Run it on one core (taskset -c N).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "TarnSystemTest/pcithumpthread.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavkvidproc.h"
#include "framebench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kTransfers = 500;
constexpr int32_t kBytes = 829440;

// The engine's microsecond clock, remembering when it was last read.
struct EngineClock {
    uint64_t read() {
        const auto now = Clock::now();
        last.store(now.time_since_epoch().count(), std::memory_order_relaxed);
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
    }
    Clock::time_point lastReading() const { return Clock::time_point(Clock::duration(last.load())); }
    std::atomic<Clock::rep> last{0};
};

double engineSeconds(PCIThumpThread& engine, const EngineClock& clock, int32_t direction) {
    engine.setDirection(direction);
    engine.setCount(kTransfers);
    const auto start = Clock::now();
    engine.setState(kThumpRunning);
    // Each wake of this thread on the engine's core costs the engine a
    // switch away and back; its time ends at its own clock, so a coarse wait
    // loses nothing.
    while (engine.state() != kThumpIdle) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::chrono::duration<double>(clock.lastReading() - start).count();
}

double bareSeconds(CMAVKVidProc& card, std::vector<uint32_t>& host, bool read) {
    const auto start = Clock::now();
    for (int i = 0; i < kTransfers; ++i) {
        read ? card.DmaRead(MAVK_DMA1, 0, host.data(), 0, kBytes, true) : card.DmaWrite(MAVK_DMA1, 0, host.data(), 0, kBytes, true);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BusEngineAgainstBareDma(benchmark::State& state) {
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
    config.dmaPaced = false;
    cardsim::ScopedSimCards sims{config};
    CMAVKVidProc card(0, false, static_cast<uint16_t>(sims[0].Config().boardType));
    std::vector<uint32_t> host(kBytes / 4, 0x00FF0000);
    EngineClock clock;
    PCIThumpThread engine([&clock] { return clock.read(); });
    engine.setCard(&card);
    engine.setDmaEngine(MAVK_DMA1);
    engine.setBytes(kBytes);
    engine.setState(kThumpIdle);
    engine.startThread(nullptr);
    double engineTime = 0, bareTime = 0;
    std::vector<double> ratios;
    bool engineFirst = true;
    for (auto _ : state) {
        double engineRun = 0, bareRun = 0;
        for (int32_t direction : {0, 1}) {
            if (engineFirst) engineRun += engineSeconds(engine, clock, direction);
            bareRun += bareSeconds(card, host, direction == 1);
            if (!engineFirst) engineRun += engineSeconds(engine, clock, direction);
        }
        engineFirst = !engineFirst;
        engineTime += engineRun;
        bareTime += bareRun;
        ratios.push_back(bareRun > 0 ? engineRun / bareRun : 0);
    }
    engine.setState(kThumpFinish);
    engine.joinThread();
    state.counters["engine_s"] = engineTime;
    state.counters["bare_s"] = bareTime;
    state.counters["total_engine_over_bare"] = bareTime > 0 ? engineTime / bareTime : 0;
    state.counters["engine_over_bare"] = framebench::Median(ratios);
}

}  // namespace

BENCHMARK(BusEngineAgainstBareDma)->Iterations(31)->Unit(benchmark::kMillisecond);
