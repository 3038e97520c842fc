/*
 * Tests CMAVKVidProc against one simulated TARN2 card by poking register state, calling a setter
 * or getter, and comparing the resulting register word. Register 12 carries the split/slit word:
 * mode in bits 30-31, slope from bit 16, position from bit 2. Registers 9, 10, 11 and 13 hold the
 * mode codes, crosspoints, mix coefficient and matte colour. Split and slit positions are scaled
 * to the raster given through Raster, so that call must come before the parameter setters. Failure
 * paths are driven by injected read failures or by having no card open.
 */
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavkvidproc.h"

#include <gtest/gtest.h>

namespace {

// A video processor on one simulated card running the given raster.
struct VidProcCard {
    // sims is declared before vp, so the simulated card exists before the processor is constructed
    // with its board type. Reordering the members would break this.
    VidProcCard() : sims{MAVKSimCardConfig(BOARD_ID_TARN2)}, vp(0, false, static_cast<uint16_t>(sims[0].Config().boardType)) {}
    cardsim::SimCard& sim() const { return sims[0]; }
    // Sets the standard and geometry that split/slit positions and softness are scaled against.
    void Raster(MAVKStandard standard, MAVKFrameGeometry geometry) {
        vp.SetStandard(standard);
        vp.SetFrameGeometry(geometry);
    }
    cardsim::ScopedSimCards sims;
    CMAVKVidProc vp;
};

// Packs a wipe word. For example, Split(0, 8191, 968) is 8191 << 16 | 968 << 2, which is
// 0x1FFF0F20.
constexpr uint32_t Split(uint32_t mode, uint32_t slope, uint32_t position) {
    return mode << 30 | slope << 16 | position << 2;
}

struct Raster {
    MAVKStandard standard;
    MAVKFrameGeometry geometry;
};
constexpr Raster k1080{MAVK_STANDARD_1080, MAVK_FG_1920x1080};
constexpr Raster k720{MAVK_STANDARD_720, MAVK_FG_1280x720};
constexpr Raster k525{MAVK_STANDARD_525, MAVK_FG_720x486};
constexpr Raster k625{MAVK_STANDARD_625, MAVK_FG_720x576};
constexpr Raster k2KWide{MAVK_STANDARD_1080, MAVK_FG_2048x1080};

}  // namespace

// Position is a 16.16 fraction of the span: 0x8000 is the middle and 0x10000 the end. An offset is
// added (8 across a line in mode 0; 7 or 8 down the lines in mode 1). Softness 0 gives the hard
// slope 8191; softer edges divide 8191 by the edge size.
TEST(VidProc, SplitWordsForPositionAndSoftness) {
    struct Case {
        uint32_t mode;
        Raster raster;
        int32_t position, softness;
        uint32_t word;
    };
    const Case cases[] = {
        {0, k1080, 0x8000, 0, Split(0, 8191, 968)},       // centred hard split
        {0, k525, 0x4000, 0x10000, Split(0, 22, 189)},     // soft: 360 - 359 / 2 + 8
        {0, k720, 0x10000, 0, Split(0, 8191, 1288)},
        {1, k1080, 0x8000, 0, Split(1, 8191, 548)},        // down 1081 lines, offset 7
        {1, k720, 0, 0, Split(1, 8191, 7)},
        {1, k525, 0x8000, 0, Split(1, 8191, 130)},         // down 244, offset 8
        {1, k625, 0x8000, 0x8000, Split(1, 8191 / 36, 145 + 8 - 18)},  // h = min(289 - 145, 72)
        {0, k2KWide, 0x8000, 0, Split(0, 8191, 0)},        // no span for this raster
    };
    VidProcCard card;
    for (const auto& c : cases) {
        card.Raster(c.raster.standard, c.raster.geometry);
        // The junk low bits must all be replaced. Only the mode bits poked here survive into the
        // expected word.
        card.sim().PokeReg(12, 0x1234567 | c.mode << 30);
        EXPECT_TRUE(card.vp.SetSplitParameters(c.position, c.softness));
        EXPECT_EQ(card.sim().Reg(12), c.word) << "mode " << c.mode << " raster " << c.raster.standard
                                              << " position " << c.position << " softness " << c.softness;
    }
}

