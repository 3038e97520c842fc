/*
 * Checks CMAVKCard's register layer against simulated cards: the register name table, how channel
 * and select arguments pick a register, how fields are masked, read and failed, what happens
 * without a connection, and how board number, type, ID, subtype and count are resolved. Most tests
 * open a card through OpenCard and inspect words with PokeReg and Reg. The identity and count
 * tests build ScopedSimCards directly so that several boards, or none, are present.
 */
#include "opencard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// _mavkRegStrings is indexed by register number. Gaps such as 16, 19, 51, 63 and 127 carry
// RegReserved names, and 136 and 140 are named after their crosspoints.
TEST(RegisterNames, NamedByNumberWithTheReservedRunsFilledIn) {
    struct Case {
        uint32_t reg;
        const char* name;
    };
    constexpr Case cases[] = {
        {0, "RegGlobalControl"},        {5, "RegCh2Control"},
        {13, "RegFlatMattleValue"},     {16, "RegReserved2"},
        {19, "RegReserved3"},           {20, "RegVidIntControl"},
        {31, "RegRP188InOut1Bits32_63"}, {32, "RegDMA1HostAddr"},
        {47, "RegDMA4NextDesc"},        {50, "RegBoardID"},
        {51, "RegReserved51"},          {63, "RegReserved63"},
        {67, "RegReserved67"},          {69, "RegCh2ColorCorrectioncontrol"},
        {72, "RegRS422Control"},        {73, "RegReserved73"},
        {127, "RegReserved127"},        {133, "RegReserved133"},
        {136, "Xpt1 COMP CONV CSC LUT"}, {140, "Xpt5 CSC2K CSC2 LUT2 FB2"},
        {141, "RegReserved141"},        {146, "RegT2CSCoefficients9"},
        {148, "RegT2CS2Coefficients3_4"}, {151, "RegT2CS2Coefficients9"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CMAVKCard::_mavkRegStrings[c.reg], c.name) << "register " << c.reg;
    }
    // Every card register an accessor reaches has a name of its own.
    for (const MAVKRegisterField& f : kMAVKRegisterMap) {
        for (const uint32_t reg : {f.reg, f.reg2}) {
            // Registers at or above kMAVKFirstVirtualRegister have no card register and so no name
            // to check.
            if (reg >= kMAVKFirstVirtualRegister) continue;
            ASSERT_LT(reg, kMAVKNamedRegisterCount) << f.name;
            EXPECT_EQ(std::string(CMAVKCard::_mavkRegStrings[reg]).find("RegReserved"), std::string::npos)
                << f.name << " reaches register " << reg;
        }
    }
}

// SetFrameBufferMode and SetDitherFor8BitInputs send channels 0 and 3 to channel 2's register 5.
// SetRP188Source sends channel 2 to register 64 and channels 0, 1 and 3 to register 29. Frame-sync
// select MAVK_T2_FRAMESYNC_1 uses register 132, while MAVK_T2_FRAMESYNC_2 and select 2 use 134.
TEST(ChannelRule, TheTwoExceptionsPickTheirOwnRegisters) {
    OpenCard<> open(BOARD_ID_TARN2);
    cardsim::SimCard& sim = open.sim();
    struct Case {
        const char* what;
        bool (*write)(CMAVKCard&);
        uint32_t reg;
        uint32_t word;  // the register afterwards, from 0
    };
    const Case cases[] = {
        {"SetFrameBufferMode channel 0", [](CMAVKCard& c) { return c.SetFrameBufferMode(static_cast<MAVKChannel>(0), MAVKFrameBufferMode{1}); }, 5, 0x1000},
        {"SetDitherFor8BitInputs channel 3", [](CMAVKCard& c) { return c.SetDitherFor8BitInputs(static_cast<MAVKChannel>(3), 1); }, 5, 0x10000},
        {"SetRP188Source channel 0", [](CMAVKCard& c) { return c.SetRP188Source(static_cast<MAVKChannel>(0), 0xAB); }, 29, 0xAB000000},
        {"SetRP188Source channel 1", [](CMAVKCard& c) { return c.SetRP188Source(MAVK_CHANNEL1, 0xAB); }, 29, 0xAB000000},
        {"SetRP188Source channel 3", [](CMAVKCard& c) { return c.SetRP188Source(static_cast<MAVKChannel>(3), 0xAB); }, 29, 0xAB000000},
        {"SetRP188Source channel 2", [](CMAVKCard& c) { return c.SetRP188Source(MAVK_CHANNEL2, 0xAB); }, 64, 0xAB000000},
        {"SetT2FrameSyncControlStandard select 0", [](CMAVKCard& c) { return c.SetT2FrameSyncControlStandard(MAVK_T2_FRAMESYNC_1, MAVK_STANDARD_625); }, 132, 0x300},
        {"SetT2FrameSyncControlStandard select 1", [](CMAVKCard& c) { return c.SetT2FrameSyncControlStandard(MAVK_T2_FRAMESYNC_2, MAVK_STANDARD_625); }, 134, 0x300},
        {"SetT2FrameSyncControlStandard select 2", [](CMAVKCard& c) { return c.SetT2FrameSyncControlStandard(static_cast<MAVKT2FrameSyncSelect>(2), MAVK_STANDARD_625); }, 134, 0x300},
        {"SetT2ColorSpaceMatrixSelect channel 1", [](CMAVKCard& c) { return c.SetT2ColorSpaceMatrixSelect(MAVK_T2_CSC_MATRIX_REC601, MAVK_CHANNEL1); }, 142, 0x40000000},
        {"SetT2ColorSpaceMatrixSelect channel 2", [](CMAVKCard& c) { return c.SetT2ColorSpaceMatrixSelect(MAVK_T2_CSC_MATRIX_REC601, MAVK_CHANNEL2); }, 147, 0x40000000},
    };
    constexpr uint32_t kTouched[] = {1, 5, 29, 64, 132, 134, 142, 147};
    // Every touched register is zeroed before each case, so a leftover word cannot pass a later
    // case, and only the expected register may end nonzero.
    for (const auto& c : cases) {
        for (const uint32_t reg : kTouched) sim.PokeReg(reg, 0);
        EXPECT_TRUE(c.write(open.card)) << c.what;
        for (const uint32_t reg : kTouched) {
            EXPECT_EQ(sim.Reg(reg), reg == c.reg ? c.word : 0u) << c.what << ", register " << reg;
        }
    }
}

