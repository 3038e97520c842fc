// The bus a simulated card sits in, and the time a paced card's DMA takes
// on it.
#include <algorithm>
#include <chrono>
#include <thread>

#include "cardsim/simcard.h"

namespace cardsim {
namespace {

constexpr uint32_t kBusModeRegister = 17;
constexpr uint32_t kPciModeBit = 0x01000000;

}  // namespace

void SimCard::WaitForBus(std::chrono::steady_clock::time_point began, uint64_t count) {
    const bool pciMode = (Reg(kBusModeRegister) & kPciModeBit) != 0;
    const auto busTime = std::chrono::nanoseconds(count * 1'000'000'000 / BusBytesPerSecond(config_.bus, pciMode));
    std::chrono::steady_clock::time_point done;
    {
        // Transfers of several engines share the bus: each takes its turn.
        std::lock_guard lock(busMutex_);
        done = std::max(began, busFreeAt_) + busTime;
        busFreeAt_ = done;
    }
    // The scheduler wakes a sleeper tens of microseconds late, which would
    // slow a short transfer by half: the last stretch is waited out awake.
    constexpr auto kAwake = std::chrono::microseconds(200);
    if (done - std::chrono::steady_clock::now() > kAwake) std::this_thread::sleep_until(done - kAwake);
    while (std::chrono::steady_clock::now() < done) std::this_thread::yield();
}

uint64_t BusBytesPerSecond(CardBus bus, bool pciXCardInPciMode) {
    constexpr uint64_t kBusBytes = 8;  // 64 bits
    constexpr uint64_t kMHz33 = 33'333'333, kMHz66 = 66'666'666, kMHz133 = 133'333'333;
    switch (bus) {
        case CardBus::Pci33: return kBusBytes * kMHz33;
        case CardBus::Pci66: return kBusBytes * kMHz66;
        case CardBus::PciX133: return kBusBytes * (pciXCardInPciMode ? kMHz66 : kMHz133);
    }
    return kBusBytes * kMHz33;
}

}  // namespace cardsim