// With start -0x8000 on 1080, the position is 8 - 960, masked to 14 bits so it never reaches the
// mode bits. A width that rounds to 0 is taken as 1, giving slope 8191.
TEST(VidProc, SlitWordsRoundAwayFromZero) {
    struct Case {
        uint32_t mode;
        Raster raster;
        int32_t start, width;
        uint32_t word;
    };
    const Case cases[] = {
        {2, k1080, 0x4000, 0, Split(2, 8191, 480 + 8)},             // width 0: hard edge
        {2, k1080, 0x4000, 0x8000, Split(2, 8191 / 960, 488)},
        {2, k1080, -0x8000, 0, Split(2, 8191, (8 - 960) & 0x3FFF)},  // -960, kept off the mode bits
        {3, k1080, 0x8000, 0x100, Split(3, 8191 / 4, 541 + 7)},
        {3, k525, 0x8000, 1, Split(3, 8191, 122 + 8)},               // width rounds to 0, taken as 1
    };
    VidProcCard card;
    for (const auto& c : cases) {
        card.Raster(c.raster.standard, c.raster.geometry);
        // Bits 0-1 are set so the check proves the slit write clears them.
        card.sim().PokeReg(12, c.mode << 30 | 3);
        EXPECT_TRUE(card.vp.SetSlitParameters(c.start, c.width));
        EXPECT_EQ(card.sim().Reg(12), c.word) << "mode " << c.mode << " start " << c.start << " width " << c.width;
    }
}

// Extreme and negative inputs must neither change the mode bits nor spill into bits 0-1. Return
// values are ignored here, since only field containment is under test.
TEST(VidProc, OutOfRangeWipeValuesStayInTheirFields) {
    VidProcCard card;
    card.Raster(k1080.standard, k1080.geometry);
    const int32_t extremes[] = {0x7FFFFFFF, -0x7FFFFFFF - 1, 0x30000, -1};
    for (const int32_t v : extremes) {
        for (const uint32_t mode : {0u, 1u}) {
            card.sim().PokeReg(12, mode << 30);
            card.vp.SetSplitParameters(v, v);
            EXPECT_EQ(card.sim().Reg(12) >> 30, mode) << v;
            EXPECT_EQ(card.sim().Reg(12) & 3, 0u) << v;
        }
        for (const uint32_t mode : {2u, 3u}) {
            card.sim().PokeReg(12, mode << 30);
            card.vp.SetSlitParameters(v, v);
            EXPECT_EQ(card.sim().Reg(12) >> 30, mode) << v;
            EXPECT_EQ(card.sim().Reg(12) & 3, 0u) << v;
        }
    }
}

// Split parameters are refused in slit mode 2, and slit parameters in split mode 1. Either way,
// register 12 is left exactly as poked.
TEST(VidProc, WipeParametersOnlyInTheirOwnModes) {
    VidProcCard card;
    card.sim().PokeReg(12, 2u << 30 | 0x55);
    EXPECT_FALSE(card.vp.SetSplitParameters(0x8000, 0));
    EXPECT_EQ(card.sim().Reg(12), 2u << 30 | 0x55);
    card.sim().PokeReg(12, 1u << 30 | 0x55);
    EXPECT_FALSE(card.vp.SetSlitParameters(0x8000, 0));
    EXPECT_EQ(card.sim().Reg(12), 1u << 30 | 0x55);
}

// Each crosspoint is a four-bit field of register 10 at shift 0, 4, 8 or 12, and the other bits
// are preserved. INPUT2 is written as 3. A value of 0x1F6 is truncated to its low nibble, 6.
TEST(VidProc, CrosspointsAreFourBitFields) {
    using Setter = bool (CMAVKVidProc::*)(MAVKCrosspoint);
    using Getter = MAVKCrosspoint (CMAVKVidProc::*)();
    struct Case {
        Setter set;
        Getter get;
        uint32_t shift;
    };
    const Case cases[] = {
        {&CMAVKVidProc::SetForegroundVideoCrosspoint, &CMAVKVidProc::GetForegroundVideoCrosspoint, 0},
        {&CMAVKVidProc::SetBackgroundVideoCrosspoint, &CMAVKVidProc::GetBackgroundVideoCrosspoint, 4},
        {&CMAVKVidProc::SetForegroundKeyCrosspoint, &CMAVKVidProc::GetForegroundKeyCrosspoint, 8},
        {&CMAVKVidProc::SetBackgroundKeyCrosspoint, &CMAVKVidProc::GetBackgroundKeyCrosspoint, 12},
    };
    VidProcCard card;
    for (const auto& c : cases) {
        card.sim().PokeReg(10, 0xABCDEF12);
        EXPECT_TRUE((card.vp.*c.set)(MAVK_CROSSPOINT_INPUT2));
        const uint32_t others = 0xABCDEF12 & ~(0xFu << c.shift);
        EXPECT_EQ(card.sim().Reg(10), others | 3u << c.shift) << c.shift;
        EXPECT_EQ((card.vp.*c.get)(), MAVK_CROSSPOINT_INPUT2) << c.shift;
        // A stored value beyond the field keeps to its four bits.
        EXPECT_TRUE((card.vp.*c.set)(static_cast<MAVKCrosspoint>(0x1F6)));
        EXPECT_EQ(card.sim().Reg(10), others | 6u << c.shift) << c.shift;
    }
}

