/*
 * Checks the colour corrector's three 1024-entry tables. They are built from gamma, gain and
 * offset, or taken from caller arrays and rounded and clamped to 0..1023. They are packed two
 * entries per word and moved to and from the banks of a simulated card. CorrectorOn opens a
 * corrector on one simulated card and reads its bank selections straight from the card's
 * registers. The last tests cover a corrector with no board, one whose window cannot be mapped
 * again, and one that joins a board through SetBoard.
 */
#include "cardsim/simbus.h"
#include "classes/mavkcolorcorrection.h"
#include "classes/mavksimcards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using CC = CMAVKColorCorrection;

// A colour corrector opened on one simulated card of the board.
struct CorrectorOn {
    // sims is declared before cc, so the simulated card exists when cc opens board 0 and outlives
    // cc on destruction; swapping the two fields would open against an empty bus.
    explicit CorrectorOn(MAVKBoardID boardID = BOARD_ID_TARN2)
        : sims{MAVKSimCardConfig(boardID)},
          cc(0, false, static_cast<uint16_t>(sims[0].Config().boardType)) {}
    cardsim::SimCard& sim() const { return sims[0]; }
    // The host access bank is the top two bits of register 0, so it runs from 0 to 3.
    uint32_t HostBank() const { return sim().Reg(0) >> 30; }
    // Channel 1 uses register 68 and any other channel register 69; bit 16 is the bank on the
    // output.
    uint32_t OutputBank(int channel) const { return (sim().Reg(channel == 1 ? 68 : 69) >> 16) & 1; }
    cardsim::ScopedSimCards sims;
    CC cc;
};

// Ramp(1023, -1) runs from 1023 down to 0, and Ramp(100, 0.5) runs 100, 100.5 up to 611.5, so its
// half values test rounding.
std::vector<double> Ramp(double start, double step) {
    std::vector<double> v(1024);
    for (int i = 0; i < 1024; ++i) v[i] = start + step * i;
    return v;
}

std::vector<uint8_t> Bytes(const uint32_t* words, size_t count) {
    std::vector<uint8_t> bytes(count * 4);
    std::memcpy(bytes.data(), words, bytes.size());
    return bytes;
}

}  // namespace

TEST(ColorCorrection, BuildTablesFromGammaGainAndOffset) {
    CC cc;
    cc.BuildTables();
    const uint16_t* red = cc.GetTableBaseAddress(CC::kRed);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(red[i], i) << "identity " << i;

    cc.SetColorCorrectionGain(CC::kGreen, 2.0);
    cc.SetColorCorrectionOffset(CC::kBlue, -100.0);
    cc.SetColorCorrectionGamma(CC::kRed, 2.2);
    cc.BuildTables();
    const uint16_t* green = cc.GetTableBaseAddress(CC::kGreen);
    const uint16_t* blue = cc.GetTableBaseAddress(CC::kBlue);
    // With gain 2, entry 511 gives 1022; from 512 on the doubled value passes 1023 and clamps.
    EXPECT_EQ(green[511], 1022);
    for (int i = 512; i < 1024; ++i) ASSERT_EQ(green[i], 1023) << i;
    // Offset -100 zeroes entries 0 to 100 and leaves 101 - 100 = 1 at entry 101.
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(blue[i], 0) << i;
    EXPECT_EQ(blue[101], 1);
    // The red pointer taken before this rebuild is still read, so rebuilding refills the same
    // storage; each entry is (i/1023)^(1/2.2)*1023 truncated.
    EXPECT_EQ(red[512], static_cast<uint16_t>(std::pow(512 / 1023.0, 1 / 2.2) * 1023));
    EXPECT_EQ(red[1023], 1023);

    // Parameters from user settings may be anything; the tables stay in range.
    cc.SetColorCorrectionValues(CC::kAllColors, 1.0, std::nan(""), 0.0);
    // A NaN second argument gives entries of 0 rather than NaN, and a fourth argument of 1e300
    // clamps to 1023.
    cc.BuildTables();
    EXPECT_EQ(red[700], 0);
    cc.SetColorCorrectionValues(CC::kAllColors, 1.0, 1.0, 1e300);
    cc.BuildTables();
    EXPECT_EQ(blue[0], 1023);
}

// Offset 300 given through one colour value must show in entry 0 of only the tables that value
// selects; the values 4 and 0x80000000 select none.
TEST(ColorCorrection, ParameterSettersPickTheirColours) {
    struct Case {
        CC::ColorCorrectionColor color;
        bool red, green, blue;
    };
    const Case cases[] = {
        {CC::kRed, true, false, false},
        {CC::kGreen, false, true, false},
        {CC::kBlue, false, false, true},
        {CC::kAllColors, true, true, true},
        {static_cast<CC::ColorCorrectionColor>(4), false, false, false},
        {static_cast<CC::ColorCorrectionColor>(0x80000000u), false, false, false},
    };
    for (const auto& c : cases) {
        CC cc;
        cc.SetColorCorrectionOffset(c.color, 300);
        cc.BuildTables();
        EXPECT_EQ(cc.GetTableBaseAddress(CC::kRed)[0], c.red ? 300 : 0) << c.color;
        EXPECT_EQ(cc.GetTableBaseAddress(CC::kGreen)[0], c.green ? 300 : 0) << c.color;
        EXPECT_EQ(cc.GetTableBaseAddress(CC::kBlue)[0], c.blue ? 300 : 0) << c.color;
    }
    CC cc;
    // Colour value 3 has no table address, and a corrector with no board has no hardware table.
    EXPECT_EQ(cc.GetTableBaseAddress(static_cast<CC::ColorCorrectionColor>(3)), nullptr);
    EXPECT_EQ(cc.GetHWTableBaseAddress(CC::kRed), nullptr);
}

