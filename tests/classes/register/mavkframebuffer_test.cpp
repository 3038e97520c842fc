/*
 * Drives a simulated card through CMAVKCard's frame buffer, host-access frame, audio, RP188 and
 * address calls, and checks each one by the register words and frame memory it leaves behind. Each
 * test builds an OpenCard and reaches the simulation through sim(). It presets registers with
 * PokeReg and injects read failures with FailRegisterRead before calling the card, so every
 * expectation traces back to a known starting word. UnmappableCard makes every window mapping
 * fail, to show that opening still succeeds and that the address getters refuse instead.
 */
#include "opencard.h"

#include "base/byteorder.h"
#include "classes/mavkboardfeatures.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Register 1 holds channel 1's format and register 5 holds channel 2's, with the format field
// starting at bit 1. Quarter resolution is expected as 10 << 1 = 0x14 and ARGB as 2 << 1 = 0x4,
// OR'd into the preset 0x12340000 so the bits outside the field survive.
TEST(FrameBufferFormat, ChannelTwoRefusesQuarterResolution) {
    OpenCard<> open(BOARD_ID_TARN2);
    cardsim::SimCard& sim = open.sim();
    sim.PokeReg(1, 0);
    sim.PokeReg(5, 0x12340000);
    // The refusal comes before any write, so register 5 keeps its preset 0x12340000.
    EXPECT_FALSE(open.card.SetFrameBufferFormat(MAVK_CHANNEL2, MAVK_FBF_8BIT_QREZ));
    EXPECT_EQ(sim.Reg(5), 0x12340000u);
    EXPECT_TRUE(open.card.SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_8BIT_QREZ));
    EXPECT_EQ(sim.Reg(1), 10u << 1);
    // Only the value 2 is refused; other values pick the channel-2 register as usual.
    EXPECT_TRUE(open.card.SetFrameBufferFormat(static_cast<MAVKChannel>(3), MAVK_FBF_8BIT_QREZ));
    EXPECT_EQ(sim.Reg(5), 0x12340000u | 10u << 1);
    EXPECT_TRUE(open.card.SetFrameBufferFormat(MAVK_CHANNEL2, MAVK_FBF_ARGB));
    EXPECT_EQ(sim.Reg(5), 0x12340000u | 2u << 1);
}

// Register 2 takes channel 1's host-access frame and register 6 takes channel 2's. The wait
// argument defaults to waiting, so the two-argument call costs exactly one output vertical
// interrupt while the call passing false costs none.
TEST(HostAccessFrame, WritesTheFrameAndWaitsForOneVerticalWhenAsked) {
    OpenCard<> open(BOARD_ID_TARN2);
    cardsim::SimCard& sim = open.sim();
    const uint32_t before = sim.InterruptCount(eOutputVerticalInterrupt);
    EXPECT_TRUE(open.card.SetPCIAccessFrame(MAVK_CHANNEL1, 3, false));
    EXPECT_EQ(sim.Reg(2), 3u);
    EXPECT_EQ(sim.InterruptCount(eOutputVerticalInterrupt), before);
    EXPECT_TRUE(open.card.SetPCIAccessFrame(MAVK_CHANNEL2, 7));
    EXPECT_EQ(sim.Reg(6), 7u);
    EXPECT_EQ(sim.InterruptCount(eOutputVerticalInterrupt), before + 1);
    // A vertical that never comes does not change the answer.
    sim.SetInterruptSilent(eOutputVerticalInterrupt, true);
    EXPECT_TRUE(open.card.SetPCIAccessFrame(MAVK_CHANNEL1, 5, true));
    EXPECT_EQ(sim.Reg(2), 5u);
}

// Register pairs 2/3 and 6/7 hold each channel's host-access and output frame. With 4 and 5
// preset, the flip leaves 5 and 4. Channel 0 is sent to channel 2's pair.
TEST(FlipFlopPage, SwapsOutputAndHostAccessFrames) {
    struct Case {
        MAVKChannel channel;
        uint32_t hostRegister;
        uint32_t outputRegister;
    };
    constexpr Case cases[] = {{MAVK_CHANNEL1, 2, 3}, {MAVK_CHANNEL2, 6, 7}, {static_cast<MAVKChannel>(0), 6, 7}};
    for (const auto& c : cases) {
        // Each case gets a fresh card, so one case's swap cannot carry into the next.
        OpenCard<> open(BOARD_ID_TARN2);
        cardsim::SimCard& sim = open.sim();
        sim.PokeReg(c.hostRegister, 4);
        sim.PokeReg(c.outputRegister, 5);
        EXPECT_TRUE(open.card.FlipFlopPage(c.channel)) << "channel " << c.channel;
        EXPECT_EQ(sim.Reg(c.outputRegister), 4u) << "channel " << c.channel;
        EXPECT_EQ(sim.Reg(c.hostRegister), 5u) << "channel " << c.channel;
    }
}

