/*
 * Checks the simulated card's registers as seen through register selectors 2 and 3 and the mapped
 * window. It covers which bits a masked write may change, which register numbers are refused, the
 * power-up values, counters that move on reads, the bank that swaps the LUT window, input
 * detection and the reference field of register 0. Each test builds one card from Tarn2WithAes or
 * a variation of it. It makes client calls through SimConnection and uses the card's inspection
 * calls (Reg, PokeReg, VReg, LutBank) to set or see state directly.
 */
#include <gtest/gtest.h>

#include "cardsim/simbus.h"
#include "simconnection.h"

namespace {

using cardsim::ScopedSimCards;
using cardsim::SimCardConfig;

// Format fields 0 and 0 with rate 4, plus the register 24 status bits that the masked-write cases
// expect to survive.
SimCardConfig Tarn2WithAes() {
    SimCardConfig c;
    c.initialStandard = 0;
    c.initialGeometry = 0;
    c.initialRate = 4;
    c.reg24Status = 0x08200000;  // AES present, T-Box sensed
    return c;
}

TEST(SimRegisters, MaskedWritesChangeOnlyWritableBitsOfTheField) {
    ScopedSimCards cards{Tarn2WithAes()};
    SimConnection c;
    struct Case {
        uint32_t reg, mask, value, before, after, readBack;
    };
    // The value is placed at the mask's lowest set bit and read back shifted down: 0x5 under 0xF00
    // turns 0xFFFFFFFF into 0xFFFFF5FF and reads as 0x5. With a full mask, register 48 shows that
    // only bit 4 took the write (0x1220 to 0x1230), register 50 ignores writes, and register 142
    // keeps bit 28 clear.
    const Case cases[] = {
        {9, 0x00000F00, 0x5, 0xFFFFFFFF, 0xFFFFF5FF, 0x5},
        {9, 0x80000000, 1, 0, 0x80000000, 1},
        // Bits 21, 27 and 28 of register 24 are status: a write leaves them.
        {24, 0xFFFFFFFF, 0, 0x08200000, 0x08200000, 0x08200000},
        {24, 0x04000000, 1, 0x08200000, 0x0C200000, 1},
        {48, 0xFFFFFFFF, 0xFFFFFFFF, 0x1220, 0x1230, 0x1230},
        {50, 0xFFFFFFFF, 0, 0x10174700, 0x10174700, 0x10174700},
        {142, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xEFFFFFFF, 0xEFFFFFFF},
    };
    for (const auto& k : cases) {
        cards[0].PokeReg(k.reg, k.before);
        EXPECT_EQ(c.Write(k.reg, k.value, k.mask), iokit::kIOReturnSuccess);
        EXPECT_EQ(cards[0].Reg(k.reg), k.after) << "register " << k.reg;
        EXPECT_EQ(c.Read(k.reg, k.mask), k.readBack) << "register " << k.reg;
    }
}

TEST(SimRegisters, RefusesMaskZeroAndRegistersOutsideTheWindows) {
    ScopedSimCards cards{Tarn2WithAes()};
    SimConnection c;
    // A zero mask is refused for reads as it is for writes.
    EXPECT_EQ(c.Scalars(2, {9, 0}, 1).result, iokit::kIOReturnBadArgument);
    EXPECT_EQ(c.Write(9, 1, 0), iokit::kIOReturnBadArgument);
    // 4096 lies past the hardware registers, 9999 falls short of the driver-held numbers used
    // below, and 10128 is one past 10127, which still reads.
    for (uint32_t reg : {4096u, 9999u, 10128u}) {
        EXPECT_EQ(c.Scalars(2, {reg, 0xFFFFFFFF}, 1).result, iokit::kIOReturnBadArgument) << reg;
        EXPECT_EQ(c.Write(reg, 1), iokit::kIOReturnBadArgument) << reg;
    }
}

TEST(SimRegisters, DriverHeldRegistersKeepWhatIsWritten) {
    SimCardConfig config = Tarn2WithAes();
    // vreg10022 seeds driver-held register 10022. Register 10046 keeps a written value whole, and
    // 10127, never set, reads 0.
    config.vreg10022 = 1u << 30;
    ScopedSimCards cards{config};
    SimConnection c;
    EXPECT_EQ(c.Read(10022), 1u << 30);
    EXPECT_EQ(c.Write(10046, 0xFFFFFFF0), iokit::kIOReturnSuccess);
    EXPECT_EQ(c.Read(10046), 0xFFFFFFF0u);
    EXPECT_EQ(cards[0].VReg(10046), 0xFFFFFFF0u);
    EXPECT_EQ(c.Read(10127), 0u);
}

TEST(SimRegisters, PowersUpWithItsIdentityAndFormat) {
    SimCardConfig config = Tarn2WithAes();
    config.initialStandard = 2;
    config.initialGeometry = 2;
    config.initialRate = 8;  // rate bit 3 lives in bit 22
    config.serial = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    ScopedSimCards cards{config};
    SimConnection c;
    EXPECT_EQ(c.Read(50), 0x10174700u);
    // Standard sits from bit 3 and geometry from bit 7, so 2, 2 and rate 8 give 0x400000 | 0x10 |
    // 0x100 = 0x400110.
    EXPECT_EQ(c.Read(0), (1u << 22) | (2u << 3) | (2u << 7));
    // The eight serial bytes fill registers 54 and 55 four at a time, first byte lowest:
    // 'A','B','C','D' give 0x44434241.
    EXPECT_EQ(c.Read(54), 0x44434241u);
    EXPECT_EQ(c.Read(55), 0x48474645u);
    EXPECT_EQ(c.Read(21, 0xF), 3u);
    // A masked read returns the field shifted down; under 0xFF00 this yields 0x12.
    EXPECT_EQ(c.Read(48, 0xFF00), 0x12u);
}

TEST(SimRegisters, CountersAndSequencesAdvanceOnRead) {
    ScopedSimCards cards{Tarn2WithAes()};
    SimConnection c;
    const uint32_t first = c.Read(28);
    // Register 28 counts up by one per read until frozen; after that, two reads match whichever is
    // evaluated first.
    EXPECT_EQ(c.Read(28), first + 1);
    cards[0].SetAudioCounterFrozen(true);
    EXPECT_EQ(c.Read(28), c.Read(28));

    cards[0].SetLineCounterSequence({100, 101, 102});
    // The line counter hands out the given sequence one value per read, then keeps repeating the
    // last value.
    EXPECT_EQ(c.Read(18), 100u);
    EXPECT_EQ(c.Read(18), 101u);
    EXPECT_EQ(c.Read(18), 102u);
    EXPECT_EQ(c.Read(18), 102u);
}

TEST(SimRegisters, HostAccessBankSwapsTheLutWindow) {
    ScopedSimCards cards{Tarn2WithAes()};
    SimConnection c;
    // Window words from 512 on show the LUT bank chosen by register 0 bits 30-31, so word 512 is
    // bank entry 0 and word 2047 is entry 1535.
    auto* window = static_cast<uint32_t*>(c.Map(0));
    window[512] = 0xA0;
    window[2047] = 0xA1;
    ASSERT_EQ(c.Write(0, 1, 0xC0000000), iokit::kIOReturnSuccess);  // bank 1
    // Bank 1 starts out zero and takes the next write, while bank 0 keeps 0xA0 and 0xA1.
    EXPECT_EQ(window[512], 0u);
    window[512] = 0xB0;
    EXPECT_EQ(cards[0].LutBank(0)[0], 0xA0u);
    EXPECT_EQ(cards[0].LutBank(0)[1535], 0xA1u);
    EXPECT_EQ(cards[0].LutBank(1)[0], 0xB0u);
    // Back on bank 0 the earlier values reappear, and bank 1 keeps what it got.
    ASSERT_EQ(c.Write(0, 0, 0xC0000000), iokit::kIOReturnSuccess);
    EXPECT_EQ(window[512], 0xA0u);
    EXPECT_EQ(cards[0].LutBank(1)[0], 0xB0u);
    EXPECT_EQ(c.Read(0, 0x78), 0u) << "the swap leaves the format fields";
}

TEST(SimRegisters, InputDetectionFollowsTheSignals) {
    ScopedSimCards cards{Tarn2WithAes()};
    SimConnection c;
    struct Case {
        int input;
        uint32_t format;
        bool autoTimed;
        uint32_t mask;
        uint32_t bits;
    };
    // Each input owns its own bits of register 22: input 1 those of 0x500000FF and input 2 those
    // of 0xA000FF00. Each case compares only that input's bits.
    const Case cases[] = {
        {1, 32, true, 0x500000FF, 0x14},         // 525 at 29.97
        {1, 9, false, 0x500000FF, 0xCB},         // 1080p 30, not auto-timed
        {1, 17, true, 0x500000FF, 0x10000030},   // 720p 50: rate 8 needs bit 28
        {1, 64, true, 0x500000FF, 0x50000016},   // 2K 14.98: code 9, rate 14
        {2, 2, true, 0xA000FF00, 0x4400},        // 1080i 29.97 on input 2
        {2, 0, true, 0xA000FF00, 0},             // no signal
    };
    for (const auto& k : cases) {
        cards[0].SetInputFormat(k.input, k.format, k.autoTimed);
        EXPECT_EQ(cards[0].Reg(22) & k.mask, k.bits) << "format " << k.format;
        // Selector 6 with argument 100 reports a pending change once and 0 afterwards, so each
        // SetInputFormat is followed by exactly these two calls.
        EXPECT_EQ(c.Scalars(6, {100}, 1).out.at(0), 1u) << "a new signal is a change";
        EXPECT_EQ(c.Scalars(6, {100}, 1).out.at(0), 0u) << "and is consumed";
    }
    // The reference format lands in bits 16-23 of register 22.
    cards[0].SetReferenceFormat(33);
    EXPECT_EQ(cards[0].Reg(22) & 0x00FF0000, 0x00250000u);
}

// The driver puts the reference of channel 1's mode in register 0 bits 10-11.
TEST(SimRegisters, TheReferenceOfTheCurrentModeReachesTheCard) {
    ScopedSimCards cards{Tarn2WithAes()};
    SimConnection c;
    const auto reference = [&] { return cards[0].Reg(0) >> 10 & 3; };
    // Every bit except 10-11 is set, so any change outside the field would show in the next check.
    cards[0].PokeReg(0, 0xFFFFF3FF);
    EXPECT_EQ(c.Write(10032, 3, 0xFFFFFFFF), iokit::kIOReturnSuccess);  // display: free run
    EXPECT_EQ(reference(), 3u);
    EXPECT_EQ(cards[0].Reg(0) | 0xC00, 0xFFFFFFFFu) << "the other bits stay";
    EXPECT_EQ(c.Write(10033, 1, 0xFFFFFFFF), iokit::kIOReturnSuccess);  // capture: input 1
    EXPECT_EQ(reference(), 3u) << "not in capture mode";

    // Register 1 bit 0 picks capture mode. Switching to it brings in capture reference 1 at once;
    // a later 10032 write is held until display mode returns, when its 0 appears.
    EXPECT_EQ(c.Write(1, 1, 0x1), iokit::kIOReturnSuccess);  // to capture
    EXPECT_EQ(reference(), 1u);
    EXPECT_EQ(c.Write(10032, 0, 0xFFFFFFFF), iokit::kIOReturnSuccess);
    EXPECT_EQ(reference(), 1u) << "the display reference waits";
    EXPECT_EQ(c.Write(10033, 2, 0xFFFFFFFF), iokit::kIOReturnSuccess);
    EXPECT_EQ(reference(), 2u);
    EXPECT_EQ(c.Write(1, 0, 0x1), iokit::kIOReturnSuccess);  // back to display
    EXPECT_EQ(reference(), 0u);
}

}  // namespace
