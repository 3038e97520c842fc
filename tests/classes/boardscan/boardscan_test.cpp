/*
 * Tests CMAVKBoardScan against simulated cards placed on the SimBus. Each test adds cards, builds
 * a scan and compares its records, which Found flattens to text. The tests cover family order and
 * numbering, the family mask, descriptions, capability and audio fields, and boards held open or
 * failing to open. They also cover copies and rescans, and the stand-alone scan program reading
 * its cards from the environment.
 */
#include "support/programoutput.h"
#include "classes/mavkboardscan.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "cardsim/simbus.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavkenumnames.h"
#include "classes/mavksimcards.h"
#include "iokit/faults.h"
#include "iokit/ioreturn.h"

namespace {

// Every test leaves no connection and no card behind.
class BoardScan : public ::testing::Test {
protected:
    // Checks that every connection the test's scans opened was closed, then removes the cards and
    // injected failures so the next test starts with an empty bus.
    void TearDown() override {
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u);
        cardsim::SimBus::Instance().Clear();
        iokit::ClearFailures();
    }

    // A boardType of 0 keeps the type from the board's stock config; any other value overrides it,
    // as the PAVON card needs.
    static cardsim::SimCard& Add(MAVKBoardID id, uint32_t boardType = 0) {
        cardsim::SimCardConfig config = MAVKSimCardConfig(id);
        if (boardType != 0) config.boardType = boardType;
        return cardsim::SimBus::Instance().AddCard(config);
    }

    // The type, number and ID of every record, in list order.
    static std::string Found(const CMAVKBoardScan& scan) {
        std::string found;
        for (const OurBoardInfo& b : scan.GetBoardList()) {
            char line[64];
            // Eight hex digits per ID, and a trailing space after each record, so an empty list
            // gives the empty string.
            std::snprintf(line, sizeof line, "%d/%d/%08x ", b.boardType, b.boardNumber, b.boardID);
            found += line;
        }
        return found;
    }
};

TEST_F(BoardScan, NoBoardNoRecord) {
    CMAVKBoardScan scan(true, 14);
    EXPECT_TRUE(scan.GetBoardList().empty());
    EXPECT_EQ(scan.GetBoardCount(), 0u);
    OurBoardInfo info;
    info.boardNumber = 77;
    EXPECT_FALSE(scan.GetBoardInfo(0, info));
    // A failed look-up leaves the caller's record untouched, so the 77 set beforehand survives.
    EXPECT_EQ(info.boardNumber, 77);
    EXPECT_FALSE(scan.BoardTypePresent(BOARDTYPE_ZEBTARN));
}

// Records sort by family, type 2 then 4 then 8, while numbers count up within a family in the
// order the cards were added: VORN2 is added before TARN2, so it gets number 0.
TEST_F(BoardScan, FamiliesInTheOrderTwoFourEightAndNumbersWithinEach) {
    Add(BOARD_ID_VORN2);            // type 8, number 0
    Add(BOARD_ID_VORN_HD);          // type 4, number 0
    Add(BOARD_ID_TARN2);            // type 8, number 1
    Add(BOARD_ID_TARN_SD);          // type 2, number 0
    CMAVKBoardScan scan(true, 14);
    EXPECT_EQ(Found(scan), "2/0/10111900 4/0/10133900 8/0/10196500 8/1/10174700 ");
    EXPECT_EQ(scan.GetBoardCount(), 4u);

    // Board number 0 names three boards: the first found wins.
    OurBoardInfo info;
    // GetBoardInfo looks up by board number alone, and the type 2 record comes first in the list.
    ASSERT_TRUE(scan.GetBoardInfo(0, info));
    EXPECT_EQ(info.boardType, 2);
    EXPECT_EQ(info.boardID, BOARD_ID_TARN_SD);
    ASSERT_TRUE(scan.GetBoardInfo(1, info));
    EXPECT_EQ(info.boardID, BOARD_ID_TARN2);
    EXPECT_FALSE(scan.GetBoardInfo(2, info));

    EXPECT_TRUE(scan.BoardTypePresent(BOARDTYPE_THD));
    EXPECT_FALSE(scan.BoardTypePresent(BOARDTYPE_PAVON));
    EXPECT_TRUE(scan.BoardIDPresent(BOARD_ID_VORN2));
    EXPECT_FALSE(scan.BoardIDPresent(BOARD_ID_VORNX));
}

