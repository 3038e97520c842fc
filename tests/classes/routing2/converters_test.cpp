// The second-generation signal path: SDI output standards from the
// crosspoint walk, the conversion modes and their bitfiles, routing tables
// written to the card, and the Mira's ADC mode.
#include "classes/videoformat/formatcard.h"

#include "classes/mavkboardfeatures.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// Shifts the masked field down by the mask's lowest set bit; Field(0x3000, 0x7000) is 3.
uint32_t Field(uint32_t word, uint32_t mask) { return (word & mask) >> std::countr_zero(mask); }

// A crosspoint input select: register, mask.
struct Select {
    uint32_t reg;
    uint32_t mask;
};
// Each block's input select is one byte of a crosspoint register, so a block is routed by writing
// a code into that byte.
constexpr Select kSDIOut1 = {138, 0x0000FF00};
constexpr Select kSDIOut2 = {138, 0x00FF0000};
constexpr Select kCSC1 = {136, 0x0000FF00};
constexpr Select kLUT1 = {136, 0x000000FF};
constexpr Select kCompression = {136, 0xFF000000};
constexpr Select kDualLinkOut = {137, 0xFF000000};
constexpr Select kMixerFG = {139, 0x000000FF};
constexpr Select kCSC2 = {140, 0x00FF0000};
constexpr Select kLUT2 = {140, 0x0000FF00};

// Read-modify-write keeps the other selects in the same register, and the mask cuts off any part
// of a code wider than the byte.
void Route(cardsim::SimCard& sim, Select select, uint32_t code) {
    const uint32_t shift = std::countr_zero(select.mask);
    sim.PokeReg(select.reg, (sim.Reg(select.reg) & ~select.mask) | (code << shift & select.mask));
}

// One route to check: the selects to set, in order; the SDI output's channel; whether the walk
// should succeed; and the standard expected in the low three bits of the output register.
struct Walk {
    const char* what;
    std::vector<std::pair<Select, uint32_t>> routes;
    MAVKChannel channel;
    bool found;
    uint32_t standard;
};

// Each walk starts at the SDI output's select and follows codes back. "mixer, converter 2,
// compression" goes output → mixer (18) → converter 2 (144) → compression (7) → input 2 (2), whose
// 720p gives standard 1. A sixth block, a loop, an unknown code or a silent input 2 all fail.
TEST(OutputStandard, WalksTheCrosspointBackToASource) {
    // Running 1080i at 25 (standard 0); input 1 carries 525, input 2 720p.
    const Walk walks[] = {
        {"through converter 1 from frame buffer 1", {{kSDIOut1, 5}, {kCSC1, 136}}, MAVK_CHANNEL1, true, 0},
        {"frame buffer 2 straight", {{kSDIOut2, 15}}, MAVK_CHANNEL2, true, 0},
        {"black", {{kSDIOut1, 0}}, MAVK_CHANNEL1, true, 0},
        {"input 1", {{kSDIOut1, 1}}, MAVK_CHANNEL1, true, 2},
        {"dual-link input", {{kSDIOut1, 131}}, MAVK_CHANNEL1, true, 2},
        {"input 2 through LUT 2", {{kSDIOut2, 141}, {kLUT2, 2}}, MAVK_CHANNEL2, true, 1},
        {"the converter's output", {{kSDIOut1, 6}}, MAVK_CHANNEL1, true, 3},
        {"mixer, converter 2, compression",
         {{kSDIOut1, 18}, {kMixerFG, 144}, {kCSC2, 7}, {kCompression, 2}}, MAVK_CHANNEL1, true, 1},
        {"five blocks deep",
         {{kSDIOut1, 132}, {kLUT1, 5}, {kCSC1, 7}, {kCompression, 11}, {kDualLinkOut, 18}, {kMixerFG, 143}},
         MAVK_CHANNEL1, true, 0},
        {"six blocks deep",
         {{kSDIOut1, 132}, {kLUT1, 5}, {kCSC1, 7}, {kCompression, 11}, {kDualLinkOut, 18}, {kMixerFG, 141},
          {kLUT2, 143}},
         MAVK_CHANNEL1, false, 0},
        {"a loop", {{kSDIOut1, 132}, {kLUT1, 5}, {kCSC1, 132}}, MAVK_CHANNEL1, false, 0},
        {"a code with no standard", {{kSDIOut1, 9}}, MAVK_CHANNEL1, false, 0},
        {"a code above 144", {{kSDIOut1, 200}}, MAVK_CHANNEL1, false, 0},
        {"input 2 without signal", {{kSDIOut1, 17}, {kCSC2, 2}}, MAVK_CHANNEL1, false, 0},
    };
    for (const Walk& w : walks) {
        OpenCard<> open(BOARD_ID_VORN2);
        cardsim::SimCard& sim = open.sim();
        RunFormat(sim, MAVK_FORMAT_1080i_5000);
        sim.SetInputFormat(1, MAVK_FORMAT_525_5994);
        // Input 2 has no signal only for walks that should fail; that is what makes "input 2
        // without signal" fail.
        sim.SetInputFormat(2, w.found ? MAVK_FORMAT_720p_5000 : MAVK_FORMAT_UNKNOWN);
        sim.PokeReg(131, 3u << 12);  // the converter puts out 625
        // Both output standards start at 7. A failed walk can then be seen to leave its register
        // alone, and the other channel's register is proven untouched.
        sim.PokeReg(129, 7);
        sim.PokeReg(130, 7);
        for (const auto& [select, code] : w.routes) Route(sim, select, code);
        EXPECT_EQ(open.card.SetVorn2VideoOutputStandard(w.channel), w.found) << w.what;
        const uint32_t reg = w.channel == MAVK_CHANNEL1 ? 129 : 130;
        EXPECT_EQ(sim.Reg(reg) & 7, w.found ? w.standard : 7u) << w.what;
        EXPECT_EQ(sim.Reg(reg == 129 ? 130 : 129) & 7, 7u) << w.what;
    }
}