// Failing the read of either register 2 or register 3 once makes the flip answer false with both
// registers still at 4 and 5, so neither is written unless both reads succeed.
TEST(FlipFlopPage, AFailedReadChangesNothing) {
    for (const uint32_t failing : {2u, 3u}) {
        OpenCard<> open(BOARD_ID_TARN2);
        cardsim::SimCard& sim = open.sim();
        sim.PokeReg(2, 4);
        sim.PokeReg(3, 5);
        sim.FailRegisterRead(failing, 1);
        EXPECT_FALSE(open.card.FlipFlopPage(MAVK_CHANNEL1)) << "register " << failing;
        EXPECT_EQ(sim.Reg(2), 4u);
        EXPECT_EQ(sim.Reg(3), 5u);
    }
}

// Register 24 bit 16 (0x10000) and bit 20 (0x100000) carry the count, and both start set. 8 sets
// bit 16 and clears bit 20, 6 clears both, and 16 sets bit 20 without touching bit 16. The getter
// checks bit 20 first, so 0x110000 reads back as 16. Counts 12 and 0 are refused and leave the
// word unchanged.
TEST(AudioChannels, SixEightAndSixteen) {
    struct Case {
        uint32_t count;
        bool accepted;
        uint32_t bits;  // register 24 bits 16 and 20 afterwards
        uint32_t readBack;
    };
    constexpr Case cases[] = {
        {8, true, 0x10000, 8},
        {6, true, 0x00000, 6},
        {16, true, 0x110000, 16},  // bit 16 is left as it was
        {12, false, 0x110000, 16},
        {0, false, 0x110000, 16},
    };
    for (const auto& c : cases) {
        OpenCard<> open(BOARD_ID_TARN2);
        cardsim::SimCard& sim = open.sim();
        sim.PokeReg(24, 0x110000);
        EXPECT_EQ(open.card.SetNumberAudioChannels(c.count), c.accepted) << c.count;
        EXPECT_EQ(sim.Reg(24) & 0x110000, c.bits) << c.count;
        uint32_t channels = 0;
        EXPECT_TRUE(open.card.GetNumberAudioChannels(&channels));
        EXPECT_EQ(channels, c.readBack) << c.count;
    }
}

// The count takes up to two reads of register 24, sixteen-channel first and then eight-channel.
// One failure consumes the first read and the second still finds bit 16; two failures leave no
// read to answer from.
TEST(AudioChannels, GetAnswersTheLastRead) {
    OpenCard<> open(BOARD_ID_TARN2);
    open.sim().PokeReg(24, 0x10000);
    open.sim().FailRegisterRead(24, 1);
    uint32_t channels = 0;
    // The sixteen-channel read fails; the eight-channel read that follows succeeds.
    EXPECT_TRUE(open.card.GetNumberAudioChannels(&channels));
    EXPECT_EQ(channels, 8u);
    open.sim().FailRegisterRead(24, 2);
    EXPECT_FALSE(open.card.GetNumberAudioChannels(&channels));
}

// Bit 31 of register 24 selects the large buffer: set gives wrap 0x3FC000 and offset 0x400000,
// clear gives 0xFF000 and 0x100000, so the wrap sits 0x4000 or 0x1000 below the offset. Two
// failures cover one read per getter; both getters still answer true with the standard pair, and
// the 0xDEAD presets show the outputs were written.
TEST(AudioBuffer, GeometryFollowsTheBufferSizeBit) {
    struct Case {
        uint32_t reg24;
        bool readFails;
        uint32_t wrap;
        uint32_t offset;
    };
    constexpr Case cases[] = {
        {0x80000000, false, 0x3FC000, 0x400000},
        {0x7FFFFFFF, false, 0xFF000, 0x100000},
        // A failed read answers the standard geometry, not an unset value.
        {0x80000000, true, 0xFF000, 0x100000},
    };
    for (const auto& c : cases) {
        OpenCard<> open(BOARD_ID_TARN2);
        open.sim().PokeReg(24, c.reg24);
        if (c.readFails) open.sim().FailRegisterRead(24, 2);
        uint32_t wrap = 0xDEAD;
        uint32_t offset = 0xDEAD;
        EXPECT_TRUE(open.card.GetAudioWrapAddress(&wrap));
        EXPECT_TRUE(open.card.GetAudioReadOffset(&offset));
        EXPECT_EQ(wrap, c.wrap) << std::hex << c.reg24;
        EXPECT_EQ(offset, c.offset) << std::hex << c.reg24;
    }
}

