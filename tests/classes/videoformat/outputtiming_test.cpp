// The output timing offsets: each board family's nominal positions and
// limits, the offset sense, the two-write move of one pixel, and offsets
// kept across a format change.
#include "formatcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

namespace {

// The low 16 bits hold the horizontal position and the high 16 bits the vertical, as H and V below
// split them.
constexpr uint32_t kTimingRegister = 14;
// Read only while a one-pixel horizontal move waits for a line to pass.
constexpr uint32_t kLineCountRegister = 18;

uint32_t H(const cardsim::SimCard& sim) { return sim.Reg(kTimingRegister) & 0xFFFF; }
uint32_t V(const cardsim::SimCard& sim) { return sim.Reg(kTimingRegister) >> 16; }

// Each row sets one horizontal offset on a fresh card; in the TARN2 525 rows, offsets of 5000 and
// -5000 land at 6144 and 2048, 2048 either side of 4096, so large offsets are clamped.
TEST(OutputTiming, HorizontalPositionByBoardFamily) {
    struct Case {
        MAVKBoardID board;
        MAVKVideoFormat format;
        int offset;
        uint32_t h;
    };
    constexpr Case cases[] = {
        // TARN2 and TARN 3 add the offset; the other boards subtract it.
        {BOARD_ID_TARN2, MAVK_FORMAT_1080i_5994, 10, 4106},
        {BOARD_ID_TARN2, MAVK_FORMAT_525_5994, 5000, 6144},
        {BOARD_ID_TARN2, MAVK_FORMAT_525_5994, -5000, 2048},
        {BOARD_ID_VORN2, MAVK_FORMAT_720p_5994, -10, 4086},
        {BOARD_ID_TARNX, MAVK_FORMAT_720p_5994, -10, 4106},
        // Opened as THD or TSD, or a Lark: the HD table.
        {BOARD_ID_VORN_HD, MAVK_FORMAT_1080i_5000, 10, 1894},
        {BOARD_ID_VORN_HD, MAVK_FORMAT_720p_5000, 0, 1263},
        {BOARD_ID_VORN_SD, MAVK_FORMAT_625_5000, -300, 1727},
        {BOARD_ID_VORNLARK, MAVK_FORMAT_525_5994, 40, 1400},
        {BOARD_ID_VORNLARK2, MAVK_FORMAT_2K_2398, 0, 2204},
        // The Nox has a table of its own, the Mira fixed SD values.
        {BOARD_ID_TARNNOX, MAVK_FORMAT_1080i_5000, 10, 1965},
        {BOARD_ID_TARNNOX, MAVK_FORMAT_720p_5994, 5, 1378},
        {BOARD_ID_TARNMIRA, MAVK_FORMAT_625_5000, 0, 1592},
        {BOARD_ID_TARNMIRA, MAVK_FORMAT_525_5994, 0, 1600},
        {BOARD_ID_TARNMIRA, MAVK_FORMAT_1080i_5000, 0, 1600},
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.board);
        cardsim::SimCard& sim = open.sim();
        RunFormat(sim, c.format);
        // The old H of 100 must be overwritten, and 0xABCD in the upper half shows whether the
        // write disturbed V.
        sim.PokeReg(kTimingRegister, 0xABCD0000 | 100);
        ASSERT_TRUE(open.card.SetVideoHOffset(c.offset)) << std::hex << c.board;
        EXPECT_EQ(H(sim), c.h) << std::hex << c.board << std::dec << " format " << c.format;
        EXPECT_EQ(V(sim), 0xABCDu) << "V stays";
    }

    // 525 at 23.98 has no row of its own in the HD table: its limits are all 0.
    OpenCard<> open(BOARD_ID_VORN_HD);
    // Both fields start at nonzero values, so the 0 read afterwards shows that SetVideoFormat
    // wrote 0 to both.
    open.sim().PokeReg(kTimingRegister, 0x04000400);
    ASSERT_TRUE(open.card.SetVideoFormat(MAVK_FORMAT_525_2398));
    EXPECT_EQ(open.sim().Reg(kTimingRegister), 0u);
}

