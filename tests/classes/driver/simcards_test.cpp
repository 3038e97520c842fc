/*
 * Tests MAVKAddSimCards, which turns a comma-separated list of TYPE:BOARD entries (with optional
 * connector=format signals) into simulated cards on the shared SimBus, and MAVKSimCardConfig,
 * which gives each board its bus and DMA pacing. Cards are found by type and by their index in
 * listing order. ProbeCard opens them through the driver to check what the driver sees.
 * Parameterised tests open every simulated board, and SharedState tests run a separate probe
 * program whose cards come from environment variables and a state directory, so two processes
 * share one card's registers.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/programoutput.h"
#include "classes/mavkboardfeatures.h"
#include "drivertest.h"

namespace {

using SimCards = DriverTest;

// Within one type, the index counts entries in order: 8:TARN2 is (8,0) and the hex-ID entry is
// (8,1), while 4:VORN_HD is (4,0) of its own type.
TEST_F(SimCards, TheCardListNamesTypesAndBoards) {
    std::string error;
    ASSERT_TRUE(MAVKAddSimCards("8:TARN2,4:VORN_HD,8:0x10196500", "", cardsim::ClockMode::Instant, &error)) << error;
    EXPECT_EQ(cardsim::SimBus::Instance().Find(8, 0)->Config().boardID, BOARD_ID_TARN2);
    EXPECT_EQ(cardsim::SimBus::Instance().Find(8, 1)->Config().boardID, BOARD_ID_VORN2);
    EXPECT_EQ(cardsim::SimBus::Instance().Find(4, 0)->Config().boardID, BOARD_ID_VORN_HD);
    // Opening index 1 of BOARDTYPE_ZEBTARN reaches the second type-8 card, so the driver reads
    // back the ID that the list gave it.
    ProbeCard second(1, false, BOARDTYPE_ZEBTARN);
    EXPECT_EQ(second.BoardID(), BOARD_ID_VORN2);

    cardsim::SimBus::Instance().Clear();
    // Each string fails differently: no board, an empty board, an unknown type, an unknown name, a
    // non-numeric type, an unknown ID, trailing characters and a leading empty entry.
    for (const char* bad : {"8", "8:", "3:TARN2", "8:NOBOARD", "x:TARN2", "8:0x1", "8:TARN2x", ",8:TARN2"}) {
        error.clear();
        EXPECT_FALSE(MAVKAddSimCards(bad, "", cardsim::ClockMode::Instant, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // None of these lists adds a card, because each one fails at its first entry.
    EXPECT_EQ(cardsim::SimBus::Instance().CardCount(), 0u);
    // An empty entry is refused wherever it stands, the last one included.
    EXPECT_FALSE(MAVKAddSimCards("8:TARN2,", "", cardsim::ClockMode::Instant, &error));
    EXPECT_EQ(error, "not a card: \"\": an empty entry");
    cardsim::SimBus::Instance().Clear();
    // A state directory that does not exist fails the call, and the message names the path.
    EXPECT_FALSE(MAVKAddSimCards("8:TARN2", "/nonexistent/state", cardsim::ClockMode::Instant, &error));
    EXPECT_NE(error.find("/nonexistent/state"), std::string::npos) << error;
}

TEST_F(SimCards, EachBoardSitsInItsBusAndProgramsCardsPaceTheirDMA) {
    const std::pair<MAVKBoardID, cardsim::CardBus> buses[] = {
        {BOARD_ID_TARN_SD, cardsim::CardBus::Pci33},
        {BOARD_ID_VORN_HD, cardsim::CardBus::Pci66},
        {BOARD_ID_TARNMIRA, cardsim::CardBus::Pci66},
        {BOARD_ID_TARN2, cardsim::CardBus::PciX133},
        {BOARD_ID_VORN2, cardsim::CardBus::PciX133},
    };
    for (const auto& [board, bus] : buses) {
        // std::hex makes a failure message show the board ID in hex.
        EXPECT_EQ(MAVKSimCardConfig(board).bus, bus) << std::hex << board;
        EXPECT_FALSE(MAVKSimCardConfig(board).dmaPaced) << "tests move frames at memory speed";
    }
    std::string error;
    ASSERT_TRUE(MAVKAddSimCards("8:TARN2", "", cardsim::ClockMode::Instant, &error)) << error;
    // The same board listed with RealTime clock mode becomes index 1 and is the only one paced.
    ASSERT_TRUE(MAVKAddSimCards("8:TARN2", "", cardsim::ClockMode::RealTime, &error)) << error;
    EXPECT_FALSE(cardsim::SimBus::Instance().Find(8, 0)->Config().dmaPaced);
    EXPECT_TRUE(cardsim::SimBus::Instance().Find(8, 1)->Config().dmaPaced) << "a program's card takes its bus's time";
    EXPECT_EQ(cardsim::SimBus::Instance().Find(8, 1)->Config().bus, cardsim::CardBus::PciX133);
}

TEST_F(SimCards, ABadEntrySaysWhatIsWrongWithIt) {
    struct Case {
        const char* entry;
        const char* reason;
    };
    // Each reason is matched only as a prefix after the "not a card" lead, so the lists of
    // alternatives may go on past the text given here.
    constexpr Case cases[] = {
        {"x:TARN2", "the board type \"x\" is not a number (1, 2, 4 or 8)"},
        {"3:TARN2", "no driver for board type 3 (1, 2, 4 or 8)"},
        {"8", "no board after the board type (TYPE:BOARD, for example 8:TARN2)"},
        {"8:FOO", "no board named \"FOO\" (boards: PAVON, TARN_SD, "},
        {"8:0x1", "no board with ID 0x1"},
        {"8:TARN2:in1=30", "no video format 30"},
        {"8:TARN2:in1=2x", "\"2x\" is not a video format number"},
        {"8:TARN2:in3=2", "no connector \"in3\" (in1=F, in2=F or ref=F"},
        {"8:TARN2:ref", "\"ref\" is not a signal (in1=F, in2=F or ref=F"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(MAVKAddSimCards(c.entry, "", cardsim::ClockMode::Instant, &error)) << c.entry;
        const std::string expected = "not a card: \"" + std::string(c.entry) + "\": " + c.reason;
        // rfind(expected, 0) returns 0 only when the message starts with expected.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    }
    // Every board the list may name is among those the message lists.
    std::string error;
    MAVKAddSimCards("8:FOO", "", cardsim::ClockMode::Instant, &error);
    EXPECT_NE(error.find("TARNNOX, VORN2, TARNX, VORNX, or a board ID)"), std::string::npos) << error;
}

// The cards listed after a bad entry are not added, and the reason says so.
TEST_F(SimCards, ABadEntryNamesTheEntriesLeftOutAfterIt) {
    std::string error;
    // FOO is the second entry, so the first card has already been added and the count stays at
    // one.
    EXPECT_FALSE(MAVKAddSimCards("8:TARN2,8:FOO,8:VORN2,4:VORN_HD", "", cardsim::ClockMode::Instant, &error));
    EXPECT_EQ(cardsim::SimBus::Instance().CardCount(), 1u);
    EXPECT_EQ(error.rfind("not a card: \"8:FOO\": no board named \"FOO\"", 0), 0u) << error;
    const std::string leftOut = "; the entries after it are not added: 8:VORN2,4:VORN_HD";
    // std::min keeps substr's start at zero when the message is shorter than the suffix, so the
    // comparison fails instead of throwing.
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), leftOut.size())), leftOut) << error;
}

TEST_F(SimCards, AListOfMoreThanSixteenCardsIsRefusedWhole) {
    std::string list = "8:TARN2";
    // Builds exactly kMostSimCards entries, the largest accepted list; the message below fixes
    // that limit at 16.
    for (size_t i = 1; i < kMostSimCards; ++i) list += ",8:TARN2";
    std::string error;
    ASSERT_TRUE(MAVKAddSimCards(list, "", cardsim::ClockMode::Instant, &error)) << error;
    EXPECT_EQ(cardsim::SimBus::Instance().CardCount(), kMostSimCards);

    cardsim::SimBus::Instance().Clear();
    // One entry too many is refused before any card is added.
    EXPECT_FALSE(MAVKAddSimCards(list + ",8:TARN2", "", cardsim::ClockMode::Instant, &error));
    EXPECT_EQ(error, "more than 16 cards listed");
    EXPECT_EQ(cardsim::SimBus::Instance().CardCount(), 0u);
}

TEST_F(SimCards, AnEntryPutsSignalsOnTheConnectors) {
    std::string error;
    // Connectors may come in any order. In1=2 gives 1080i_5994, 33 gives 625_5000, 4 gives
    // 720p_5994, and 0 gives no format.
    ASSERT_TRUE(MAVKAddSimCards("8:TARN2:in1=2:ref=2,8:VORN2:in2=33:in1=0:ref=4", "", cardsim::ClockMode::Instant,
                                &error))
        << error;
    ProbeCard first(0, false, BOARDTYPE_ZEBTARN);
    EXPECT_EQ(first.GetInput1VideoFormat(), MAVK_FORMAT_1080i_5994);
    // A connector that the entry does not name carries no signal.
    EXPECT_EQ(first.GetInput2VideoFormat(), MAVK_FORMAT_UNKNOWN);
    EXPECT_EQ(first.GetReferenceVideoFormat(), MAVK_FORMAT_1080i_5994);
    ProbeCard second(1, false, BOARDTYPE_ZEBTARN);
    EXPECT_EQ(second.GetInput1VideoFormat(), MAVK_FORMAT_UNKNOWN);
    EXPECT_EQ(second.GetInput2VideoFormat(), MAVK_FORMAT_625_5000);
    EXPECT_EQ(second.GetReferenceVideoFormat(), MAVK_FORMAT_720p_5994);

    // A bad signal is a bad entry: the entries before it stay.
    cardsim::SimBus::Instance().Clear();
    // Each list has a valid first card followed by a bad second entry: an empty format, in3,
    // format 30, ref without a value, 2x, a trailing colon, and a negative format.
    for (const char* bad : {"8:TARN2,8:TARN2:in1=", "8:TARN2,8:TARN2:in3=2", "8:TARN2,8:TARN2:in1=30",
                            "8:TARN2,8:TARN2:ref", "8:TARN2,8:TARN2:in1=2x", "8:TARN2,8:TARN2:", "8:TARN2,8:TARN2:ref=-1"}) {
        error.clear();
        EXPECT_FALSE(MAVKAddSimCards(bad, "", cardsim::ClockMode::Instant, &error)) << bad;
        EXPECT_NE(error.find("not a card"), std::string::npos) << bad << ": " << error;
        EXPECT_EQ(cardsim::SimBus::Instance().CardCount(), 1u) << bad;
        // Clearing after each case lets the next count start from zero.
        cardsim::SimBus::Instance().Clear();
    }
}

class EveryBoard : public DriverTest, public ::testing::WithParamInterface<MAVKBoardID> {};

TEST_P(EveryBoard, OpensUnderItsTypeWithItsFrameBuffers) {
    const MAVKBoardID id = GetParam();
    const cardsim::SimCardConfig config = MAVKSimCardConfig(id);
    Add(config);
    // The driver type comes from the board itself, and index 0 is the only card on the bus.
    ProbeCard card(0, false, static_cast<uint16_t>(MAVKBoardGetBoardType(id)));
    ASSERT_TRUE(card.BoardOpened());
    EXPECT_EQ(card.BoardID(), id);
    EXPECT_EQ(card.FrameBufferSize(), MAVKBoardGetFrameBufferSize(id));
    // All frame buffers together must fit in 256 MiB (256u << 20).
    EXPECT_EQ(card.FrameBufferSize() * card.FrameBuffers() <= 256u << 20, true);
    uint32_t standard = 0;
    // The register read with these arguments must give the 1080 standard on HD-capable boards and
    // the 525 standard on the others.
    ASSERT_TRUE(card.ReadRegister(0, &standard, 0x380, 7));
    EXPECT_EQ(standard, MAVKBoardCanDoHDVideo(id) ? MAVK_STANDARD_1080 : MAVK_STANDARD_525);
    // The last frame buffer's last word is inside the window.
    std::array<uint32_t, 1> word{0x5A5A5A5A};
    // Offset FrameBufferSize-4 with length 4 is the final word of buffer FrameBuffers-1, so a
    // mapped window shorter than the buffers makes this write fail.
    EXPECT_TRUE(card.DmaWrite(MAVK_DMA1, card.FrameBuffers() - 1, word.data(), card.FrameBufferSize() - 4, 4));
}

// Each instance is named by its parameter index.
INSTANTIATE_TEST_SUITE_P(AllBoards, EveryBoard, ::testing::ValuesIn(MAVKSimBoardIDs()),
                         [](const auto& info) { return std::to_string(info.index); });

// Runs the probe program on the cards of the environment; its output.
std::string Probe(const std::string& arguments) {
    // The probe program's path and its arguments are joined with one space into a single command.
    return ProgramOutput(std::string(TARN_CARD_PROBE) + " " + arguments);
}

class SharedState : public DriverTest {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in pattern in place and returns null on failure. The
        // environment variable then tells every process where the shared state lives.
        char pattern[] = "/tmp/tarn-driver-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("TARN_SIM_STATE_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // The base checks run first, then the environment variables are dropped and the state
        // directory is deleted.
        DriverTest::TearDown();
        unsetenv("TARN_SIM_STATE_DIR");
        unsetenv("TARN_SIM_CARDS");
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(SharedState, AProgramFindsTheCardsOfTheEnvironment) {
    setenv("TARN_SIM_CARDS", "8:TARN2", 1);
    // The probe prints the board ID of the card of the given type. Naming the board by its hex ID
    // gives the same line as naming it by name.
    EXPECT_EQ(Probe("8"), "board 10174700\n");
    setenv("TARN_SIM_CARDS", "4:VORN_HD,8:0x10174700", 1);
    EXPECT_EQ(Probe("8"), "board 10174700\n");
    EXPECT_EQ(Probe("4"), "board 10133900\n");
    setenv("TARN_SIM_CARDS", "", 1);
    // With an empty list there is no card, so the probe prints nothing at all.
    EXPECT_EQ(Probe("8"), "") << "no card: nothing opens";
}

TEST_F(SharedState, TwoProgramsSeeEachOthersRegisterWrites) {
    setenv("TARN_SIM_CARDS", "8:TARN2", 1);
    // The register line shows 0x1234, the value the arguments give, held in register 9 after the
    // probe's run.
    EXPECT_EQ(Probe("8 9 9 0x1234"), "board 10174700\nregister 00001234\n");

    std::string error;
    // This process adds the same card with dir_ as its state directory, so it opens the state that
    // the probe left behind.
    ASSERT_TRUE(MAVKAddSimCards("8:TARN2", dir_, cardsim::ClockMode::Instant, &error)) << error;
    {
        ProbeCard card(0, false, BOARDTYPE_ZEBTARN);
        uint32_t value = 0;
        ASSERT_TRUE(card.ReadRegister(9, &value));
        EXPECT_EQ(value, 0x1234u) << "written by the other program";
        ASSERT_TRUE(card.WriteRegister(10, 0xBEEF));
        // The probe, a separate process, reads register 10 and sees the value written just above.
        EXPECT_EQ(Probe("8 10"), "board 10174700\nregister 0000beef\n");
    }
}

}  // namespace