// Masks 1, 16, 32 and their sum 49 pick no family; 2 picks type 2 and 12 picks types 4 and 8. The
// PAVON card is never listed, even under 0xFFFF.
TEST_F(BoardScan, MasksPickFamiliesAndNeverTheOthers) {
    Add(BOARD_ID_PAVON, BOARDTYPE_PAVON);
    Add(BOARD_ID_TARN_SD);
    Add(BOARD_ID_VORN_HD);
    Add(BOARD_ID_TARN2);
    struct Case {
        uint16_t mask;
        const char* found;
    };
    constexpr Case cases[] = {
        {1, ""}, {16, ""}, {32, ""}, {49, ""},
        {2, "2/0/10111900 "},
        {12, "4/0/10133900 8/0/10174700 "},
        {0xFFFF, "2/0/10111900 4/0/10133900 8/0/10174700 "},
    };
    for (const auto& c : cases) {
        // Under mask 12 the type 2 card is skipped, so TARN2 is the only type 8 board and gets
        // number 0.
        CMAVKBoardScan scan(true, c.mask);
        EXPECT_EQ(Found(scan), c.found) << "mask " << c.mask;
    }
}

TEST_F(BoardScan, DescriptionsAreNameHyphenNumberCutToTheField) {
    Add(BOARD_ID_TARN2);
    cardsim::SimCardConfig unnamed = MAVKSimCardConfig(BOARD_ID_TARN2);
    // An ID the name table does not know gives an empty name, so the description is just " - 1".
    unnamed.boardID = 0x12345678;
    cardsim::SimBus::Instance().AddCard(unnamed);
    cardsim::SimCard& unreadable = Add(BOARD_ID_VORN2);
    // Failing reads of register 50 leave the ID unreadable: the record gets ID 0xFFFFFFFF and the
    // name "BOARD NOT FOUND".
    unreadable.FailRegisterRead(50);
    CMAVKBoardScan scan(true, 14);
    ASSERT_EQ(scan.GetBoardList().size(), 3u);
    EXPECT_STREQ(scan.GetBoardList()[0].boardDescription, "TARN2  - 0");
    EXPECT_STREQ(scan.GetBoardList()[1].boardDescription, " - 1");
    EXPECT_EQ(scan.GetBoardList()[1].boardID, 0x12345678u);
    // A board whose ID cannot be read: the number no longer fits.
    EXPECT_STREQ(scan.GetBoardList()[2].boardDescription, "BOARD NOT FOUND  - ");
    EXPECT_EQ(scan.GetBoardList()[2].boardID, 0xFFFFFFFFu);
    // The counts of an unreadable board come from the table entry for BOARD_ID_NOT_FOUND.
    EXPECT_EQ(scan.GetBoardList()[2].videoInputCount, MAVKBoardGetNumVideoInputs(BOARD_ID_NOT_FOUND));
}

