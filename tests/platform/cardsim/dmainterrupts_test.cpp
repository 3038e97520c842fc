/*
 * Drives simulated cards through SimConnection calls and checks the results. It covers DMA between
 * host buffers and card frame memory, bus-rate pacing and the bounds a transfer must keep. It also
 * covers frame sizes under 2K geometry, interrupt waits and counts in instant and real-time clock
 * modes, and the autocirculate command states per crosspoint. Each test builds its cards with
 * ScopedSimCards from a SimCardConfig. It reaches the card object through cards[i] to read frame
 * memory or counts, fire or silence interrupts, and poke registers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "cardsim/simbus.h"
#include "simconnection.h"

namespace {

using cardsim::ClockMode;
using cardsim::ScopedSimCards;
using cardsim::SimCardConfig;

// Values for the direction argument of a selector 7 transfer.
constexpr uint64_t kHostToCard = 1;
constexpr uint64_t kCardToHost = 0;

SimCardConfig WithFrames(uint32_t size, bool twoK) {
    SimCardConfig c;
    c.frameBufferSize = size;
    c.frameBuffers2K = twoK;
    return c;
}

uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(SimDma, FramesGoThereAndBack) {
    ScopedSimCards cards{WithFrames(0x800000, false)};
    SimConnection c;
    std::vector<uint8_t> out(4096), back(4096);
    std::iota(out.begin(), out.end(), 0);
    // Selector 7 takes engine, host address, frame, offset, byte count and direction. Frame 3 at
    // offset 8 lands 3 × 0x800000 + 8 bytes into frame memory.
    ASSERT_EQ(c.Scalars(7, {1, Address(out.data()), 3, 8, out.size(), kHostToCard}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(std::memcmp(cards[0].FrameMemory() + 3 * 0x800000 + 8, out.data(), out.size()), 0);
    // Reading back through engine 7 shows that engines other than 1 are accepted.
    ASSERT_EQ(c.Scalars(7, {7, Address(back.data()), 3, 8, back.size(), kCardToHost}).result, iokit::kIOReturnSuccess);
    EXPECT_EQ(back, out);
}

TEST(SimDma, BusRates) {
    using cardsim::CardBus;
    // Each rate is eight bytes times a clock: 8 × 33,333,333 = 266,666,664.
    EXPECT_EQ(cardsim::BusBytesPerSecond(CardBus::Pci33), 266'666'664u);
    EXPECT_EQ(cardsim::BusBytesPerSecond(CardBus::Pci66), 533'333'328u);
    EXPECT_EQ(cardsim::BusBytesPerSecond(CardBus::PciX133), 1'066'666'664u);
    // The second argument caps a PCI-X 133 card at the 66 rate and leaves a Pci66 card unchanged.
    EXPECT_EQ(cardsim::BusBytesPerSecond(CardBus::PciX133, true), 533'333'328u) << "a PCI-X card in a PCI slot";
    EXPECT_EQ(cardsim::BusBytesPerSecond(CardBus::Pci66, true), 533'333'328u);
}

// Only the least time is checked: a busy machine may take longer, never less.
TEST(SimDma, APacedTransferTakesItsBusTime) {
    using cardsim::CardBus;
    struct Case {
        CardBus bus;
        bool pciMode;
        uint64_t transfers;
    };
    const Case cases[] = {{CardBus::Pci33, false, 1}, {CardBus::PciX133, false, 4}, {CardBus::PciX133, true, 2}};
    for (const Case& k : cases) {
        SimCardConfig config = WithFrames(0x800000, false);
        config.bus = k.bus;
        config.dmaPaced = true;
        ScopedSimCards cards{config};
        // For the PCI-mode case a bit in register 17 is set directly on the card, and the expected
        // time uses the halved rate.
        if (k.pciMode) cards[0].PokeReg(17, 0x01000000);
        SimConnection c;
        std::vector<uint8_t> host(1 << 20);
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t i = 0; i < k.transfers; ++i) {
            // Alternates directions so both ways of the bus are paced.
            ASSERT_EQ(c.Scalars(7, {1, Address(host.data()), 0, 0, host.size(), i % 2 ? kCardToHost : kHostToCard})
                          .result,
                      iokit::kIOReturnSuccess);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        // Every case comes to about 3.93 ms. For example, one MiB at 266,666,664 bytes a second,
        // or four MiB at four times that rate.
        const auto busTime = std::chrono::nanoseconds(k.transfers * host.size() * 1'000'000'000 /
                                                      cardsim::BusBytesPerSecond(k.bus, k.pciMode));
        EXPECT_GE(took, busTime) << "bus " << int(k.bus) << " PCI mode " << k.pciMode;
    }
}

TEST(SimDma, TransfersOutsideTheWindowAreRefused) {
    ScopedSimCards cards{WithFrames(0x800000, false)};
    SimConnection c;
    std::vector<uint8_t> buffer(16);
    const uint64_t host = Address(buffer.data());
    struct Case {
        uint64_t engine, frame, offset, count, direction;
        iokit::IOReturn result;
    };
    // Frames 0 to 31 each hold 0x800000 bytes. The last 16 bytes of frame 31 fit, but one byte
    // further overruns. Frame 32, a frame and offset near 2^32, a count of 2^32, engine 8 and
    // direction 2 are all refused.
    const Case cases[] = {
        {1, 31, 0x800000 - 16, 16, kHostToCard, iokit::kIOReturnSuccess},  // the window's last bytes
        {1, 31, 0x800000 - 15, 16, kHostToCard, iokit::kIOReturnBadArgument},
        {1, 32, 0, 1, kCardToHost, iokit::kIOReturnBadArgument},
        {1, 0xFFFFFFFF, 0xFFFFFFFF, 16, kCardToHost, iokit::kIOReturnBadArgument},
        {1, 0, 0, 0x1'0000'0000, kCardToHost, iokit::kIOReturnBadArgument},
        {8, 0, 0, 16, kCardToHost, iokit::kIOReturnBadArgument},
        {1, 0, 0, 16, 2, iokit::kIOReturnBadArgument},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.Scalars(7, {k.engine, host, k.frame, k.offset, k.count, k.direction}).result, k.result)
            << "frame " << k.frame << " offset " << k.offset << " count " << k.count;
    }
    // A host address of 0 is refused even for an otherwise valid transfer.
    EXPECT_EQ(c.Scalars(7, {1, 0, 0, 0, 16, kCardToHost}).result, iokit::kIOReturnBadArgument);
}

TEST(SimDma, TwoKGeometriesUseSixteenMegabyteFrames) {
    ScopedSimCards cards{WithFrames(0x800000, true), WithFrames(0x800000, false)};
    for (size_t i = 0; i < 2; ++i) {
        SimConnection c(8, static_cast<uint32_t>(i));
        // A masked write into register 0; the value lands in the bits under 0x78.
        ASSERT_EQ(c.Write(0, 11, 0x78), iokit::kIOReturnSuccess);  // geometry 2048x1556
        // Only the card configured with frameBuffers2K grows to 16 MiB frames, and writing 0
        // brings it back to 8 MiB.
        EXPECT_EQ(cards[i].CurrentFrameBufferSize(), i == 0 ? 0x1000000u : 0x800000u);
        ASSERT_EQ(c.Write(0, 0, 0x78), iokit::kIOReturnSuccess);
        EXPECT_EQ(cards[i].CurrentFrameBufferSize(), 0x800000u);
    }
}

TEST(SimInterrupts, InstantWaitsCountAndToggleTheFieldBits) {
    ScopedSimCards cards{SimCardConfig{}};
    SimConnection c;
    struct Case {
        uint32_t kind, fieldBit;
    };
    // Each wait kind is paired with the field bit it flips in register 21.
    for (const Case k : {Case{0, 23}, Case{2, 21}, Case{3, 19}}) {
        const uint32_t field = c.Read(21, 1u << k.fieldBit);
        // With the default clock a wait answers 1 at once, and the field bit read through its mask
        // flips between 0 and 1.
        EXPECT_EQ(c.Scalars(4, {k.kind, 50}, 1).out.at(0), 1u);
        EXPECT_EQ(c.Read(21, 1u << k.fieldBit), field ^ 1) << "kind " << k.kind;
        // Selector 5 reads a kind's count, 1 after the one wait.
        EXPECT_EQ(c.Scalars(5, {k.kind}, 1).out.at(0), 1u);
    }
    // Firing kind 7 three times directly makes its count 3 without any wait.
    cards[0].FireInterrupt(7, 3);
    EXPECT_EQ(c.Scalars(5, {7}, 1).out.at(0), 3u);
    // A silenced kind times out with 0 and is never counted.
    cards[0].SetInterruptSilent(4, true);
    EXPECT_EQ(c.Scalars(4, {4, 80}, 1).out.at(0), 0u);
    EXPECT_EQ(cards[0].InterruptCount(4), 0u);
    EXPECT_EQ(c.Scalars(4, {11, 100}, 1).result, iokit::kIOReturnBadArgument) << "the change event has its own selector";
    // Kind 16 lies beyond the accepted kinds.
    EXPECT_EQ(c.Scalars(4, {16, 100}, 1).result, iokit::kIOReturnBadArgument);
}

TEST(SimInterrupts, RealTimeVerticalsComeAtTheFrameRate) {
    SimCardConfig config;
    config.clock = ClockMode::RealTime;
    config.initialRate = 1;  // 60 frames a second
    ScopedSimCards cards{config};
    SimConnection c;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Scalars(4, {0, 50}, 1).out.at(0), 1u);
    EXPECT_EQ(c.Scalars(4, {0, 50}, 1).out.at(0), 1u);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A frame at 60 a second lasts about 16.7 ms, longer than the 10 ms bound.
    EXPECT_GT(waited, std::chrono::milliseconds(10)) << "the second wait lasts a frame";
    EXPECT_GE(cards[0].InterruptCount(0), 2u);

    // A kind nothing fires times out; a silent vertical too.
    EXPECT_EQ(c.Scalars(4, {14, 5}, 1).out.at(0), 0u);
    cards[0].SetInterruptSilent(0, true);
    EXPECT_EQ(c.Scalars(4, {0, 5}, 1).out.at(0), 0u);
    // Selector 6 likewise reports 0 once verticals are silent.
    EXPECT_EQ(c.Scalars(6, {5}, 1).out.at(0), 0u);
}

// A card that takes up a faster rate counts its verticals from then on: the
// ones the faster rate would have had since the card powered up never came.
TEST(SimInterrupts, ANewRateCountsNoVerticalsThatNeverCame) {
    SimCardConfig config;
    config.clock = ClockMode::RealTime;
    config.initialRate = 4;  // 29.97
    ScopedSimCards cards{config};
    SimConnection c;
    EXPECT_EQ(c.Scalars(4, {0, 50}, 1).out.at(0), 1u);
    // 200 ms at 29.97 is about six verticals, counted at the old rate.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(c.Scalars(4, {0, 50}, 1).out.at(0), 1u);
    const uint32_t before = cards[0].InterruptCount(0);
    // Masked write of 7 into the low three bits of register 0.
    ASSERT_EQ(c.Write(0, 1, 7), iokit::kIOReturnSuccess);  // 60
    EXPECT_EQ(c.Scalars(4, {0, 50}, 1).out.at(0), 1u);
    EXPECT_EQ(c.Scalars(4, {0, 50}, 1).out.at(0), 1u);
    // Allows the two waited verticals plus one more, far below the about 12 a 60 Hz clock would
    // claim since power-up.
    EXPECT_LE(cards[0].InterruptCount(0) - before, 3u) << "two waits at the new rate";
}

TEST(SimAutoCirculate, EachCrosspointFollowsItsCommands) {
    ScopedSimCards cards{SimCardConfig{}};
    SimConnection c;
    // The command block holds the code at byte 0, the crosspoint at byte 4 and the flag at byte
    // 32, with room for four pointers after 64 bytes.
    const auto command = [&](uint32_t code, uint32_t crosspoint, uint32_t flag = 0) {
        std::vector<uint8_t> block(64 + 4 * sizeof(void*));
        std::memcpy(block.data(), &code, 4);
        std::memcpy(block.data() + 4, &crosspoint, 4);
        std::memcpy(block.data() + 32, &flag, 4);
        return c.Call(12, {}, 0, block.data(), block.size(), nullptr, 0);
    };
    // Selector 13 fills 23 words (92 bytes): word 0 echoes the crosspoint and word 1 holds its
    // state.
    const auto state = [&](uint32_t crosspoint) {
        std::array<uint32_t, 23> status{};
        EXPECT_EQ(c.Call(13, {crosspoint}, 0, nullptr, 0, status.data(), 92), iokit::kIOReturnSuccess);
        EXPECT_EQ(status[0], crosspoint);
        return status[1];
    };
    struct Step {
        uint32_t command, flag, state;
    };
    // States traced on crosspoint 2: command 0 gives 1, 1 gives 2, and 3 with flag 1 gives 3.
    // Command 6 keeps 3, 3 without the flag drops to 2, 7 keeps 2, and 2 gives 4.
    const Step steps[] = {{0, 0, 1}, {1, 0, 2}, {3, 1, 3}, {6, 0, 3}, {3, 0, 2}, {7, 0, 2}, {2, 0, 4}};
    for (const auto& s : steps) {
        ASSERT_EQ(command(s.command, 2, s.flag), iokit::kIOReturnSuccess);
        EXPECT_EQ(state(2), s.state) << "after command " << s.command;
    }
    EXPECT_EQ(state(3), 0u) << "other crosspoints stay idle";
    // One vertical wait lets the state change that happens at the next vertical take place.
    c.Scalars(4, {0, 50}, 1);
    EXPECT_EQ(state(2), 0u) << "a stopping channel goes idle at the next vertical";

    // With stops lingering, state 4 survives the vertical, and only command 9 brings it to 0.
    cards[0].SetStopLingers(true);
    command(1, 2);
    command(2, 2);
    c.Scalars(4, {0, 50}, 1);
    EXPECT_EQ(state(2), 4u);
    command(9, 2);
    EXPECT_EQ(state(2), 0u);

    // Commands 4, 5, 8, 10 and 11 are refused on an otherwise valid crosspoint.
    for (uint32_t refused : {4u, 5u, 8u, 10u, 11u}) EXPECT_EQ(command(refused, 2), iokit::kIOReturnBadArgument);
    // Crosspoint 16 is out of range even for a command that works on crosspoint 2.
    EXPECT_EQ(command(1, 16), iokit::kIOReturnBadArgument);
}

TEST(SimAutoCirculate, FrameStampsAndTransfersComeBack) {
    ScopedSimCards cards{SimCardConfig{}};
    SimConnection c;
    std::array<uint32_t, 29> stamp{};
    stamp[0] = 1;
    stamp[3] = 77;
    std::array<uint32_t, 29> back{};
    // Selector 14 takes and returns 29 words (116 bytes), echoing words 0 and 3 of the stamp.
    ASSERT_EQ(c.Call(14, {}, 0, stamp.data(), 116, back.data(), 116), iokit::kIOReturnSuccess);
    EXPECT_EQ(back[0], 1u);
    EXPECT_EQ(back[3], 77u);
    std::array<uint32_t, 36> transfer{};
    std::array<uint32_t, 37> status{};
    ASSERT_EQ(c.Call(15, {}, 0, transfer.data(), 144, status.data(), 148), iokit::kIOReturnSuccess);
    ASSERT_EQ(c.Call(15, {}, 0, transfer.data(), 144, status.data(), 148), iokit::kIOReturnSuccess);
    // Selector 15 takes 36 words and returns 37, and word 0 counts the calls made so far: 2 after
    // two.
    EXPECT_EQ(status[0], 2u);
}

}  // namespace
