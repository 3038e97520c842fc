// The bus engine's DMA loop on a simulated card beside a bare loop of the
// device library's DmaWrite and DmaRead of the same size, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "TarnSystemTest/pcithumpthread.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavkvidproc.h"

namespace {

constexpr int32_t kTransfers = 1000;
constexpr int32_t kBytes = 829440;

double engineSeconds(PCIThumpThread& engine, int32_t direction) {
    engine.setDirection(direction);
    engine.setCount(kTransfers);
    const auto start = std::chrono::steady_clock::now();
    engine.setState(kThumpRunning);
    while (engine.state() != kThumpIdle) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bareSeconds(CMAVKVidProc& card, std::vector<uint32_t>& host, bool read) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTransfers; ++i) {
        read ? card.DmaRead(MAVK_DMA1, 0, host.data(), 0, kBytes, true) : card.DmaWrite(MAVK_DMA1, 0, host.data(), 0, kBytes, true);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BusEngineAgainstBareDma(benchmark::State& state) {
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2)};
    CMAVKVidProc card(0, false, static_cast<uint16_t>(sims[0].Config().boardType));
    std::vector<uint32_t> host(kBytes / 4, 0x00FF0000);
    PCIThumpThread engine;
    engine.setCard(&card);
    engine.setDmaEngine(MAVK_DMA1);
    engine.setBytes(kBytes);
    engine.setState(kThumpIdle);
    engine.startThread(nullptr);
    double engineTime = 0, bareTime = 0;
    for (auto _ : state) {
        for (int32_t direction : {0, 1}) {
            engineTime += engineSeconds(engine, direction);
            bareTime += bareSeconds(card, host, direction == 1);
        }
    }
    engine.setState(kThumpFinish);
    engine.joinThread();
    state.counters["engine_s"] = engineTime;
    state.counters["bare_s"] = bareTime;
    state.counters["engine_over_bare"] = bareTime > 0 ? engineTime / bareTime : 0;
}

}  // namespace

BENCHMARK(BusEngineAgainstBareDma)->Iterations(5)->Unit(benchmark::kMillisecond);