// Each simulated board ID is put on the bus alone and scanned with every family bit set;
// PAVON-type boards must give no record at all.
TEST_F(BoardScan, EveryBoardsRecordComesFromTheCapabilityTable) {
    for (const MAVKBoardID id : MAVKSimBoardIDs()) {
        SCOPED_TRACE(MAVKBoardIDString(id));
        cardsim::ScopedSimCards sims{MAVKSimCardConfig(id)};
        CMAVKBoardScan scan(true, 0xFFFF);
        if (MAVKBoardGetBoardType(id) == BOARDTYPE_PAVON) {
            EXPECT_TRUE(scan.GetBoardList().empty());
            continue;
        }
        ASSERT_EQ(scan.GetBoardList().size(), 1u);
        const OurBoardInfo& b = scan.GetBoardList()[0];
        EXPECT_EQ(b.boardType, static_cast<int32_t>(MAVKBoardGetBoardType(id)));
        EXPECT_EQ(b.boardID, id);
        std::string name;
        GetMAVKBoardString(id, name);
        // The description is the table's name, " - " and board number, cut to its first 19
        // characters.
        EXPECT_EQ(std::string(b.boardDescription), (name + " - 0").substr(0, 19));
        // Pairs of the record's field and the table's value; the index in the failure message
        // names the pair.
        const uint32_t counts[][2] = {
            {b.videoInputCount, MAVKBoardGetNumVideoInputs(id)},
            {b.videoOutputCount, MAVKBoardGetNumVideoOutputs(id)},
            {b.analogVideoOutputCount, MAVKBoardGetNumAnlgVideoOutputs(id)},
            {b.analogVideoInputCount, MAVKBoardGetNumAnlgVideoInputs(id)},
            {b.inputConverterCount, MAVKBoardGetNumInputConverters(id)},
            {b.outputConverterCount, MAVKBoardGetNumOutputConverters(id)},
            {b.upConverterCount, MAVKBoardGetNumUpConverters(id)},
            {b.downConverterCount, MAVKBoardGetNumDownConverters(id)},
            {b.downConverterDelay, MAVKBoardGetDownConverterDelay(id)},
            {b.analogAudioInChannels, MAVKBoardGetNumAnalogAudioInputChannels(id)},
            {b.aesAudioInChannels, MAVKBoardGetNumAESAudioInputChannels(id)},
            {b.embeddedAudioInChannels, MAVKBoardGetNumEmbeddedAudioInputChannels(id)},
            {b.analogAudioOutChannels, MAVKBoardGetNumAnalogAudioOutputChannels(id)},
            {b.aesAudioOutChannels, MAVKBoardGetNumAESAudioOutputChannels(id)},
            {b.embeddedAudioOutChannels, MAVKBoardGetNumEmbeddedAudioOutputChannels(id)},
            {b.dmaEngineCount, MAVKGetNumDMAEngines(id)},
            {b.pingLEDMask, MAVKBoardGetPingLED(id)},
        };
        for (size_t i = 0; i < std::size(counts); ++i) EXPECT_EQ(counts[i][0], counts[i][1]) << "count " << i;
        const bool flags[][2] = {
            {b.hasDVCProHD, MAVKBoardCanDoDVCProHD(id)},
            {b.hasQREZ, MAVKBoardCanDoQREZ(id)},
            {b.hasHDV, MAVKBoardCanDoHDV(id)},
            {b.hasQuarterExpand, MAVKBoardCanDoQuarterExpand(id)},
            {b.hasVideoProcessing, MAVKBoardCanDoVideoProcessing(id)},
            {b.hasDualLink, MAVKBoardCanDoDualLink(id)},
            {b.hasColorCorrection, MAVKBoardCanDoColorCorrection(id)},
            {b.hasProgrammableCSC, MAVKBoardCanDoProgrammableCSC(id)},
            {b.hasRGBPlusAlphaOut, MAVKBoardCanDoRGBPlusAlphaOut(id)},
            {b.hasBreakoutBox, MAVKBoardCanDoBreakoutBox(id)},
            {b.hasProcAmp, MAVKBoardCanDoProcAmp(id)},
            {b.has2KVideo, MAVKBoardCanDo2KVideo(id)},
        };
        for (size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i][0], flags[i][1]) << "flag " << i;
        // The audio lists are empty exactly when the table says the board has no audio.
        EXPECT_EQ(b.sampleRates.empty(), !MAVKBoardCanDoAudio(id));
        EXPECT_EQ(b.outputSources.empty(), !MAVKBoardCanDoAudio(id));
    }
}