// Register 5 bit 7 (0x80) is channel 2's disable and register 147 bit 28 is the sync-fail flag.
// Each getter tests only its own bit, so a word with every other bit set still reads false.
TEST(BoolGetters, StoreOneForASetFieldWhateverElseTheRegisterHolds) {
    OpenCard<> open(BOARD_ID_TARN2);
    open.sim().PokeReg(5, 0xFFFFFF7F);
    bool disabled = true;
    EXPECT_TRUE(open.card.GetChannel2Disable(&disabled));
    EXPECT_FALSE(disabled);
    open.sim().PokeReg(5, 0x00000080);
    EXPECT_TRUE(open.card.GetChannel2Disable(&disabled));
    EXPECT_TRUE(disabled);

    open.sim().PokeReg(147, 0xEFFFFFFF);
    bool syncFail = true;
    EXPECT_TRUE(open.card.GetT2ColorSpaceVideoKeySyncFail(&syncFail, MAVK_CHANNEL2));
    EXPECT_FALSE(syncFail);
    open.sim().PokeReg(147, 0x10000000);
    EXPECT_TRUE(open.card.GetT2ColorSpaceVideoKeySyncFail(&syncFail, MAVK_CHANNEL2));
    EXPECT_TRUE(syncFail);
}

// The standard is a three-bit field at bit 7. 0xF keeps only its low three bits, giving 7 << 7 =
// 0x380, and its fourth bit is dropped.
TEST(FieldAccess, BitsBeyondTheFieldAreLost) {
    OpenCard<> open(BOARD_ID_TARN2);
    open.sim().PokeReg(0, 0);
    EXPECT_TRUE(open.card.SetStandard(static_cast<MAVKStandard>(0xF)));
    EXPECT_EQ(open.sim().Reg(0), 0x380u);
}

// The failure is armed again before the second getter; both getters report false and leave the
// caller's preset value.
TEST(FieldAccess, AFailedReadAnswersFalseAndLeavesTheOutValue) {
    OpenCard<> open(BOARD_ID_TARN2);
    open.sim().FailRegisterRead(0, 1);
    MAVKStandard standard = MAVK_STANDARD_625;
    EXPECT_FALSE(open.card.GetStandard(&standard));
    EXPECT_EQ(standard, MAVK_STANDARD_625);
    open.sim().FailRegisterRead(0, 1);
    bool enabled = true;
    EXPECT_FALSE(open.card.GetDualLinkOutputEnable(&enabled));
    EXPECT_TRUE(enabled);
}

// A default-constructed card has no connection, so reads and field writes throw a long error code
// instead of returning false.
TEST(FieldAccess, WithoutAConnectionEveryRegisterCallThrows) {
    CMAVKCard card;
    uint32_t value = 0;
    try {
        card.ReadGlobalControl(&value);
        ADD_FAILURE() << "read without a connection";
    } catch (long code) {
        EXPECT_EQ(code, 0x04430003);
    }
    EXPECT_THROW(card.SetStandard(MAVK_STANDARD_720), long);
    EXPECT_THROW(card.SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_ARGB), long);
}

