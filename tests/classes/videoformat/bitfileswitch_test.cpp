// The bitfile switch decision of each board family, the driver's flag that
// forbids switching, the switch itself, and the format size classes.
#include "formatcard.h"

#include <gtest/gtest.h>

namespace {

constexpr MAVKVideoFormat k1080i50 = MAVK_FORMAT_1080i_5000;
constexpr MAVKVideoFormat k1080i5994 = MAVK_FORMAT_1080i_5994;
constexpr MAVKVideoFormat k720p5994 = MAVK_FORMAT_720p_5994;
constexpr MAVKVideoFormat k720p60 = MAVK_FORMAT_720p_6000;
constexpr MAVKVideoFormat k525 = MAVK_FORMAT_525_5994;
constexpr MAVKVideoFormat k625 = MAVK_FORMAT_625_5000;
constexpr MAVKVideoFormat k2K = MAVK_FORMAT_2K_1498;
constexpr MAVKVideoFormat kNone = MAVK_FORMAT_UNKNOWN;

// The card's state a decision reads, and what it should answer.
struct Decision {
    // Passed both to OpenCard and to BitfileSwitchNeeded, so the table row alone chooses the
    // family whose decision is tested.
    MAVKBoardID board;
    // Written into register 0 by RunFormat; the "the running format as primary" row shows that a
    // TARN2 asked for no format decides from this format instead.
    MAVKVideoFormat running;
    // Passed to BitfileSwitchNeeded and CheckBitfile; kNone is the "no format asked" case.
    MAVKVideoFormat asked;
    uint32_t current;  // the bitfile type loaded now
    // Prepare writes it into virtual register 10011; only the TARN2 and VORN2 rows set it.
    MAVKVideoFormat secondary = kNone;
    // Goes into bit 0 of register 1; the TARN2 rows with mode 1 take the secondary format from an
    // input's detected signal.
    uint32_t mode = 0;  // channel 1
    // Shifted into register 1 from bit 1 up; only the Nox quarter-size row sets it, and that
    // changes its answer from 6 to 13.
    uint32_t frameBufferFormat = 0;
    // Prepare writes it into virtual register 10010; in the TARN2 rows, 1 makes input 2 the one
    // that counts.
    uint32_t inputSelect = 0;
    MAVKVideoFormat input1 = kNone;
    MAVKVideoFormat input2 = kNone;
    // 0 means no switch; any other value is the bitfile type the decision should name.
    uint32_t expected = 0;
    // Printed with the board in hex when a check fails.
    const char* what = "";
};

// Both input formats are written on every call, kNone included, so a row that leaves them out
// shows no signal on either input.
void Prepare(cardsim::SimCard& sim, const Decision& d) {
    RunFormat(sim, d.running);
    SetRunningBitfile(sim, d.current);
    // Channel 1's mode lands in bit 0 and the frame-buffer format from bit 1 up, so one poke sets
    // both fields.
    sim.PokeReg(1, d.mode | d.frameBufferFormat << 1);
    sim.PokeVReg(10010, d.inputSelect);
    sim.PokeVReg(10011, d.secondary);
    sim.SetInputFormat(1, d.input1);
    sim.SetInputFormat(2, d.input2);
}

// Rows are grouped by family, and later tests pick rows 0, 7, 11 and 19 by position, so inserting
// or moving a row changes what those tests check.
const Decision kDecisions[] = {
    {.board = BOARD_ID_VORNLARK, .running = k525, .asked = k1080i50, .current = 1, .expected = 2,
     .what = "SD to HD"},
    {.board = BOARD_ID_VORNLARK, .running = k525, .asked = k1080i50, .current = 2, .expected = 0,
     .what = "the HD bitfile runs already"},
    {.board = BOARD_ID_VORNLARK, .running = k1080i50, .asked = k625, .current = 2, .expected = 1,
     .what = "HD to SD"},
    {.board = BOARD_ID_VORNLARK, .running = k1080i50, .asked = k720p5994, .current = 1, .expected = 0,
     .what = "HD to HD"},
    {.board = BOARD_ID_VORNLARK, .running = k525, .asked = kNone, .current = 1, .expected = 0,
     .what = "no format asked"},
    {.board = BOARD_ID_VORNLARK2, .running = k525, .asked = k720p5994, .current = 15, .expected = 16,
     .what = "SD to HD"},
    {.board = BOARD_ID_VORNLARK2, .running = k720p60, .asked = k625, .current = 16, .expected = 15,
     .what = "HD to SD"},
    {.board = BOARD_ID_TARNNOX, .running = k525, .asked = k1080i50, .current = 5,
     .frameBufferFormat = MAVK_FBF_8BIT_QREZ, .expected = 13, .what = "to HD at quarter size"},
    {.board = BOARD_ID_TARNNOX, .running = k525, .asked = k1080i50, .current = 5, .expected = 6,
     .what = "to HD"},
    {.board = BOARD_ID_TARNNOX, .running = k1080i5994, .asked = k525, .current = 6, .expected = 5,
     .what = "to SD"},
    {.board = BOARD_ID_TARNNOX, .running = k2K, .asked = k525, .current = 6, .expected = 0,
     .what = "from neither SD nor HD"},
    {.board = BOARD_ID_TARN2, .running = k1080i5994, .asked = k1080i50, .current = 4,
     .secondary = k525, .expected = 3, .what = "1080 over 525: down"},
    {.board = BOARD_ID_TARN2, .running = k1080i5994, .asked = k1080i50, .current = 3,
     .secondary = k525, .expected = 0, .what = "down runs already"},
    {.board = BOARD_ID_TARN2, .running = k1080i5994, .asked = k1080i50, .current = 3,
     .secondary = k525, .mode = 1, .input1 = k525, .expected = 4,
     .what = "capturing the secondary from input 1: up"},
    {.board = BOARD_ID_TARN2, .running = k1080i5994, .asked = k1080i50, .current = 3,
     .secondary = k525, .mode = 1, .inputSelect = 1, .input2 = k525, .expected = 4,
     .what = "capturing the secondary from input 2: up"},
    {.board = BOARD_ID_TARN2, .running = k1080i5994, .asked = k1080i50, .current = 4,
     .secondary = k525, .mode = 1, .input2 = k525, .expected = 3,
     .what = "the secondary on the input not selected"},
    {.board = BOARD_ID_TARN2, .running = k525, .asked = k1080i50, .current = 4,
     .secondary = k1080i50, .expected = 0, .what = "primary and secondary equal"},
    {.board = BOARD_ID_TARN2, .running = k525, .asked = kNone, .current = 3,
     .secondary = k1080i50, .expected = 4, .what = "the running format as primary"},
    {.board = BOARD_ID_VORN2, .running = k525, .asked = k1080i50, .current = 9,
     .secondary = k1080i5994, .expected = 0, .what = "both 1080"},
    {.board = BOARD_ID_VORN2, .running = k525, .asked = k1080i50, .current = 9,
     .secondary = MAVK_FORMAT_720p_6000, .expected = 11, .what = "1080 over 720"},
    {.board = BOARD_ID_VORN2, .running = k525, .asked = k720p60, .current = 9,
     .secondary = k1080i50, .expected = 12, .what = "720 over 1080"},
    {.board = BOARD_ID_VORN2, .running = k525, .asked = k1080i50, .current = 10,
     .secondary = k525, .expected = 9, .what = "1080 over 525"},
    {.board = BOARD_ID_VORN2, .running = k525, .asked = k625, .current = 9,
     .secondary = k1080i50, .expected = 10, .what = "625 over 1080"},
    {.board = BOARD_ID_VORN2, .running = k525, .asked = k2K, .current = 10,
     .secondary = k1080i50, .expected = 9, .what = "2K over 1080 is not HD to HD"},
    {.board = BOARD_ID_VORN_HD, .running = k525, .asked = k1080i50, .current = 1,
     .secondary = k525, .expected = 0, .what = "a board without stored bitfiles"},
};

// Each row gets a freshly opened card, so no state from an earlier row can leak into a later
// decision.
TEST(BitfileSwitch, DecisionOfEachFamily) {
    for (const Decision& d : kDecisions) {
        OpenCard<> open(d.board);
        Prepare(open.sim(), d);
        EXPECT_EQ(open.card.BitfileSwitchNeeded(d.board, d.asked), d.expected)
            << std::hex << d.board << ": " << d.what;
    }
}

// The flag is bit 30 of virtual register 10022; with it set, every row that would switch must
// answer 0, and CheckBitfile must neither report nor perform a load.
TEST(BitfileSwitch, TheDriversFlagForbidsEverySwitch) {
    for (const Decision& d : kDecisions) {
        // A row that answers 0 anyway could not show whether the flag had any effect.
        if (d.expected == 0) continue;
        OpenCard<> open(d.board);
        Prepare(open.sim(), d);
        open.sim().PokeVReg(10022, 0x40000000);
        EXPECT_EQ(open.card.BitfileSwitchNeeded(d.board, d.asked), 0u)
            << std::hex << d.board << ": " << d.what;
        EXPECT_FALSE(open.card.CheckBitfile(d.asked)) << std::hex << d.board << ": " << d.what;
        // The loaded type stays at the row's current value, which shows CheckBitfile did not
        // program anything.
        EXPECT_EQ(RunningBitfile(open.sim()), d.current);
        // 0xBFFFFFFF sets every bit except 30, so the original answer must come back.
        open.sim().PokeVReg(10022, 0xBFFFFFFF);
        EXPECT_EQ(open.card.BitfileSwitchNeeded(d.board, d.asked), d.expected) << "only bit 30 counts";
    }
}

// Register 0 holds a standard code of 7, and the loaded type is 0, so any nonzero answer would
// name a load.
TEST(BitfileSwitch, AnUnreadableRunningFormatNeverReloads) {
    for (const MAVKBoardID board : {BOARD_ID_TARN2, BOARD_ID_VORN2, BOARD_ID_VORNLARK, BOARD_ID_TARNNOX}) {
        OpenCard<> open(board);
        open.sim().PokeReg(0, 7u << 7);  // no standard the library knows
        open.sim().PokeVReg(10011, k525);
        SetRunningBitfile(open.sim(), 0);
        // With no format asked and no readable running format, no family has anything to decide
        // from.
        EXPECT_EQ(open.card.BitfileSwitchNeeded(board, kNone), 0u) << std::hex << board;
        // TARN2 and VORN2 still compare the asked 1080 with the 525 secondary and give their
        // 1080-over-525 types, 3 and 9 as in the table, while the Lark and the Nox answer 0.
        EXPECT_EQ(open.card.BitfileSwitchNeeded(board, k1080i50), board == BOARD_ID_TARN2 ? 3u
                                                                  : board == BOARD_ID_VORN2 ? 9u
                                                                                            : 0u)
            << std::hex << board;
    }
}

// Every simulated board outside the five families that keep several bitfiles is expected to keep
// only one.
TEST(BitfileSwitch, BoardsWithOneBitfileNeitherAskNorRead) {
    for (const MAVKBoardID board : MAVKSimBoardIDs()) {
        if (board == BOARD_ID_TARN2 || board == BOARD_ID_VORN2 || board == BOARD_ID_VORNLARK ||
            board == BOARD_ID_VORNLARK2 || board == BOARD_ID_TARNNOX) {
            continue;
        }
        OpenCard<> open(board);
        RunFormat(open.sim(), k525);
        // This drops the calls made while opening, so the checks below see only what CheckBitfile
        // sent.
        open.sim().ClearCalls();
        EXPECT_FALSE(open.card.CheckBitfile(k1080i50)) << std::hex << board;
        EXPECT_TRUE(CallsOf(open.sim(), kSelectorGetBitfileInformation).empty()) << std::hex << board;
        EXPECT_TRUE(CallsOf(open.sim(), kSelectorProgramXilinx).empty()) << std::hex << board;
    }
}

// In row 11 a TARN2 runs type 4 and needs 3: the first check loads type 3 and answers true, and a
// second check finds nothing left to do.
TEST(BitfileSwitch, CheckLoadsTheStoredBitfile) {
    OpenCard<> open(BOARD_ID_TARN2);
    Prepare(open.sim(), kDecisions[11]);
    // This guards against the table being reordered under this test.
    ASSERT_EQ(kDecisions[11].expected, 3u);
    EXPECT_TRUE(open.card.CheckBitfile(kDecisions[11].asked));
    EXPECT_EQ(RunningBitfile(open.sim()), 3u);
    EXPECT_FALSE(open.card.CheckBitfile(kDecisions[11].asked)) << "loaded now";
}

// CheckBitfile reports that a switch was needed even when the simulated driver has no such
// bitfile, and the loaded type then stays where it was.
TEST(BitfileSwitch, CheckAnswersTrueEvenWhenTheDriverKeepsNoSuchBitfile) {
    struct Case {
        const Decision& decision;
        // The type expected afterwards, equal to the row's current type because no load could
        // happen.
        uint32_t after;
    };
    // In row 7 the Nox wants type 13 but keeps 5; in row 0 the Lark wants 2 but keeps 1.
    const Case cases[] = {
        {kDecisions[7], 5},  // the Nox keeps no quarter-size HD bitfile
        {kDecisions[0], 1},  // the Lark keeps none at all
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.decision.board);
        Prepare(open.sim(), c.decision);
        EXPECT_TRUE(open.card.CheckBitfile(c.decision.asked)) << c.decision.what;
        EXPECT_EQ(RunningBitfile(open.sim()), c.after) << c.decision.what;
    }
}