// The converter's output standard sits in bits 12 to 14 of register 131. A value of 6 is refused
// and leaves register 129 at 7, while 5 is written through.
TEST(OutputStandard, AConverterOutputBeyondTheStandardsStops) {
    OpenCard<> open(BOARD_ID_VORN2);
    Route(open.sim(), kSDIOut1, 6);
    open.sim().PokeReg(131, 6u << 12);
    open.sim().PokeReg(129, 7);
    EXPECT_FALSE(open.card.SetVorn2VideoOutputStandard(MAVK_CHANNEL1));
    EXPECT_EQ(open.sim().Reg(129), 7u);
    open.sim().PokeReg(131, 5u << 12);
    EXPECT_TRUE(open.card.SetVorn2VideoOutputStandard(MAVK_CHANNEL1));
    EXPECT_EQ(open.sim().Reg(129), 5u);
}

// Each failure happens once: a failed read of the select register, then one failed write, each
// make the call report false. The third call succeeds.
TEST(OutputStandard, FailedReadsAndWritesAreReported) {
    OpenCard<> open(BOARD_ID_VORN2);
    Route(open.sim(), kSDIOut1, 8);
    open.sim().FailRegisterRead(138, 1);
    EXPECT_FALSE(open.card.SetVorn2VideoOutputStandard(MAVK_CHANNEL1));
    open.sim().FailSelector(kSelectorWriteRegister, -1, 1);
    EXPECT_FALSE(open.card.SetVorn2VideoOutputStandard(MAVK_CHANNEL1));
    EXPECT_TRUE(open.card.SetVorn2VideoOutputStandard(MAVK_CHANNEL1));
}

// What each conversion mode writes to the converter and reads back as.
struct ModeFields {
    // Expected fields of register 131: input standard in bits 0 to 2, output standard in bits 12
    // to 14, pulldown in bit 6.
    uint32_t in, out, pulldown;
    uint32_t tarn2Bitfile;  // 0: refused on the TARN2
    // The bitfile the mode needs on the VORN2.
    uint32_t tarn3Bitfile;
    // What GetT2ConversionMode reports after the mode is set; several modes write the same fields
    // and read back as 22.
    uint32_t readBack;
};