// Entries round half up and then clamp: 0.49 gives 0, 0.5 gives 1, 511.5 gives 512, 1023.6 gives
// 1023, NaN gives 0 and infinity gives 1023.
TEST(ColorCorrection, CallerTablesAreRoundedAndClamped) {
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = {{-3.2, 0}, {0.49, 0}, {0.5, 1}, {511.5, 512}, {1023.4, 1023},
                          {1023.6, 1023}, {1e9, 1023}, {-1e300, 0}, {std::nan(""), 0},
                          {INFINITY, 1023}};
    CC cc;
    std::vector<double> in(1024, 7.0);
    for (size_t k = 0; k < std::size(cases); ++k) in[k] = cases[k].in;
    // A null green pointer skips that table. Green was never set or built, so it reads back 0 over
    // the -1.0 fill. The 7.0 entries past the cases pass through unchanged.
    cc.SetTables(in.data(), nullptr, in.data());
    std::vector<double> red(1024), green(1024, -1.0), blue(1024);
    cc.GetTables(red.data(), green.data(), blue.data());
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(red[k], cases[k].out) << cases[k].in;
        EXPECT_EQ(blue[k], cases[k].out) << cases[k].in;
    }
    EXPECT_EQ(red[1023], 7.0);
    EXPECT_EQ(green[5], 0.0);  // untouched host table
}

// Each colour takes 512 words, or 2048 bytes. Entries 5 and 7 give (5<<6) | (7<<22) = 0x01C00140,
// stored low byte first as 40 01 C0 01 at the start of each colour.
TEST(ColorCorrection, TableWordsAreLittleEndianPairs) {
    CC cc;
    std::vector<double> table(1024, 0.0);
    table[0] = 5;
    table[1] = 7;
    table[1022] = 1023;
    table[1023] = 1;
    cc.SetTables(table.data(), table.data(), table.data());
    std::vector<uint32_t> buffer(1536, 0xDEADBEEF);
    cc.TransferTablesToBuffer(buffer.data());
    const std::vector<uint8_t> bytes = Bytes(buffer.data(), buffer.size());
    for (int c = 0; c < 3; ++c) {
        const uint8_t* first = &bytes[c * 2048];
        EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{0x40, 0x01, 0xC0, 0x01}))
            << c;
        const uint8_t* last = &bytes[c * 2048 + 511 * 4];
        // 0x0040FFC0: 1023 in bits 6-15, 1 in bits 22-31.
        EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{0xC0, 0xFF, 0x40, 0x00}))
            << c;
    }
}

// An opened corrector starts on host bank 1. What SetTablesToHardware puts there must match, byte
// for byte, what a board-less corrector packs from the same arrays.
TEST(ColorCorrection, TablesGoToAndComeBackFromTheHostBank) {
    CorrectorOn on;
    ASSERT_TRUE(on.cc.BoardOpened());
    EXPECT_EQ(on.HostBank(), 1u);
    ASSERT_NE(on.cc.GetHWTableBaseAddress(CC::kBlue), nullptr);

    const std::vector<double> red = Ramp(0, 1), green = Ramp(1023, -1), blue = Ramp(100, 0.5);
    on.cc.SetTablesToHardware(red.data(), green.data(), blue.data());
    CC host;
    host.SetTables(red.data(), green.data(), blue.data());
    std::vector<uint32_t> expected(1536);
    host.TransferTablesToBuffer(expected.data());
    const auto bank = on.sim().LutBank(1);
    EXPECT_EQ(Bytes(bank.data(), bank.size()), Bytes(expected.data(), expected.size()));

    std::vector<double> r(1024), g(1024), b(1024);
    on.cc.GetTablesFromHardware(r.data(), g.data(), b.data());
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(r[i], i);
        ASSERT_EQ(g[i], 1023 - i);
        ASSERT_EQ(b[i], std::floor(100 + 0.5 * i + 0.5));
    }

    // The host tables take the other way; the other banks stay as they were.
    on.cc.SetColorCorrectionValues(CC::kAllColors, 1.0, 1.0, 0.0);
    on.cc.BuildTables();
    // With host bank 0, the built tables go there, so green entry 1 reads 1 from bank 0 while bank
    // 1 keeps the ramps. Null pointers skip red and blue on the read.
    on.cc.SetColorCorrectionHostAccessBank(static_cast<MAVKColorCorrectionHostAccessBank>(0));
    EXPECT_TRUE(on.cc.TransferTablesToHardware());
    on.cc.GetTablesFromHardware(nullptr, g.data(), nullptr);
    EXPECT_EQ(g[1], 1);
    EXPECT_EQ(on.sim().LutBank(1), bank);
}