// Offsets beyond a limit are clamped, and Get reads back the clamped value: a VORN_HD running
// 1080i accepts -1 but turns -2 and INT_MIN into -1, while a TARN2 clamps to ±1024 around its V of
// 2048.
TEST(OutputTiming, OffsetsReadBackAndLimitsHold) {
    struct Case {
        MAVKBoardID board;
        MAVKVideoFormat format;
        int offset;
        int readBack;
        uint32_t v;
    };
    constexpr Case cases[] = {
        {BOARD_ID_TARN2, MAVK_FORMAT_1080i_5994, 7, 7, 2055},
        {BOARD_ID_VORN_HD, MAVK_FORMAT_1080i_5994, 3, 3, 1120},
        {BOARD_ID_VORN_HD, MAVK_FORMAT_1080i_5994, -1, -1, 1124},
        {BOARD_ID_VORN_HD, MAVK_FORMAT_1080i_5994, -2, -1, 1124},
        {BOARD_ID_TARNNOX, MAVK_FORMAT_625_5000, 20, 20, 293},
        // Offsets from a preference may be anything.
        {BOARD_ID_TARN2, MAVK_FORMAT_1080i_5994, INT_MAX, 1024, 3072},
        {BOARD_ID_TARN2, MAVK_FORMAT_1080i_5994, INT_MIN, -1024, 1024},
        {BOARD_ID_VORN_HD, MAVK_FORMAT_1080i_5994, INT_MIN, -1, 1124},
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.board);
        cardsim::SimCard& sim = open.sim();
        RunFormat(sim, c.format);
        // H starts at 1234 so the V write can be checked for leaving it alone.
        sim.PokeReg(kTimingRegister, 1234);
        ASSERT_TRUE(open.card.SetVideoVOffset(c.offset)) << c.offset;
        EXPECT_EQ(V(sim), c.v) << std::hex << c.board << std::dec << " offset " << c.offset;
        EXPECT_EQ(H(sim), 1234u) << "H stays";
        int offset = 0;
        ASSERT_TRUE(open.card.GetVideoVOffset(&offset));
        EXPECT_EQ(offset, c.readBack) << std::hex << c.board << std::dec << " offset " << c.offset;

        // The same offset is then applied horizontally; the first three values GetNominalMinMaxHV
        // returns must contain the new H, and the rest are discarded.
        ASSERT_TRUE(open.card.SetVideoHOffset(c.offset));
        ASSERT_TRUE(open.card.GetVideoHOffset(&offset));
        int nominal = 0, minimum = 0, maximum = 0, unused = 0;
        ASSERT_TRUE(open.card.GetNominalMinMaxHV(&nominal, &minimum, &maximum, &unused, &unused, &unused));
        EXPECT_GE(static_cast<int>(H(sim)), minimum);
        EXPECT_LE(static_cast<int>(H(sim)), maximum);
        EXPECT_EQ(V(sim), c.v) << "V stays";
    }
}

// Register 0 carries a standard code of 7, so no timing table row applies: every call fails, the
// output stays at 55 and the register is untouched.
TEST(OutputTiming, WithoutARunningFormatNothingChanges) {
    OpenCard<> open(BOARD_ID_VORN_HD);
    open.sim().PokeReg(0, 7u << 7);
    open.sim().PokeReg(kTimingRegister, 0x00100020);
    int offset = 55;
    EXPECT_FALSE(open.card.SetVideoHOffset(1));
    EXPECT_FALSE(open.card.SetVideoVOffset(1));
    EXPECT_FALSE(open.card.GetVideoHOffset(&offset));
    EXPECT_FALSE(open.card.GetVideoVOffset(&offset));
    EXPECT_EQ(offset, 55);
    EXPECT_EQ(open.sim().Reg(kTimingRegister), 0x00100020u);
}

// VORN_HD running 1080i: H = 1904 - offset.
struct OneStep {
    // The H in the register before the move.
    int fromH;
    int toH;
    // Every H value written in order; empty means no write at all.
    std::vector<uint32_t> writtenH;
};