// In row 19 a VORN2 asked for 1080 over a 720 secondary needs type 11, and SetVideoFormat must
// perform that load itself.
TEST(BitfileSwitch, AFormatChangeLoadsTheBitfileFirst) {
    OpenCard<> open(BOARD_ID_VORN2);
    Prepare(open.sim(), kDecisions[19]);  // 1080 over a 720 secondary
    open.sim().ClearCalls();
    ASSERT_TRUE(open.card.SetVideoFormat(k1080i50));
    EXPECT_EQ(RunningBitfile(open.sim()), 11u);
    // The switch comes before the first write of the format's fields.
    const auto calls = open.sim().Calls();
    // Both indices start at calls.size() to mean "not seen", so a missing programming call makes
    // the comparison below fail.
    size_t program = calls.size(), firstFormatWrite = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        // Only the first programming call is recorded.
        if (calls[i].selector == kSelectorProgramXilinx && program == calls.size()) program = i;
        // in[0] is the register number; register 0 is where FormatWord puts the format's fields.
        if (calls[i].selector == kSelectorWriteRegister && calls[i].in[0] == 0 &&
            firstFormatWrite == calls.size()) {
            firstFormatWrite = i;
        }
    }
    EXPECT_LT(program, firstFormatWrite);
}

// Raw values are used so the cases can probe the edges of each size class, such as 21 (720) next
// to 22 (0), and 35 (525) next to 36 (0), as well as values past the last class.
TEST(FormatSize, LinesOfEachClass) {
    struct Case {
        uint32_t format;
        int size;
    };
    constexpr Case cases[] = {
        {0, 0},     {1, 1080},  {3, 1080},  {4, 720},    {5, 720},    {6, 1080},   {13, 1080},
        {16, 1080}, {17, 720},  {18, 1080}, {20, 1080},  {21, 720},   {22, 0},     {31, 0},
        {32, 525},  {33, 625},  {34, 525},  {35, 525},   {36, 0},     {63, 0},     {64, 1556},
        {67, 1556}, {68, 0},    {0xFFFFFFFF, 0},
    };
    CMAVKCard card;  // the decision needs no board
    for (const auto& c : cases) {
        EXPECT_EQ(card.FormatSize(static_cast<MAVKVideoFormat>(c.format)), c.size) << c.format;
    }
    // FormatCompare answers by size class alone: two 525 rates give 0, 1080 against 525 gives 1,
    // and 525 against 2K gives -1.
    EXPECT_EQ(card.FormatCompare(MAVK_FORMAT_525_2398, k525), 0);
    EXPECT_EQ(card.FormatCompare(k1080i50, k525), 1);
    EXPECT_EQ(card.FormatCompare(k525, k2K), -1);
}

// A derived class changes the policy through the size classes alone.
class AllFormatsAlike : public CMAVKCard {
public:
    // Every format lands in the same class, whatever its lines.
    int FormatSize(MAVKVideoFormat) override { return 1; }
};

TEST(FormatSize, CompareGoesThroughTheVirtualSize) {
    AllFormatsAlike card;
    // A 1080 and a 525 compare equal only if FormatCompare calls the overridden FormatSize.
    EXPECT_EQ(card.FormatCompare(k1080i50, k525), 0);
}

// A freshly opened TARN2 reports itself programmed; once reads of register 17 are made to fail,
// the answer becomes false instead of a stale true.
TEST(IsXilinxProgrammed, DoneBitOrAFailedRead) {
    OpenCard<> open(BOARD_ID_TARN2);
    EXPECT_TRUE(open.card.IsXilinxProgrammed());
    open.sim().FailRegisterRead(17, 1);
    EXPECT_FALSE(open.card.IsXilinxProgrammed());
}

}  // namespace