TEST(ColorCorrection, PingPongPutsTheWrittenBankOnTheOutput) {
    struct Case {
        uint32_t hostBefore;
        int channel;
        uint32_t outputBank;
        uint32_t hostAfter;
    };
    // Each case holds the host bank before, the channel, the expected output bank and the host
    // bank after. The output bank is first set to the other value so that a change shows. Traced
    // from the cases, the output takes the host bank's low bit and that bit then flips: host 2
    // puts bank 0 on the output and leaves 3.
    const Case cases[] = {{0, 1, 0, 1}, {1, 1, 1, 0}, {2, 2, 0, 3}, {3, 2, 1, 2}};
    for (const auto& c : cases) {
        CorrectorOn on;
        on.cc.SetColorCorrectionHostAccessBank(static_cast<MAVKColorCorrectionHostAccessBank>(c.hostBefore));
        on.cc.SetColorCorrectionOutputBank(c.channel == 1 ? MAVK_CHANNEL1 : MAVK_CHANNEL2, 1 - c.outputBank);
        EXPECT_TRUE(on.cc.PingPongColorCorrectionTable()) << c.hostBefore;
        EXPECT_EQ(on.OutputBank(c.channel), c.outputBank) << c.hostBefore;
        EXPECT_EQ(on.HostBank(), c.hostAfter) << c.hostBefore;
    }
}

TEST(ColorCorrection, EnableSetsTheChannelMode) {
    CorrectorOn on;
    EXPECT_TRUE(on.cc.SetColorCorrectionEnable(true));
    // Bits 17-18 of register 68 read 1 when enabled and 0 when disabled.
    EXPECT_EQ((on.sim().Reg(68) >> 17) & 3, 1u);
    EXPECT_TRUE(on.cc.SetColorCorrectionEnable(false));
    EXPECT_EQ((on.sim().Reg(68) >> 17) & 3, 0u);
}

TEST(ColorCorrection, WithoutABoardOnlyTheHostTablesWork) {
    // On an empty bus the type-8 open fails. Hardware calls then answer false or do nothing, so
    // out[0] keeps its -1.0 fill, while the host tables still round-trip.
    cardsim::ScopedSimCards none{};
    CC cc(0, false, 8);
    ASSERT_FALSE(cc.BoardOpened());
    EXPECT_FALSE(cc.SetupColorCorrectionPointers());
    EXPECT_FALSE(cc.TransferTablesToHardware());
    EXPECT_FALSE(cc.PingPongColorCorrectionTable());
    EXPECT_FALSE(cc.SetColorCorrectionEnable(true));
    EXPECT_EQ(cc.GetHWTableBaseAddress(CC::kGreen), nullptr);
    std::vector<double> table(1024, 3.0), out(1024, -1.0);
    cc.SetTablesToHardware(table.data(), table.data(), table.data());
    cc.GetTablesFromHardware(out.data(), nullptr, nullptr);
    EXPECT_EQ(out[0], -1.0);
    cc.SetTables(table.data(), nullptr, nullptr);
    cc.GetTables(out.data(), nullptr, nullptr);
    EXPECT_EQ(out[0], 3.0);
}

namespace {

// A corrector whose register window can no longer be mapped.
class UnmappableCorrector : public CC {
public:
    using CC::CC;
    // Once the register window is unmapped, it cannot be mapped again.
    bool MapRegisters() override { return false; }
};

}  // namespace

TEST(ColorCorrection, AWindowThatCannotBeMappedLeavesNoTables) {
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2)};
    UnmappableCorrector cc(0, false, static_cast<uint16_t>(sims[0].Config().boardType));
    ASSERT_TRUE(cc.BoardOpened());
    cc.UnmapRegisters();
    // Without the window, the table pointers stay null and transfers answer false.
    EXPECT_FALSE(cc.SetupColorCorrectionPointers());
    EXPECT_EQ(cc.GetHWTableBaseAddress(CC::kRed), nullptr);
    EXPECT_FALSE(cc.TransferTablesToHardware());
    std::vector<double> table(1024, 3.0);
    cc.SetTablesToHardware(table.data(), table.data(), table.data());  // nothing to write into
}

TEST(ColorCorrection, SetBoardFindsTheTablesAgain) {
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2)};
    // first keeps board 0 open, because SetBoard only joins a board that is already open; a failed
    // SetBoard to the missing number 5 drops the tables again.
    CC first(0, false, static_cast<uint16_t>(sims[0].Config().boardType));
    CC cc;
    EXPECT_EQ(cc.GetHWTableBaseAddress(CC::kRed), nullptr);
    EXPECT_TRUE(cc.SetBoard(0));
    EXPECT_NE(cc.GetHWTableBaseAddress(CC::kRed), nullptr);
    EXPECT_FALSE(cc.SetBoard(5));
    EXPECT_EQ(cc.GetHWTableBaseAddress(CC::kRed), nullptr);
}