// A one-pixel move first overshoots two pixels past the target (1900 to 1901 writes 1903, then
// 1901), and any larger move is a single write; for a target of 0, 0 - 2 is kept as 0xFFFE, so V
// is never touched.
TEST(OutputTiming, AOnePixelMoveIsTwoWritesALineApart) {
    const OneStep cases[] = {
        {1900, 1901, {1903, 1901}},
        {1900, 1899, {1897, 1899}},
        {1900, 1910, {1910}},
        {1900, 1898, {1898}},
        {1900, 1900, {}},
        {1, 0, {0xFFFE, 0}},  // the move stays inside the 16-bit field
    };
    for (const auto& c : cases) {
        OpenCard<> open(BOARD_ID_VORN_HD);
        cardsim::SimCard& sim = open.sim();
        RunFormat(sim, MAVK_FORMAT_1080i_5000);
        sim.PokeReg(kTimingRegister, 0x01230000u | static_cast<uint32_t>(c.fromH));
        // The counter moves on and comes back to the first line read.
        sim.SetLineCounterSequence({100, 101, 102, 100, 103});
        sim.ClearCalls();
        ASSERT_TRUE(open.card.SetVideoHOffset(1904 - c.toH));
        std::vector<uint32_t> written;
        // The all-ones mask selects whole-word writes to register 14, and each must keep V at
        // 0x123.
        for (const uint32_t word : sim.FieldWrites(kTimingRegister, 0xFFFFFFFF)) {
            EXPECT_EQ(word >> 16, 0x123u);
            written.push_back(word & 0xFFFF);
        }
        EXPECT_EQ(written, c.writtenH) << c.fromH << " to " << c.toH;
        EXPECT_EQ(ReadsOf(sim, kLineCountRegister), c.writtenH.size() == 2 ? 4u : 0u)
            << c.fromH << " to " << c.toH;
    }
}

// The counter never returns to the first line it showed, yet the move must finish within five
// seconds and still write the final H.
TEST(OutputTiming, AStuckLineCounterEndsTheWait) {
    OpenCard<> open(BOARD_ID_VORN_HD);
    cardsim::SimCard& sim = open.sim();
    RunFormat(sim, MAVK_FORMAT_1080i_5000);
    sim.PokeReg(kTimingRegister, 1900);
    sim.SetLineCounterSequence({100, 101});  // never shows line 100 again
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(open.card.SetVideoHOffset(1904 - 1901));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(H(sim), 1901u);
}

// Offsets set under one format are applied again at the new format's nominal position: for the
// VORN_HD, 720p59.94 gives H 1263 - 10 and V 745 - 2.
TEST(OutputTiming, OffsetsAreKeptAcrossAFormatChange) {
    struct Case {
        MAVKBoardID board;
        MAVKVideoFormat from;
        MAVKVideoFormat to;
        uint32_t h;
        uint32_t v;
    };
    constexpr Case cases[] = {
        {BOARD_ID_VORN_HD, MAVK_FORMAT_1080i_5000, MAVK_FORMAT_720p_5994, 1263 - 10, 745 - 2},
        {BOARD_ID_TARNNOX, MAVK_FORMAT_720p_5994, MAVK_FORMAT_1080i_5994, 1975 - 10, 1},
        {BOARD_ID_TARN2, MAVK_FORMAT_1080i_5994, MAVK_FORMAT_525_5994, 4096 + 10, 2048 + 2},
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.board);
        ASSERT_TRUE(open.card.SetVideoFormat(c.from));
        ASSERT_TRUE(open.card.SetVideoHOffset(10));
        ASSERT_TRUE(open.card.SetVideoVOffset(2));
        ASSERT_TRUE(open.card.SetVideoFormat(c.to));
        EXPECT_EQ(H(open.sim()), c.h) << std::hex << c.board;
        EXPECT_EQ(V(open.sim()), c.v) << std::hex << c.board;
        int offset = 0;
        ASSERT_TRUE(open.card.GetVideoHOffset(&offset));
        // The stored offset reads back unchanged even though the register's H is now different.
        EXPECT_EQ(offset, 10);
    }
}

}  // namespace

namespace {

// Every simulated card powers up at its format's nominal timing, as the card
// does, so the user's offsets read 0 before anything is written.
TEST(OutputTiming, AFreshCardReadsOffsetsOfZero) {
    // Both outputs start at -1, so a Get that reports success without writing anything fails the
    // checks.
    for (const MAVKBoardID id : MAVKSimBoardIDs()) {
        OpenCard<> open(id);
        int h = -1, v = -1;
        ASSERT_TRUE(open.card.GetVideoHOffset(&h)) << std::hex << id;
        ASSERT_TRUE(open.card.GetVideoVOffset(&v)) << std::hex << id;
        EXPECT_EQ(h, 0) << std::hex << id;
        EXPECT_EQ(v, 0) << std::hex << id;
    }
}

}  // namespace