// The mode goes into register 9's low six bits: MIX as 5, SPLIT as 9, mode 2 as 1, and anything
// else as 0. Bits 8-9 must survive. Reading back, codes 1 and 0 both map to MODE2.
TEST(VidProc, ChannelOneModeCodes) {
    struct Case {
        uint32_t mode;
        uint32_t code;
        MAVKCh1VidProcMode readBack;
    };
    const Case cases[] = {{0, 5, MAVK_CH1VIDPROC_MIX},
                          {1, 9, MAVK_CH1VIDPROC_SPLIT},
                          {2, 1, MAVK_CH1VIDPROC_MODE2},
                          {3, 0, MAVK_CH1VIDPROC_MODE2},
                          {0xFFFFFFFF, 0, MAVK_CH1VIDPROC_MODE2}};
    VidProcCard card;
    for (const auto& c : cases) {
        card.sim().PokeReg(9, 0x300 | 0x3F);
        EXPECT_TRUE(card.vp.SetCh1VidProcMode(static_cast<MAVKCh1VidProcMode>(c.mode)));
        EXPECT_EQ(card.sim().Reg(9), 0x300u | c.code) << c.mode;
        EXPECT_EQ(card.vp.GetCh1VidProcMode(), c.readBack) << c.mode;
    }
    // Any code other than 5, 9, 1 or 0 reads as UNKNOWN.
    card.sim().PokeReg(9, 0xC);  // a code nothing writes
    EXPECT_EQ(card.vp.GetCh1VidProcMode(), MAVK_CH1VIDPROC_UNKNOWN);
}

TEST(VidProc, ChannelTwoOutputAndSplitMode) {
    VidProcCard card;
    // Output modes 1 and 2 set bit 8 or bit 9. Other values clear both, and the getter returns the
    // two bits shifted down.
    for (const auto& [mode, bits] : {std::pair{0u, 0u}, {1u, 0x100u}, {2u, 0x200u}, {3u, 0u}, {9u, 0u}}) {
        card.sim().PokeReg(9, 0xFFFFFCFF);
        EXPECT_TRUE(card.vp.SetCh2OutputMode(static_cast<MAVKCh2OutputMode>(mode)));
        EXPECT_EQ(card.sim().Reg(9), 0xFFFFFCFFu | bits) << mode;
        EXPECT_EQ(card.vp.GetCh2OutputMode(), bits >> 8) << mode;
    }
    // The split mode replaces only bits 30-31 of register 12.
    for (const uint32_t mode : {0u, 1u, 2u, 3u}) {
        card.sim().PokeReg(12, 0x2ABCDEF0);
        EXPECT_TRUE(card.vp.SetSplitMode(static_cast<MAVKSplitMode>(mode)));
        EXPECT_EQ(card.sim().Reg(12), 0x2ABCDEF0u | mode << 30);
        EXPECT_EQ(card.vp.GetSplitMode(), mode);
    }
}

TEST(VidProc, MatteAndMixWords) {
    struct Case {
        YCbCr10BitPixel color;
        uint32_t word;
    };
    // The first component goes to bits 0-9. The luma is stored less 64 in bits 10-19, floored at 0
    // (for example, 576 becomes 512). The last component goes to bits 20-29. Each is cut to ten
    // bits.
    const Case cases[] = {
        {{512, 576, 512}, 0x20080200},
        {{100, 40, 200}, 200u << 20 | 100},   // luma below black
        {{0xFFFF, 64, 0x7C00}, 0x3FF},        // out-of-range components keep to their fields
        {{0, 1023, 1023}, 1023u << 20 | 959u << 10},
    };
    VidProcCard card;
    for (const auto& c : cases) {
        EXPECT_TRUE(card.vp.SetMatteColor(c.color));
        EXPECT_EQ(card.sim().Reg(13), c.word) << c.color.cb << " " << c.color.y << " " << c.color.cr;
    }
    // A negative coefficient is stored as its two's-complement word and read back signed.
    EXPECT_TRUE(card.vp.SetMixCoefficient(-5));
    EXPECT_EQ(card.sim().Reg(11), 0xFFFFFFFBu);
    EXPECT_EQ(card.vp.GetMixCoefficient(), -5);
}