// Indexed by mode number, 0 to 21; mode 22 lies past the table and is refused in a later test.
constexpr ModeFields kModes[] = {
    {0, 2, 0, 3, 9, 0},  {0, 3, 0, 3, 9, 1},  {1, 2, 0, 3, 9, 2},   {1, 3, 0, 3, 9, 3},
    {2, 0, 0, 4, 10, 4}, {2, 1, 0, 4, 10, 5}, {3, 0, 0, 4, 10, 6},  {3, 1, 0, 4, 10, 7},
    {1, 0, 0, 0, 12, 22}, {1, 0, 0, 0, 12, 22}, {1, 0, 0, 0, 12, 22}, {0, 2, 0, 0, 9, 0},
    {0, 2, 1, 0, 9, 0},  {0, 2, 0, 0, 9, 0},  {0, 2, 0, 0, 9, 0},   {0, 2, 1, 0, 9, 0},
    {0, 2, 0, 0, 9, 0},  {0, 1, 0, 0, 11, 22}, {0, 1, 0, 0, 11, 22}, {0, 1, 0, 0, 11, 22},
    {0, 1, 0, 0, 11, 22}, {1, 0, 0, 0, 12, 22},
};

// On every family the fields are written, even when the TARN2 refuses a mode. The bitfile changes
// only where the family has one for the mode, and the TARNX never loads one here.
TEST(ConversionMode, EveryModeOnEachFamily) {
    for (const MAVKBoardID board : {BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_TARNX}) {
        for (uint32_t mode = 0; mode < std::size(kModes); ++mode) {
            const ModeFields& m = kModes[mode];
            OpenCard<> open(board);
            cardsim::SimCard& sim = open.sim();
            const uint32_t before = RunningBitfile(sim);
            // Bits outside the mode fields are preset so the write can be shown to keep them.
            sim.PokeReg(131, 0x0F00 | 0x30);  // up- and down-convert modes stay
            uint32_t needed = board == BOARD_ID_TARN2 ? m.tarn2Bitfile
                              : board == BOARD_ID_VORN2 ? m.tarn3Bitfile
                                                        : 0;
            const bool accepted = !(board == BOARD_ID_TARN2 && needed == 0);
            EXPECT_EQ(open.card.SetT2ConversionMode(static_cast<MAVKT2ConversionMode>(mode)), accepted)
                << std::hex << board << std::dec << " mode " << mode;
            const uint32_t reg = sim.Reg(131);
            EXPECT_EQ(Field(reg, 0x7), m.in) << "mode " << mode;
            EXPECT_EQ(Field(reg, 0x7000), m.out) << "mode " << mode;
            EXPECT_EQ(Field(reg, 0x40), m.pulldown) << "mode " << mode;
            EXPECT_EQ(reg & 0x0F30, 0x0F30u);
            EXPECT_EQ(RunningBitfile(sim), needed != 0 ? needed : before)
                << std::hex << board << std::dec << " mode " << mode;

            MAVKT2ConversionMode back{};
            EXPECT_TRUE(open.card.GetT2ConversionMode(&back));
            EXPECT_EQ(back, m.readBack) << "mode " << mode;
        }
    }
}

// Mode 4 needs bitfile 10 on the VORN2. With 10 already running nothing is programmed; with 9 or 0
// exactly one programming call loads it.
TEST(ConversionMode, SwitchesOnlyWhenAnotherBitfileRuns) {
    struct Case {
        uint32_t running;
        bool loads;
    };
    for (const Case c : {Case{10, false}, Case{9, true}, Case{0, true}}) {
        OpenCard<> open(BOARD_ID_VORN2);
        SetRunningBitfile(open.sim(), c.running);
        open.sim().ClearCalls();
        ASSERT_TRUE(open.card.SetT2ConversionMode(static_cast<MAVKT2ConversionMode>(4)));
        EXPECT_EQ(CallsOf(open.sim(), kSelectorProgramXilinx).size(), c.loads ? 1u : 0u) << c.running;
        EXPECT_EQ(RunningBitfile(open.sim()), 10u);
    }
}

// Unknown modes are refused before any register is written. GetT2ConversionMode fails when the
// input field holds 4. It succeeds but reports the unknown mode when the fields form no listed
// conversion (in 3, out 2). It fails on a failed read.
TEST(ConversionMode, UnknownModesAndStandards) {
    OpenCard<> open(BOARD_ID_VORN2);
    open.sim().PokeReg(131, 0x2001);
    open.sim().ClearCalls();
    EXPECT_FALSE(open.card.SetT2ConversionMode(static_cast<MAVKT2ConversionMode>(22)));
    EXPECT_FALSE(open.card.SetT2ConversionMode(static_cast<MAVKT2ConversionMode>(0xFFFFFFFF)));
    EXPECT_TRUE(CallsOf(open.sim(), kSelectorWriteRegister).empty());

    MAVKT2ConversionMode mode{};
    open.sim().PokeReg(131, 0x0004);  // in 1080p: no conversion starts there
    EXPECT_FALSE(open.card.GetT2ConversionMode(&mode));
    EXPECT_EQ(mode, MAVK_T2_CONVERSION_UNKNOWN);
    open.sim().PokeReg(131, 0x2003);  // 625 to 525
    EXPECT_TRUE(open.card.GetT2ConversionMode(&mode));
    EXPECT_EQ(mode, MAVK_T2_CONVERSION_UNKNOWN);
    open.sim().FailRegisterRead(131, 1);
    EXPECT_FALSE(open.card.GetT2ConversionMode(&mode));
}