// Board number 1 of type BOARDTYPE_ZEBTARN resolves to the second simulation, which reports
// BOARD_ID_TARNX.
TEST(BoardIdentity, NumberTypeAndIDOfTheOpenBoard) {
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2), MAVKSimCardConfig(BOARD_ID_TARNX)};
    CMAVKCard card;
    ASSERT_TRUE(card.Open(1, false, BOARDTYPE_ZEBTARN));
    EXPECT_EQ(card.GetBoardNumber(), 1);
    EXPECT_EQ(card.GetBoardType(), BOARDTYPE_ZEBTARN);
    EXPECT_EQ(card.GetBoardID(), BOARD_ID_TARNX);
    // Read from the card on every call.
    sims[1].PokeReg(50, 0x12345678);
    EXPECT_EQ(static_cast<uint32_t>(card.GetBoardID()), 0x12345678u);
    // A failed read of register 50 answers BOARD_ID_NOT_FOUND.
    sims[1].FailRegisterRead(50, 1);
    EXPECT_EQ(card.GetBoardID(), BOARD_ID_NOT_FOUND);
}

// On an object never opened, the identity calls print a failed `_boardOpened' assertion, tagged
// with the source path, to stderr and still return: BOARD_ID_NOT_FOUND for the ID and 2 for the
// subtype.
TEST(BoardIdentity, AnUnopenedObjectRefusesWithTheSentinel) {
    CMAVKCard card;
    testing::internal::CaptureStderr();
    EXPECT_EQ(card.GetBoardID(), BOARD_ID_NOT_FOUND);
    EXPECT_EQ(card.GetBoardSubType(), 2u);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("classes/mavkregister:"), std::string::npos) << printed;
    EXPECT_NE(printed.find("failed assertion `_boardOpened'"), std::string::npos) << printed;
}

// The subtype comes from the opened board's type together with the ID that register 50 reports at
// the time of the call. A VORN board answers 1 only when register 50 holds the 22 ID of its own
// line, so an SD22 board reporting HD22 gives 0. TARN2 and PAVON answer 2 whatever the register
// holds.
TEST(BoardIdentity, SubTypeByBoardTypeAndID) {
    struct Case {
        MAVKBoardID boardID;
        uint32_t poked;  // register 50 as the card then reports it
        uint32_t subType;
    };
    constexpr Case cases[] = {
        {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD22, 1},
        {BOARD_ID_VORN_HD22, BOARD_ID_VORN_HD, 0},
        {BOARD_ID_VORN_SD22, BOARD_ID_VORN_SD22, 1},
        {BOARD_ID_VORN_SD22, BOARD_ID_VORN_HD22, 0},
        {BOARD_ID_TARN2, BOARD_ID_TARN2, 2},
        {BOARD_ID_TARN2, BOARD_ID_VORN_HD22, 2},
        {BOARD_ID_PAVON, BOARD_ID_PAVON, 2},
    };
    for (const auto& c : cases) {
        OpenCard<> open(c.boardID);
        ASSERT_TRUE(open.card.BoardOpened());
        open.sim().PokeReg(50, c.poked);
        EXPECT_EQ(open.card.GetBoardSubType(), c.subType)
            << "type " << open.card.GetBoardType() << " ID " << std::hex << c.poked;
    }
}

// A second object attached with SetBoard(0) takes board type THD from the already opened board,
// and so answers subtype 1.
TEST(BoardIdentity, SharingObjectsKnowTheBoardType) {
    OpenCard<> open(BOARD_ID_VORN_HD22);
    CMAVKCard sharer;
    ASSERT_TRUE(sharer.SetBoard(0));
    EXPECT_EQ(sharer.GetBoardType(), BOARDTYPE_THD);
    EXPECT_EQ(sharer.GetBoardSubType(), 1u);
}

// With no simulations the count is 0. The count is of distinct board numbers rather than boards,
// so three boards give 2, and the check afterwards shows that counting leaves no connection open
// on any of them.
TEST(BoardCount, CountsBoardNumbersOfAnyType) {
    EXPECT_EQ(CMAVKCard::GetNumMAVKBoards(), 0);
    {
        cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_VORN_SD), MAVKSimCardConfig(BOARD_ID_TARN2),
                                     MAVKSimCardConfig(BOARD_ID_TARNX)};
        // Number 0 under two types, number 1 under one.
        EXPECT_EQ(CMAVKCard::GetNumMAVKBoards(), 2);
        EXPECT_EQ(sims[0].OpenConnections() + sims[1].OpenConnections() + sims[2].OpenConnections(), 0u);
    }
    {
        cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_VORN_HD)};
        EXPECT_EQ(CMAVKCard::GetNumMAVKBoards(), 1);
    }
}

// Ten boards of one type still count as 8.
TEST(BoardCount, NeverMoreThanEight) {
    const auto tarn2 = MAVKSimCardConfig(BOARD_ID_TARN2);
    cardsim::ScopedSimCards sims{tarn2, tarn2, tarn2, tarn2, tarn2, tarn2, tarn2, tarn2, tarn2, tarn2};
    EXPECT_EQ(CMAVKCard::GetNumMAVKBoards(), 8);
}

}  // namespace