// Register 0 bit 28 holds channel 1's RP188 mode and bit 29 holds channel 2's. Setting both gives
// 0x30000000, and mode 0 on channel 1 then leaves 0x20000000. Channels 0 and 3 are refused by both
// setter and getter without a write, and the getter reports a failed read as false.
TEST(RP188Mode, OneBitPerChannelThatModeZeroClears) {
    OpenCard<> open(BOARD_ID_TARN2);
    cardsim::SimCard& sim = open.sim();
    sim.PokeReg(0, 0);
    EXPECT_TRUE(open.card.SetRP188Mode(MAVK_CHANNEL1, MAVK_RP188Mode{1}));
    EXPECT_EQ(sim.Reg(0), 0x10000000u);
    EXPECT_TRUE(open.card.SetRP188Mode(MAVK_CHANNEL2, MAVK_RP188Mode{1}));
    EXPECT_EQ(sim.Reg(0), 0x30000000u);
    EXPECT_TRUE(open.card.SetRP188Mode(MAVK_CHANNEL1, MAVK_RP188Mode{0}));
    EXPECT_EQ(sim.Reg(0), 0x20000000u);

    MAVK_RP188Mode mode{7};
    EXPECT_TRUE(open.card.GetRP188Mode(MAVK_CHANNEL1, &mode));
    EXPECT_EQ(mode, 0u);
    EXPECT_TRUE(open.card.GetRP188Mode(MAVK_CHANNEL2, &mode));
    EXPECT_EQ(mode, 1u);

    for (const uint32_t channel : {0u, 3u}) {
        EXPECT_FALSE(open.card.SetRP188Mode(static_cast<MAVKChannel>(channel), MAVK_RP188Mode{1}));
        EXPECT_FALSE(open.card.GetRP188Mode(static_cast<MAVKChannel>(channel), &mode));
    }
    EXPECT_EQ(sim.Reg(0), 0x20000000u);
    sim.FailRegisterRead(0, 1);
    EXPECT_FALSE(open.card.GetRP188Mode(MAVK_CHANNEL2, &mode));
}

// Crosspoints 0 to 3 are accepted and 4 and 5 are refused by both calls, and data ends holding the
// values it began with.
TEST(RP188Data, AnswersForTheFirstFourCrosspoints) {
    OpenCard<> open(BOARD_ID_TARN2);
    RP188_STRUCT data{1, 2, 3};
    for (uint32_t crosspoint = 0; crosspoint <= 5; ++crosspoint) {
        const auto x = static_cast<MAVKCrosspoint>(crosspoint);
        EXPECT_EQ(open.card.SetRP188Data(x, 0, data), crosspoint <= 3) << crosspoint;
        EXPECT_EQ(open.card.GetRP188Data(x, 0, &data), crosspoint <= 3) << crosspoint;
    }
    EXPECT_EQ(data.DBB, 1u);
    EXPECT_EQ(data.Low, 2u);
    EXPECT_EQ(data.High, 3u);
}

// With one frame-memory base, channel 1's address is frame memory plus the frame in register 2
// times 8 MB. Frame 3 gives 3 * 0x800000 = 0x1800000 and frame 15 gives the last buffer. Frames 16
// and 0xFFFFFFFF, past the sixteen buffers, fall back to offset 0.
TEST(BaseAddress, SingleBaseBoardsAddressTheHostAccessFrame) {
    // TARN2: 16 frame buffers of 8 MB.
    OpenCard<> open(BOARD_ID_TARN2);
    cardsim::SimCard& sim = open.sim();
    struct Case {
        uint32_t frame;
        ptrdiff_t offsetBytes;
    };
    constexpr Case cases[] = {{3, 0x1800000}, {0, 0}, {15, 15 * 0x800000}, {16, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        sim.PokeReg(2, c.frame);
        uint32_t* address = nullptr;
        ASSERT_TRUE(open.card.GetBaseAddress(MAVK_CHANNEL1, &address)) << c.frame;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(address) - sim.FrameMemory(), c.offsetBytes)
            << "frame " << c.frame;
    }
    // Channel 2's host-access frame, in register 6.
    sim.PokeReg(6, 2);
    uint32_t* address = nullptr;
    ASSERT_TRUE(open.card.GetBaseAddress(MAVK_CHANNEL2, &address));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(address), sim.FrameMemory() + 2 * 0x800000);
    // What the host stores there is the card's frame memory.
    store_le32(address, 0xCAFEF00D);
    EXPECT_EQ(load_le32(sim.FrameMemory() + 2 * 0x800000), 0xCAFEF00Du);
}