// Each entry writes i + 1, under mask 0xFF00 with shift 8, into register 200 + i. Counts up to 15
// write exactly that many registers; 16 is refused with no write at all.
TEST(RoutingTable, WritesUpToFifteenEntries) {
    for (const uint32_t count : {0u, 1u, 15u, 16u}) {
        OpenCard<> open(BOARD_ID_VORN2);
        Vorn2RoutingTable table;
        table.entryCount = count;
        for (uint32_t i = 0; i < kVorn2RoutingTableCapacity; ++i) {
            table.entries[i] = {200 + i, 0x0000FF00, 8, i + 1};
        }
        open.sim().ClearCalls();
        EXPECT_EQ(open.card.OutputRoutingTable(&table), count <= 15) << count;
        const size_t written = count <= 15 ? count : 0;
        EXPECT_EQ(CallsOf(open.sim(), kSelectorWriteRegister).size(), written) << count;
        for (uint32_t i = 0; i < kVorn2RoutingTableCapacity; ++i) {
            EXPECT_EQ(open.sim().Reg(200 + i), i < written ? (i + 1) << 8 : 0u) << count << "/" << i;
        }
    }
}

// Setting the ADC mode writes bits 16 to 19 of register 128 on every board listed, even when the
// call then fails. Boards with a proc amp then make four calls of selector 4 before one restore.
// If the vertical interrupt stays silent, the first wait fails and nothing is restored. A failed
// write stops before any wait.
TEST(MiraADC, RestoresTheProcAmpAfterFourFrames) {
    struct Case {
        MAVKBoardID board;
        bool silentVerticals;
        bool result;
        uint32_t waits;
        uint32_t restores;
    };
    constexpr Case cases[] = {
        {BOARD_ID_TARNMIRA, false, true, 4, 1},
        {BOARD_ID_TARNNOX, false, true, 4, 1},
        {BOARD_ID_TARNMIRA, true, false, 1, 0},
        {BOARD_ID_TARN2, false, true, 0, 0},  // no proc amp to restore
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.board);
        open.sim().SetInterruptSilent(eOutputVerticalInterrupt, c.silentVerticals);
        open.sim().ClearCalls();
        EXPECT_EQ(open.card.SetMiraVideoADCMode(static_cast<MAVKMiraVideoADCMode>(13)), c.result)
            << std::hex << c.board;
        EXPECT_EQ(Field(open.sim().Reg(128), 0xF0000), 13u);
        EXPECT_EQ(CallsOf(open.sim(), 4).size(), c.waits) << std::hex << c.board;
        EXPECT_EQ(CallsOf(open.sim(), kSelectorRestoreProcamp).size(), c.restores) << std::hex << c.board;
    }
    OpenCard<> open(BOARD_ID_TARNMIRA);
    open.sim().FailSelector(kSelectorWriteRegister, -1, 1);
    open.sim().ClearCalls();
    EXPECT_FALSE(open.card.SetMiraVideoADCMode(static_cast<MAVKMiraVideoADCMode>(2)));
    EXPECT_TRUE(CallsOf(open.sim(), 4).empty());
}

// No board is opened here: modes 0 to 11 count as SD and 12 to 19 as HD, and no mode is both or
// neither.
TEST(MiraADC, SDAndHDModes) {
    CMAVKCard card;
    for (uint32_t mode = 0; mode < 20; ++mode) {
        const auto m = static_cast<MAVKMiraVideoADCMode>(mode);
        EXPECT_EQ(card.IsSDVideoADCMode(m), mode <= 11) << mode;
        EXPECT_EQ(card.IsHDVideoADCMode(m), mode >= 12) << mode;
    }
}

}  // namespace