TEST_F(BoardScan, AudioListsFollowTheBoardAndItsAESInput) {
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARN2);
    ASSERT_TRUE(MAVKBoardCanDoAudio(BOARD_ID_TARN2));
    const bool analog = MAVKBoardCanDoAnalogAudio(BOARD_ID_TARN2);
    struct Case {
        uint32_t audioStatus;   // register 24's read-only bits
        bool readFails;
        bool aes;
    };
    // Cases: no AES bit; bit 21 set; and bit 21 set but the register read fails, which must hide
    // AES just as a clear bit does.
    constexpr Case cases[] = {{0, false, false}, {1u << 21, false, true}, {1u << 21, true, false}};
    for (const auto& c : cases) {
        // The same config is reused with only the status changed, and each case builds its own
        // card from it.
        config.reg24Status = c.audioStatus;
        cardsim::ScopedSimCards sims{config};
        if (c.readFails) sims[0].FailRegisterRead(24);
        CMAVKBoardScan scan(true, 14);
        ASSERT_EQ(scan.GetBoardList().size(), 1u);
        const OurBoardInfo& b = scan.GetBoardList()[0];
        // Input sources are always SDI, then AES when register 24 reads with bit 21 set, then
        // analog when the table allows it.
        std::vector<AudioSourceEnum> inputs{kSourceSDI};
        if (c.aes) inputs.push_back(kSourceAES);
        if (analog) inputs.push_back(kSourceAnalog);
        EXPECT_EQ(b.inputSources, inputs) << c.audioStatus << " " << c.readFails;
        EXPECT_EQ(b.outputSources, std::vector<AudioSourceEnum>{kSourceOutput});
        EXPECT_EQ(b.sampleWidths, std::vector<AudioBitsPerSampleEnum>{k32BitsPerSample});
        std::vector<AudioSampleRateEnum> rates{k48KHzSampleRate};
        if (MAVKBoardCanDoAudio96K(BOARD_ID_TARN2)) rates.push_back(k96KHzSampleRate);
        EXPECT_EQ(b.sampleRates, rates);
        std::vector<AudioChannelsPerFrameEnum> channels;
        if (MAVKBoardCanDoAudio2Channels(BOARD_ID_TARN2)) channels.push_back(k2ChannelsPerFrame);
        if (MAVKBoardCanDoAudio6Channels(BOARD_ID_TARN2)) channels.push_back(k6ChannelsPerFrame);
        if (MAVKBoardCanDoAudio8Channels(BOARD_ID_TARN2)) channels.push_back(k8ChannelsPerFrame);
        EXPECT_EQ(b.channelCounts, channels);
        // Guards the case where all three channel lists would be empty and the comparison above
        // would pass trivially.
        EXPECT_FALSE(channels.empty());
    }
}

TEST_F(BoardScan, ABoardWithoutAudioHasEmptyListsAndNoChannels) {
    // PAVON2 is listed under mask 14, unlike the PAVON card earlier, so its empty audio lists can
    // be checked.
    Add(BOARD_ID_PAVON2);
    CMAVKBoardScan scan(true, 14);
    ASSERT_EQ(scan.GetBoardList().size(), 1u);
    const OurBoardInfo& b = scan.GetBoardList()[0];
    EXPECT_TRUE(b.sampleRates.empty());
    EXPECT_TRUE(b.channelCounts.empty());
    EXPECT_TRUE(b.sampleWidths.empty());
    EXPECT_TRUE(b.inputSources.empty());
    EXPECT_TRUE(b.outputSources.empty());
    EXPECT_EQ(b.analogAudioInChannels + b.aesAudioInChannels + b.embeddedAudioInChannels +
                  b.analogAudioOutChannels + b.aesAudioOutChannels + b.embeddedAudioOutChannels,
              0);
}

