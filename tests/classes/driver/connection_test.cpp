/*
 * Checks how card objects share one driver connection per board type and number. There is a
 * reference count per board and one open connection on the card however many objects use it, and
 * the last object to leave releases it. Further tests cover SetBoard joining an open board and the
 * order in which a type mask is tried. They also cover opening failures that throw a code and
 * leave nothing behind, an unopened object that throws on every call, and threads that open and
 * close together.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "drivertest.h"

namespace {

using Connection = DriverTest;

TEST_F(Connection, ObjectsOnOneBoardShareOneConnection) {
    cardsim::SimCard& card = Add(BOARD_ID_TARN2);
    {
        // Both objects share one data port and the card sees one connection while RefCount, keyed
        // by type 8 and number 0, reaches 2; closing second only counts it down to 1.
        ProbeCard first(0, false, BOARDTYPE_ZEBTARN);
        ASSERT_TRUE(first.BoardOpened());
        EXPECT_EQ(first.BoardID(), BOARD_ID_TARN2);
        {
            ProbeCard second(0, false, BOARDTYPE_ZEBTARN);
            EXPECT_EQ(second.DataPort(), first.DataPort());
            EXPECT_EQ(ProbeCard::RefCount(8, 0), 2);
            EXPECT_EQ(card.OpenConnections(), 1u);
        }
        EXPECT_EQ(ProbeCard::RefCount(8, 0), 1);
        uint32_t id = 0;
        EXPECT_TRUE(first.ReadRegister(50, &id)) << "the other's close leaves this one working";
        EXPECT_EQ(id, BOARD_ID_TARN2);
    }
    EXPECT_EQ(card.OpenConnections(), 0u);
    EXPECT_EQ(ProbeCard::RefCount(8, 0), 0);
}

TEST_F(Connection, SetBoardJoinsOnlyABoardAlreadyOpen) {
    Add(BOARD_ID_VORN_HD);
    ProbeCard fresh;
    // Nothing is open yet, so there is nothing to join.
    EXPECT_FALSE(fresh.SetBoard(0));
    ProbeCard owner(0, false, BOARDTYPE_THD);
    ASSERT_TRUE(owner.BoardOpened());
    EXPECT_TRUE(fresh.SetBoard(0));
    EXPECT_EQ(fresh.BoardType(), BOARDTYPE_THD) << "a sharing object takes the board's type";
    EXPECT_EQ(fresh.BoardID(), BOARD_ID_VORN_HD);
    // Repeating the number keeps RefCount, keyed by THD's type 4, at 2.
    EXPECT_TRUE(fresh.SetBoard(0)) << "the same number again is a no-op";
    EXPECT_EQ(ProbeCard::RefCount(4, 0), 2);
}

TEST_F(Connection, BoardsOfDifferentTypesKeepTheirOwnNumbers) {
    Add(BOARD_ID_TARN2);
    ProbeCard tarn(0, false, BOARDTYPE_ZEBTARN);
    ASSERT_TRUE(tarn.BoardOpened());
    ProbeCard tsd(0, false, BOARDTYPE_TSD);
    // Board numbers count within a type: with only a type-8 board on the bus there is no TSD board
    // 0.
    EXPECT_FALSE(tsd.BoardOpened()) << "type-8 board 0 is no TSD board 0";
    Add(BOARD_ID_TARN_SD);
    ProbeCard sd(0, false, BOARDTYPE_TSD);
    ASSERT_TRUE(sd.BoardOpened());
    EXPECT_NE(sd.DataPort(), tarn.DataPort());
    EXPECT_EQ(sd.BoardID(), BOARD_ID_TARN_SD);
    // Opening the same number under another type moves the object over.
    EXPECT_TRUE(sd.Open(0, false, BOARDTYPE_ZEBTARN));
    // sd now uses tarn's connection.
    EXPECT_EQ(sd.DataPort(), tarn.DataPort());
}

TEST_F(Connection, TheMaskTriesTypesTwoFourOneEight) {
    Add(BOARD_ID_TARN2);
    Add(BOARD_ID_VORN_HD);
    Add(BOARD_ID_PAVON);
    struct Case {
        uint16_t mask;
        int openedType;
    };
    // The types present are 8, 4 and PAVON's. Mask 14 (2|4|8) finds nothing of type 2 and opens
    // the THD before it reaches 8. Mask 9 opens PAVON ahead of type 8 because 1 is tried before 8.
    // Masks 2, 0 and 16 open nothing.
    const Case cases[] = {{14, BOARDTYPE_THD}, {8, BOARDTYPE_ZEBTARN}, {9, BOARDTYPE_PAVON},
                          {2, 0}, {0, 0}, {16, 0}};
    for (const auto& k : cases) {
        ProbeCard card(0, false, k.mask);
        EXPECT_EQ(card.BoardOpened(), k.openedType != 0) << "mask " << k.mask;
        if (card.BoardOpened()) {
            EXPECT_EQ(card.BoardType(), k.openedType) << "mask " << k.mask;
        }
    }
}

TEST_F(Connection, AMissingBoardNumberIsFalseAndHoldsNothing) {
    Add(BOARD_ID_TARN2);
    // Only board 0 exists, so board 1 opens nothing and holds no port. An unknown type 16 answers
    // false rather than throwing.
    ProbeCard card(1, false, BOARDTYPE_ZEBTARN);
    EXPECT_FALSE(card.BoardOpened());
    EXPECT_EQ(card.DataPort(), 0u);
    ProbeCard none;
    EXPECT_FALSE(none.Open(0, false, static_cast<MAVKBoardType>(16)));
}

// Each failure while opening throws its own code (the platform's, or the
// connection's for a service not found or a driver of another version), and
// the object, the process and the card hold nothing afterwards.
TEST_F(Connection, EveryOpeningFailureThrowsAndLeavesNothingOpen) {
    cardsim::SimCardConfig wrongVersion = MAVKSimCardConfig(BOARD_ID_VORN_HD);
    // The VORN HD reports interface version 3, which opening refuses with its own code.
    wrongVersion.interfaceVersion = 3;
    Add(BOARD_ID_TARN2);
    Add(wrongVersion);
    cardsim::SimCard& tarn = *cardsim::SimBus::Instance().Find(8, 0);
    struct Case {
        const char* step;
        std::function<void()> arrange;
        MAVKBoardType type;
        long code;
    };
    // Each arrange step sets up one failure for the next open, and the case's type picks the
    // board, so version 3 needs the THD.
    const Case cases[] = {
        {"master port", [] { iokit::FailNext(iokit::OpenStep::MasterPort, iokit::kIOReturnNoResources); },
         BOARDTYPE_ZEBTARN, long{iokit::kIOReturnNoResources}},
        {"matching", [] { iokit::FailNext(iokit::OpenStep::ServiceMatching, iokit::kIOReturnError); },
         BOARDTYPE_ZEBTARN, 0x04430001},
        {"lookup", [] { iokit::FailNext(iokit::OpenStep::GetMatchingServices, iokit::kIOReturnNoMemory); },
         BOARDTYPE_ZEBTARN, long{iokit::kIOReturnNoMemory}},
        {"open", [&] { tarn.FailNextOpen(iokit::kIOReturnNotReady); }, BOARDTYPE_ZEBTARN,
         long{iokit::kIOReturnNotReady}},
        {"version call", [&] { tarn.FailSelector(1, iokit::kIOReturnError, 1); }, BOARDTYPE_ZEBTARN,
         long{iokit::kIOReturnError}},
        {"version 3", [] {}, BOARDTYPE_THD, 0x04430002},
    };
    for (const auto& k : cases) {
        k.arrange();
        ProbeCard card;
        try {
            card.Open(0, false, k.type);
            ADD_FAILURE() << k.step << ": nothing thrown";
        } catch (long code) {
            EXPECT_EQ(code, k.code) << k.step;
        }
        // After each failure there must be no open state, no port, no live platform objects, no
        // connection on the bus and no reference held.
        EXPECT_FALSE(card.BoardOpened()) << k.step;
        EXPECT_EQ(card.DataPort(), 0u) << k.step;
        EXPECT_EQ(iokit::LiveObjectCount(), 0u) << k.step;
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u) << k.step;
        EXPECT_EQ(ProbeCard::RefCount(k.type, 0), 0) << k.step;
    }
    EXPECT_LT(long{iokit::kIOReturnError}, 0) << "platform codes keep their sign";

    // An open failure may wait for other opens first, as a program's own
    // open comes after its board scan's.
    tarn.FailNextOpen(iokit::kIOReturnNotReady, 1);
    {
        // The failure set up with 1 lets this open through. second then throws, which uses up the
        // failure, so afterwards opens normally again.
        ProbeCard first(0, false, BOARDTYPE_ZEBTARN);
        EXPECT_TRUE(first.BoardOpened());
    }
    ProbeCard second;
    EXPECT_THROW(second.Open(0, false, BOARDTYPE_ZEBTARN), long);
    EXPECT_FALSE(second.BoardOpened());
    ProbeCard afterwards(0, false, BOARDTYPE_ZEBTARN);
    EXPECT_TRUE(afterwards.BoardOpened());
}

TEST_F(Connection, AnUnopenedObjectThrowsNotOpenAndClosesNothing) {
    Add(BOARD_ID_TARN2);
    ProbeCard unopened;
    uint32_t value = 0;
    // Each call reaches a different area of the card class, and all of them must throw the same
    // not-open code.
    const std::function<void()> calls[] = {
        [&] { unopened.ReadRegister(0, &value); },
        [&] { unopened.WriteRegister(0, 1); },
        [&] { unopened.MapFrameBuffers(); },
        [&] { unopened.DmaReadFrame(MAVK_DMA1, 0, &value, 4); },
        [&] { unopened.WaitForVerticalInterrupt(); },
        [&] { unopened.GetDesktopDisplayMode(); },
        [&] { unopened.ProgramXilinx(nullptr, 0); },
        [&] { unopened.SuspendAudio(); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "nothing thrown";
        } catch (long code) {
            EXPECT_EQ(code, 0x04430003);
        }
    }
    ProbeCard owner(0, false, BOARDTYPE_ZEBTARN);
    // Closing an unopened object answers true each time. owner's count stays at 1 and its
    // connection keeps working.
    EXPECT_TRUE(unopened.Close());
    EXPECT_TRUE(unopened.Close());
    EXPECT_EQ(ProbeCard::RefCount(8, 0), 1) << "an object without a connection counts down no one's";
    EXPECT_TRUE(owner.ReadRegister(50, &value));
}

// Card objects of several threads open, use and close board 0 together; the
// connection ends with the last of them. (Run under ThreadSanitizer too.)
TEST_F(Connection, ThreadsShareAndReleaseTheConnection) {
    cardsim::SimCard& card = Add(BOARD_ID_TARN2);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Four threads open board 0 fifty times each, closing every fifth object explicitly and the
    // rest through the destructor. Each thread writes its loop index to register 10000 + t, so the
    // last write leaves 49.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                CMAVKCard object(0, false, BOARDTYPE_ZEBTARN);
                uint32_t id = 0;
                if (!object.BoardOpened() || !object.ReadRegister(50, &id) || id != BOARD_ID_TARN2 ||
                    !object.WriteRegister(10000 + static_cast<uint32_t>(t), static_cast<uint32_t>(i))) {
                    ++failures;
                }
                if (i % 5 == 0) object.Close();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(card.OpenConnections(), 0u);
    EXPECT_EQ(ProbeCard::RefCount(8, 0), 0);
    for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(card.VReg(10000 + t), 49u);
}

}  // namespace