// Boards with a base per channel ignore the host-access frame. For frames 0, 5 and 40, channel 1
// answers the start of frame memory and channel 2 answers that start plus MAVKBoardGetCh2Offset.
TEST(BaseAddress, DualBaseBoardsAnswerTheChannelBase) {
    OpenCard<> open(BOARD_ID_VORN_HD_JX);
    cardsim::SimCard& sim = open.sim();
    for (const uint32_t frame : {0u, 5u, 40u}) {
        sim.PokeReg(2, frame);
        sim.PokeReg(6, frame);
        uint32_t* ch1 = nullptr;
        uint32_t* ch2 = nullptr;
        ASSERT_TRUE(open.card.GetBaseAddress(MAVK_CHANNEL1, &ch1));
        ASSERT_TRUE(open.card.GetBaseAddress(MAVK_CHANNEL2, &ch2));
        EXPECT_EQ(reinterpret_cast<uint8_t*>(ch1), sim.FrameMemory()) << frame;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(ch2), sim.FrameMemory() + MAVKBoardGetCh2Offset(BOARD_ID_VORN_HD_JX))
            << frame;
    }
}

// Both channels answer false for this board, and the out pointer keeps &marker.
TEST(BaseAddress, ABoardListedWithChannelBasesThatHasNoneGetsNoAddress) {
    OpenCard<> open(BOARD_ID_TARNQ_JX);
    uint32_t marker = 0;
    uint32_t* address = &marker;
    EXPECT_FALSE(open.card.GetBaseAddress(MAVK_CHANNEL1, &address));
    EXPECT_FALSE(open.card.GetBaseAddress(MAVK_CHANNEL2, &address));
    EXPECT_EQ(address, &marker);
}

// A card whose windows cannot be mapped.
class UnmappableCard : public CMAVKCard {
public:
    bool MapFrameBuffers() override { return false; }
    bool MapRegisters() override { return false; }
    bool MapVorn2Flash() override { return false; }
};

// BoardOpened is true even though every mapping fails, so opening does not depend on the windows.
// Each getter answers false without touching the out pointer.
TEST(BaseAddress, AFailedMappingLeavesTheOutValueAlone) {
    OpenCard<UnmappableCard> open(BOARD_ID_TARN2);
    ASSERT_TRUE(open.card.BoardOpened());
    uint32_t marker = 0;
    uint32_t* address = &marker;
    EXPECT_FALSE(open.card.GetBaseAddress(MAVK_CHANNEL1, &address));
    EXPECT_FALSE(open.card.GetBaseAddress(&address));
    EXPECT_FALSE(open.card.GetRegisterBaseAddress(512, &address));
    EXPECT_FALSE(open.card.GetVorn2FlashBaseAddress(&address));
    EXPECT_EQ(address, &marker);
}

// The frame window starts at the simulation's frame memory. Register words are 4 bytes, so word
// 512 sits 2048 bytes past word 0. A second flash request answers the same pointer, so the mapping
// is kept after first use.
TEST(WindowAddresses, MappedOnFirstUseAndKept) {
    OpenCard<> open(BOARD_ID_TARN2);
    uint32_t* frames = nullptr;
    ASSERT_TRUE(open.card.GetBaseAddress(&frames));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(frames), open.sim().FrameMemory());

    uint32_t* registers = nullptr;
    uint32_t* lut = nullptr;
    ASSERT_TRUE(open.card.GetRegisterBaseAddress(0, &registers));
    ASSERT_TRUE(open.card.GetRegisterBaseAddress(512, &lut));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(lut) - reinterpret_cast<uint8_t*>(registers), 2048);
    // Word 50 of the register window is the board ID register.
    EXPECT_EQ(registers[50], static_cast<uint32_t>(BOARD_ID_TARN2));

    uint32_t* flash = nullptr;
    uint32_t* again = nullptr;
    ASSERT_TRUE(open.card.GetVorn2FlashBaseAddress(&flash));
    ASSERT_TRUE(open.card.GetVorn2FlashBaseAddress(&again));
    EXPECT_NE(flash, nullptr);
    EXPECT_EQ(flash, again);
}

}  // namespace
