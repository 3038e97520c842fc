/*
 * Drives CMAVKXilinxProgram against simulated cards through InstantXilinxProgram, which records
 * each requested sleep instead of waiting, so timeouts end at once and their lengths can be
 * summed. SetBitFile is checked on its own: it reads the header from a file and throws a const
 * char* message for files it can't open, can't find the sync word in, or can't parse. Program
 * needs a loaded file and an open board; it streams the sync word and payload to the simulated
 * FPGA, polls for the done bit and may then wait for configuration. The tests check the bytes the
 * simulation received, the register bit and the total sleep time, then SetBitFileInformation's
 * driver block and console lines.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bitfilefixture.h"

namespace {

// Sleeps take no time; the programmer's waits are counted instead.
class InstantXilinxProgram : public CMAVKXilinxProgram {
public:
    using CMAVKXilinxProgram::CMAVKXilinxProgram;
    // Records the request and returns 0 at once, so a poll loop runs through all its sleeps
    // without real time passing.
    int SleepMs(int milliseconds) override {
        sleeps.push_back(milliseconds);
        return 0;
    }
    // Total requested milliseconds, which the tests compare with sums such as 20 + 1 + 3000.
    int SleptMs() const { return std::accumulate(sleeps.begin(), sleeps.end(), 0); }
    std::vector<int> sleeps;
};

using XilinxOnCard = ProgrammerOnCard<InstantXilinxProgram>;

// A file whose sync word ends at the given byte (counted from 1).
std::vector<uint8_t> SyncEndingAt(size_t lastByte) {
    // The header ends with the sync word, so lengthening the design name by lastByte minus the
    // plain header size makes the sync word end at byte lastByte; lastByte must be at least the
    // plain size.
    BitfileRecipe recipe;
    const size_t plain = BitfileHeaderBytes(recipe).size();
    recipe.design.append(lastByte - plain, 'd');
    return BitfileImage(recipe);
}

TEST(XilinxBitFile, SetBitFileReadsTheHeader) {
    TempFolder folder;
    BitfileRecipe recipe;
    recipe.design = "vorn2top.ncd";
    // No simulated card exists here, so reading the header needs no open board.
    InstantXilinxProgram programmer(0, false, 0);
    EXPECT_TRUE(programmer.SetBitFile(folder.Write("top.bit", BitfileImage(recipe))));
    EXPECT_EQ(programmer.GetDesignName(), "vorn2top.ncd");
    EXPECT_EQ(programmer.GetDate(), "2005/07/04");
    EXPECT_EQ(programmer.GetTime(), "10:11:12");
    // The 64 default payload bytes plus the sync word's bytes.
    EXPECT_EQ(programmer.GetNumBytes(), 72u);
}

TEST(XilinxBitFile, SetBitFileRefusesWhatIsNoBitFile) {
    TempFolder folder;
    auto badPreamble = BitfileImage({});
    badPreamble[3] = 0;
    const std::vector<uint8_t> noSync(300, 0x5A);
    const std::vector<uint8_t> tiny = {0x00, 0x09, 0x0F};
    const std::string fifo = folder.Path("fifo.bit");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    // A sync word ending at byte 127 is not found while ones ending at 126 and 120 are, so it must
    // end within the first 126 bytes. A bad preamble with the sync word in place gets the parse
    // message instead.
    const Case cases[] = {
        {"missing", folder.Path("missing.bit"), "Bit file can't be opened"},
        {"a FIFO, which must not hang the reader", fifo, "Bit file can't be opened"},
        {"a folder", folder.Path(""), "Bit file can't be opened"},
        {"empty", folder.Write("empty.bit", {}), "Couldn't find bit file Signature"},
        {"tiny", folder.Write("tiny.bit", tiny), "Couldn't find bit file Signature"},
        {"no sync word", folder.Write("nosync.bit", noSync), "Couldn't find bit file Signature"},
        {"sync word ends at byte 127", folder.Write("late.bit", SyncEndingAt(127)),
         "Couldn't find bit file Signature"},
        {"sync word ends at byte 126", folder.Write("126.bit", SyncEndingAt(126)), "nothing thrown"},
        {"sync word ends at byte 120", folder.Write("120.bit", SyncEndingAt(120)), "nothing thrown"},
        {"bad preamble", folder.Write("preamble.bit", badPreamble), "Can't Parse Header"},
    };
    for (const auto& c : cases) {
        InstantXilinxProgram programmer(0, false, 0);
        // ThrownBy returns the message, or "nothing thrown", so files that load are checked the
        // same way.
        EXPECT_EQ(ThrownBy([&] { programmer.SetBitFile(c.path); }), c.message) << c.name;
    }
}

TEST(XilinxProgram, StreamsTheFileIntoTheFpgaAndWaitsForItToRun) {
    struct Case {
        MAVKBoardID board;
        int configurationWaitMs;  // after the done bit
    };
    // Among these boards, only VORN_HD adds a 3000 ms wait after the done bit.
    constexpr Case cases[] = {{BOARD_ID_TARN2, 0}, {BOARD_ID_VORN2, 0}, {BOARD_ID_VORN_HD, 3000}};
    BitfileRecipe recipe;
    recipe.payload = 5000;
    for (const auto& c : cases) {
        XilinxOnCard on(c.board);
        ASSERT_TRUE(on.Load(recipe));
        on.card.Program();
        EXPECT_EQ(on.sim().XilinxStream(), BitfileStream(recipe)) << std::hex << c.board;
        // Bit 0x200 of the program register reads as set once programming has finished.
        EXPECT_EQ(on.card.ReadXilinxProgramRegister() & 0x200, 0x200u);
        // 20 ms that each streaming run spends, one 1 ms done poll when the bit comes at once,
        // plus the board's configuration wait.
        EXPECT_EQ(on.card.SleptMs(), 20 + 1 + c.configurationWaitMs) << std::hex << c.board;

        // The file is ready for another run.
        on.card.Program();
        EXPECT_EQ(on.sim().XilinxStream(), BitfileStream(recipe)) << std::hex << c.board;
    }
}

TEST(XilinxProgram, AnAudioCounterThatNeverMovesEndsTheWaitAfterThreeSeconds) {
    XilinxOnCard on(BOARD_ID_TARN2);
    // A frozen audio counter makes the wait run its full 3000 ms.
    on.sim().SetAudioCounterFrozen(true);
    ASSERT_TRUE(on.Load({}));
    on.card.Program();
    EXPECT_EQ(on.card.SleptMs(), 20 + 1 + 3000);
}

TEST(XilinxProgram, NeedsAFileAndAnOpenBoard) {
    {
        XilinxOnCard on(BOARD_ID_TARN2);
        // With no file set, Program throws the board message and sends nothing.
        EXPECT_EQ(ThrownBy([&] { on.card.Program(); }), "Board Can't be opened");
        EXPECT_TRUE(on.sim().XilinxStream().empty());
    }
    {
        TempFolder folder;
        // No simulated card is created, so the board stays closed: Program throws before any
        // sleep, register writes fail and reads give 0.
        InstantXilinxProgram noBoard(0, false, 8);
        ASSERT_TRUE(noBoard.SetBitFile(folder.Write("top.bit", BitfileImage({}))));
        EXPECT_EQ(ThrownBy([&] { noBoard.Program(); }), "Board Can't be opened");
        EXPECT_TRUE(noBoard.sleeps.empty()) << "nothing was started";
        EXPECT_FALSE(noBoard.WriteXilinxProgramRegister(0x100));
        EXPECT_EQ(noBoard.ReadXilinxProgramRegister(), 0u);
    }
    {
        // A switch to a board that is not open lets go of the old register.
        XilinxOnCard on(BOARD_ID_TARN2);
        ASSERT_TRUE(on.Load({}));
        // Only one card is simulated, so switching to index 1 fails and Program then throws as for
        // a closed board.
        EXPECT_FALSE(on.card.SetBoard(1));
        EXPECT_EQ(ThrownBy([&] { on.card.Program(); }), "Board Can't be opened");
        EXPECT_TRUE(on.sim().XilinxStream().empty());
    }
}

TEST(XilinxProgram, ADeviceThatStaysBusyIsNotProgrammed) {
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
    // The FPGA never reports ready after start, so Program throws before the whole sync word is
    // sent.
    config.fpgaReadyAfterStart = false;
    XilinxOnCard on(config);
    ASSERT_TRUE(on.Load({}));
    EXPECT_EQ(ThrownBy([&] { on.card.Program(); }), "Device Not Ready to Program");
    EXPECT_LT(on.sim().XilinxStream().size(), sizeof kBitfileSyncWord);
}

TEST(XilinxProgram, ACountLargerThanTheFileStopsAndLeavesTheFileReady) {
    BitfileRecipe recipe;
    // The header's count is 100 bytes more than the file holds.
    recipe.countAdjust = 100;
    XilinxOnCard on(BOARD_ID_TARN2);
    ASSERT_TRUE(on.Load(recipe));
    auto expected = BitfileStream(recipe);
    // After the file runs out one zero byte is sent, then Program throws. The second run sends the
    // same bytes, so the file is read from its start again after the failure too.
    expected.push_back(0);  // the stop
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(ThrownBy([&] { on.card.Program(); }), "Problem with Bit File, Device Not Programmed");
        EXPECT_EQ(on.sim().XilinxStream(), expected) << "run " << run;
    }
}

TEST(XilinxProgram, ADoneBitThatNeverComesTimesOut) {
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_VORN_HD);
    config.fpgaDoneAfterStream = false;
    XilinxOnCard on(config);
    ASSERT_TRUE(on.Load({}));
    EXPECT_EQ(ThrownBy([&] { on.card.Program(); }), "Waiting for Done bit Timed Out");
    // 20 ms, then 3000 ms of done polls, then the VORN_HD configuration wait, which still runs
    // before the throw.
    EXPECT_EQ(on.card.SleptMs(), 20 + 3000 + 3000) << "every poll, then the configuration wait";
    EXPECT_EQ(ThrownBy([&] { on.card.Program(); }), "Waiting for Done bit Timed Out");
    EXPECT_EQ(on.sim().XilinxStream(), BitfileStream({})) << "the second run sent the whole file again";
}

// memcpy reads a host-order word at any offset without an aligned access.
uint32_t Word(const std::array<uint8_t, 1024>& block, size_t offset) {
    uint32_t word;
    std::memcpy(&word, block.data() + offset, sizeof word);
    return word;
}

TEST(XilinxProgram, TellsTheDriverWhichBitstreamRuns) {
    BitfileRecipe recipe;
    recipe.design = "averyveryverylongdesign.ncd";
    recipe.payload = 100;
    XilinxOnCard on(BOARD_ID_TARN2);
    ASSERT_TRUE(on.Load(recipe));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(on.card.SetBitFileInformation(MAVK_BITFILE_TARN2_UPCONVERT));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Programmed Xilinx with bit file built on 2005/07/04 at 10:11:12\n");
    // Block 0 of the sim holds what SetBitFileInformation wrote: words at 0, 4, 8 and 12 (word 8
    // equals the 1024-byte block size), the date from byte 16, the time from 32, a 16-byte design
    // field from 48, the bitfile value at 64 and zeros up to byte 1023.
    const auto block = on.sim().BitfileInfo(0);
    EXPECT_EQ(Word(block, 0), 0u);
    EXPECT_EQ(Word(block, 4), 3u);
    EXPECT_EQ(Word(block, 8), 1024u);
    EXPECT_EQ(Word(block, 12), 108u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 16)), "2005/07/04");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 32)), "10:11:12");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 48), 16), "averyveryverylon")
        << "a long name fills its field with no zero";
    EXPECT_EQ(Word(block, 64), uint32_t{MAVK_BITFILE_TARN2_UPCONVERT});
    for (size_t i = 68; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << "byte " << i;

    // With this selector failing, the call returns false, prints the failure line, and block 0
    // keeps the earlier bitfile value.
    on.sim().FailSelector(19, -536870212);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(on.card.SetBitFileInformation(MAVK_BITFILE_TARN2_DOWNCONVERT));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to set Xilinx programming information, Video FPGA version information will not "
              "be available.\n");
    EXPECT_EQ(Word(on.sim().BitfileInfo(0), 64), uint32_t{MAVK_BITFILE_TARN2_UPCONVERT});

    // A program made for a board type with no simulated card is not opened, so the call returns
    // false and prints nothing.
    InstantXilinxProgram noBoard(0, false, BOARDTYPE_PAVON);
    ASSERT_FALSE(noBoard.BoardOpened());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(noBoard.SetBitFileInformation(MAVK_BITFILE_TARN2_DOWNCONVERT));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