// A board already opened by a CMAVKStatus is still found exactly once. The scan leaves only the
// holder's connection open, and the holder keeps its board and ID.
TEST_F(BoardScan, ABoardHeldOpenIsFoundOnceAndStaysOpen) {
    Add(BOARD_ID_TARN2);
    CMAVKStatus holder;
    ASSERT_TRUE(holder.Open(0, false, BOARDTYPE_ZEBTARN));
    CMAVKBoardScan scan(true, 14);
    EXPECT_EQ(Found(scan), "8/0/10174700 ");
    EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 1u);
    EXPECT_TRUE(holder.BoardOpened());
    EXPECT_EQ(holder.GetBoardID(), BOARD_ID_TARN2);
    // Closed here so the connection check in TearDown sees zero.
    holder.Close();
}

// FailNextOpen fails only the next open: the first scan drops the whole type 8 family without
// failing, and the rescan finds it.
TEST_F(BoardScan, AFamilyThatFailsToOpenEndsQuietly) {
    cardsim::SimCard& failing = Add(BOARD_ID_TARN2);
    Add(BOARD_ID_VORN_HD);
    failing.FailNextOpen(iokit::kIOReturnError);
    CMAVKBoardScan scan(true, 14);
    EXPECT_EQ(Found(scan), "4/0/10133900 ");
    scan.ScanHardware(14);
    EXPECT_EQ(Found(scan), "4/0/10133900 8/0/10174700 ");
}

TEST_F(BoardScan, CopiesCarryTheListAndRescansSeeNewBoards) {
    Add(BOARD_ID_TARN2);
    CMAVKBoardScan scan(true, 14);
    // A scan built with false has not scanned yet, so assigned starts with no records even though
    // a card is present.
    CMAVKBoardScan copy(scan);
    CMAVKBoardScan assigned(false, 14);
    EXPECT_EQ(assigned.GetBoardCount(), 0u);
    assigned = scan;
    // Assigned to itself through another name, as a caller holding two references would.
    const CMAVKBoardScan& itself = assigned;
    // Self-assignment through an alias must keep the list intact.
    assigned = itself;
    for (const CMAVKBoardScan* s : {&copy, &assigned}) {
        EXPECT_EQ(Found(*s), "8/0/10174700 ");
        EXPECT_EQ(s->GetBoardCount(), 1u);
    }

    Add(BOARD_ID_VORN_HD);
    OurBoardInfo info;
    // Without the trailing true the copy answers from its old list and misses the new board; with
    // true it rescans first.
    EXPECT_FALSE(copy.BoardTypePresent(BOARDTYPE_THD));
    EXPECT_TRUE(copy.BoardTypePresent(BOARDTYPE_THD, true));
    EXPECT_TRUE(scan.BoardIDPresent(BOARD_ID_VORN_HD, true));
    ASSERT_TRUE(assigned.GetBoardInfo(0, info, true));
    // After the rescan, type 4 sorts ahead of type 8, so number 0 now finds the VORN_HD board.
    EXPECT_EQ(info.boardType, 4);
    EXPECT_EQ(assigned.GetBoardCount(), 2u);
    EXPECT_EQ(Found(scan), Found(assigned));
}

// Runs the scan program on the cards the text lists; its output.
std::string ScanProgram(const std::string& cards) {
    // The probe sees the given list in TARN_SIM_CARDS and an empty TARN_SIM_STATE_DIR; each list
    // entry is a board type and a name.
    return ProgramOutput("TARN_SIM_CARDS='" + cards + "' TARN_SIM_STATE_DIR= " + TARN_BOARD_SCAN_PROBE);
}

TEST(BoardScanProgram, FindsTheCardsOfItsEnvironment) {
    // The program prints the type 4 board first although it is listed second, then a closing
    // count; an empty list prints only "0 boards".
    EXPECT_EQ(ScanProgram("8:TARN2,4:VORN_HD"),
              "type 4 number 0 id 10133900 \"OEM HD  - 0\"\n"
              "type 8 number 0 id 10174700 \"TARN2  - 0\"\n"
              "2 boards\n");
    EXPECT_EQ(ScanProgram(""), "0 boards\n");
}

}  // namespace