// The default set-up writes crosspoint byte 0x2020 over the low half of register 10, mode code 9,
// mix 0x10000 and, on 1080, a centred hard split. It leaves a slit-mode register 12 alone.
// Disabling writes 0x1010 and mode code 5, and also resets the mix.
TEST(VidProc, DefaultAndDisabledSetUps) {
    VidProcCard card;
    card.Raster(k1080.standard, k1080.geometry);
    card.sim().PokeReg(10, 0xFFFF0000);
    card.sim().PokeReg(12, 0);
    EXPECT_TRUE(card.vp.SetupDefaultVidProc());
    EXPECT_EQ(card.sim().Reg(10), 0xFFFF2020u);
    EXPECT_EQ(card.sim().Reg(9) & 0x3F, 9u);
    EXPECT_EQ(card.sim().Reg(11), 0x10000u);
    EXPECT_EQ(card.sim().Reg(12), Split(0, 8191, 968));

    card.sim().PokeReg(12, 3u << 30);  // a slit: the default leaves it alone
    EXPECT_TRUE(card.vp.SetupDefaultVidProc());
    EXPECT_EQ(card.sim().Reg(12), 3u << 30);

    card.sim().PokeReg(11, 7);
    EXPECT_TRUE(card.vp.DisableVidProc());
    EXPECT_EQ(card.sim().Reg(10), 0xFFFF1010u);
    EXPECT_EQ(card.sim().Reg(9) & 0x3F, 5u);
    EXPECT_EQ(card.sim().Reg(11), 0x10000u);
}

// With reads of registers 9, 10 and 12 failing, each read-modify-write setter returns false and
// makes no write call (selector 3). Getters fall back to UNKNOWN and CHANNEL1.
TEST(VidProc, AFailedReadWritesNothing) {
    VidProcCard card;
    for (const uint32_t reg : {9u, 10u, 12u}) card.sim().FailRegisterRead(reg);
    card.sim().PokeReg(9, 0x123);
    card.sim().PokeReg(10, 0x4567);
    card.sim().PokeReg(12, 1u << 30 | 0x44);
    card.sim().ClearCalls();
    EXPECT_FALSE(card.vp.SetBackgroundKeyCrosspoint(MAVK_CROSSPOINT_INPUT1));
    EXPECT_FALSE(card.vp.SetCh1VidProcMode(MAVK_CH1VIDPROC_MIX));
    EXPECT_FALSE(card.vp.SetCh2OutputMode(MAVK_CH2OUTPUT_MODE1));
    EXPECT_FALSE(card.vp.SetSplitMode(MAVK_SLIT_ALONG_LINE));
    EXPECT_FALSE(card.vp.SetSplitParameters(0x8000, 0));
    EXPECT_FALSE(card.vp.SetSlitParameters(0x8000, 0));
    EXPECT_EQ(card.sim().Reg(9), 0x123u);
    EXPECT_EQ(card.sim().Reg(10), 0x4567u);
    EXPECT_EQ(card.sim().Reg(12), 1u << 30 | 0x44);
    for (const auto& call : card.sim().Calls()) EXPECT_NE(call.selector, 3u) << "a register write";
    EXPECT_EQ(card.vp.GetCh1VidProcMode(), MAVK_CH1VIDPROC_UNKNOWN);
    EXPECT_EQ(card.vp.GetBackgroundKeyCrosspoint(), MAVK_CROSSPOINT_CHANNEL1);
}

// With no simulated card present, the processor reports no board opened. Setters fail and getters
// return zero or default enum values.
TEST(VidProc, WithoutABoardSettersFail) {
    cardsim::ScopedSimCards none{};
    CMAVKVidProc vp(0, false, 8);
    ASSERT_FALSE(vp.BoardOpened());
    EXPECT_FALSE(vp.SetForegroundVideoCrosspoint(MAVK_CROSSPOINT_CHANNEL1));
    EXPECT_FALSE(vp.SetMatteColor({512, 64, 512}));
    EXPECT_FALSE(vp.SetMixCoefficient(0));
    EXPECT_FALSE(vp.SetupDefaultVidProc());
    EXPECT_FALSE(vp.DisableVidProc());
    EXPECT_EQ(vp.GetMixCoefficient(), 0);
    EXPECT_EQ(vp.GetSplitMode(), MAVK_SPLIT_ALONG_LINE);
    EXPECT_EQ(vp.GetCh1VidProcMode(), MAVK_CH1VIDPROC_UNKNOWN);
}
