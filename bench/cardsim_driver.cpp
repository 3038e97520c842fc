// Register calls through the user-client seam, and DMA of one 1080 frame
// (1920 x 1080 10-bit 4:2:2) beside memcpy of the same bytes: the DMA
// should reach at least 0.8 of memcpy's rate.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cardsim/simbus.h"
#include "iokit/iokit.h"

namespace {

constexpr size_t kFrameBytes = 5120 * 1080;  // v210 rows of 1920 pixels

// The first card of type 8, connected for the length of a benchmark.
class Connected {
public:
    Connected() : cards_{cardsim::SimCardConfig{}} {
        iokit::Handle master = 0, iterator = 0;
        iokit::MasterPort(&master);
        iokit::GetMatchingServices(master, iokit::ServiceMatching(cardsim::ServiceClassOf(8)), &iterator);
        const iokit::Handle service = iokit::IteratorNext(iterator);
        iokit::ServiceOpen(service, iokit::TaskSelf(), 0, &connection_);
        iokit::ObjectRelease(service);
        iokit::ObjectRelease(iterator);
        iokit::PortDeallocate(iokit::TaskSelf(), master);
    }
    ~Connected() { iokit::ServiceClose(connection_); }

    iokit::IOReturn Call(uint32_t selector, std::initializer_list<uint64_t> in, uint64_t* out, uint32_t outCount) {
        return iokit::ConnectCallMethod(connection_, selector, in.begin(), static_cast<uint32_t>(in.size()), nullptr,
                                        0, out, &outCount, nullptr, nullptr);
    }

private:
    cardsim::ScopedSimCards cards_;
    iokit::Handle connection_ = 0;
};

void RegisterWriteRead(benchmark::State& state) {
    Connected card;
    uint64_t value = 0;
    for (auto _ : state) {
        card.Call(3, {9, 0x0000FF00, value & 0xFF}, nullptr, 0);
        card.Call(2, {9, 0x0000FF00}, &value, 1);
        benchmark::DoNotOptimize(value);
        ++value;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(RegisterWriteRead);

void DmaFrameToCard(benchmark::State& state) {
    Connected card;
    std::vector<uint8_t> frame(kFrameBytes, 0x40);
    const auto host = reinterpret_cast<uintptr_t>(frame.data());
    for (auto _ : state) {
        card.Call(7, {1, host, 1, 0, kFrameBytes, 1}, nullptr, 0);
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(DmaFrameToCard);

// The reference: the same bytes into memory that has been written before.
void MemcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> frame(kFrameBytes, 0x40), target(kFrameBytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(MemcpyFrame);

}  // namespace
