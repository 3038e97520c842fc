/*
 * Checks the text and numeric answers of the card status queries: identity, versions, serial
 * number, bitfile information and video formats. Most tests open a status object on a simulated
 * board through OpenCard. Others use one with no board, or poke registers, fail reads or fail a
 * driver selector to reach the sentinel and error paths. A subclass replaces the driver-version
 * query so each version word's text can be checked directly. Outputs are preset to stale or marker
 * values so a test can tell a rewritten or cleared text from one left untouched.
 */
#include "classes/mavkstatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "classes/mavkboardfeatures.h"
#include "classes/mavkenumnames.h"
#include "classes/register/opencard.h"
#include "iokit/ioreturn.h"

namespace {

using StatusCard = OpenCard<CMAVKStatus>;

// A status object whose driver answers a chosen version word.
class VersionWordStatus : public CMAVKStatus {
public:
    explicit VersionWordStatus(uint32_t word) : word_(word) {}
    using CMAVKStatus::GetDriverVersion;
    // Answers the chosen word and succeeds. The using-declaration above keeps any other base
    // overloads of this name visible beside the override.
    bool GetDriverVersion(uint32_t* version) override {
        *version = word_;
        return true;
    }

private:
    uint32_t word_;
};

// Lowercase hexadecimal with no prefix or leading zeros; nine bytes hold eight digits and the
// terminator, so 0x10174700 gives "10174700".
std::string HexOf(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The simulator answers board version 3, PCI FPGA version 0x12 and serial "SIM00001" on every
// board. The version text is the board name with the number appended. The PCI FPGA text is
// decimal, so 0x12 reads "18".
TEST(CardStatus, EveryBoardReportsItsIdentityVersionsAndFormat) {
    for (const MAVKBoardID id : MAVKSimBoardIDs()) {
        SCOPED_TRACE(HexOf(id));
        StatusCard open(id);
        CMAVKStatus& status = open.card;
        ASSERT_TRUE(status.BoardOpened());
        std::string name;
        GetMAVKBoardString(id, name);

        std::string text = "stale";
        status.GetBoardIDString(text);
        EXPECT_EQ(text, HexOf(id));
        text = "stale";
        status.GetBoardString(text);
        EXPECT_EQ(text, name);
        EXPECT_EQ(status.GetBoardVersion(), 3);
        status.GetBoardVersionString(text);
        EXPECT_EQ(text, name + "3");
        EXPECT_EQ(status.GetPCIFPGAVersion(), 0x12);
        status.GetPCIFPGAVersionString(text);
        EXPECT_EQ(text, "18");
        status.GetFPGAVersionString(text);
        EXPECT_EQ(text, "2005/06/01 at 12:00:00");
        status.GetDriverVersionString(text);
        EXPECT_EQ(text, "0.0");  // the platform's driver-version query never answers
        EXPECT_TRUE(status.GetSerialNumberString(text));
        EXPECT_EQ(text, "SIM00001");

        // The frame buffer starts in 1080i 59.94 on boards that can do HD video and in 525 59.94
        // on the others.
        const MAVKVideoFormat powerUp =
            MAVKBoardCanDoHDVideo(id) ? MAVK_FORMAT_1080i_5994 : MAVK_FORMAT_525_5994;
        status.GetFrameBufferVideoFormatString(text);
        EXPECT_EQ(text, MAVKVideoFormatDisplayString(powerUp));
    }
}

// The TARN2's board name ends in a space, so its version text reads "TARN2 3".
TEST(CardStatus, Tarn2NamesAndVersionText) {
    StatusCard open(BOARD_ID_TARN2);
    std::string text;
    open.card.GetBoardIDString(text);
    EXPECT_EQ(text, "10174700");
    open.card.GetBoardString(text);
    EXPECT_EQ(text, "TARN2 ");
    open.card.GetBoardVersionString(text);
    EXPECT_EQ(text, "TARN2 3");
}

// The numbers and texts of a board whose registers cannot be read.
void ExpectReadSentinels(CMAVKStatus& status) {
    EXPECT_EQ(status.GetBoardID(), BOARD_ID_NOT_FOUND);
    EXPECT_EQ(status.GetBoardVersion(), -1);
    EXPECT_EQ(status.GetPCIFPGAVersion(), -1);
    EXPECT_EQ(status.GetSerialNumberLow(), 0u);
    EXPECT_EQ(status.GetSerialNumberHigh(), 0u);
    EXPECT_FALSE(status.GetInput1Autotimed());
    EXPECT_FALSE(status.GetInput2Autotimed());
    std::string text;
    status.GetBoardIDString(text);
    // The unfound board ID prints as "ffffffff", while the -1 versions print as 65535.
    EXPECT_EQ(text, "ffffffff");
    status.GetBoardVersionString(text);
    EXPECT_EQ(text, "BOARD NOT FOUND 65535");
    status.GetPCIFPGAVersionString(text);
    EXPECT_EQ(text, "65535");
}

// A default-constructed status has no board. Its serial text is eight NUL bytes, though the call
// reports success. Its input format text is cleared. Its failed bitfile query leaves the outputs
// untouched.
TEST(CardStatus, WithoutABoardEveryQueryAnswersItsSentinel) {
    CMAVKStatus status;
    ExpectReadSentinels(status);
    std::string text;
    status.GetBoardString(text);
    EXPECT_EQ(text, "BOARD NOT FOUND ");
    status.GetFPGAVersionString(text);
    EXPECT_EQ(text, "Unavailable");
    status.GetDriverVersionString(text);
    EXPECT_EQ(text, "0.0");
    EXPECT_TRUE(status.GetSerialNumberString(text));
    EXPECT_EQ(text, std::string(8, '\0'));
    status.GetFrameBufferVideoFormatString(text);
    EXPECT_EQ(text, "Unsupported format");
    text = "stale";
    status.GetInput1VideoFormatString(text);
    EXPECT_EQ(text, "");

    uint32_t bytes = 7;
    std::string date = "d";
    std::string time = "t";
    EXPECT_FALSE(status.GetBitFileInformation(bytes, date, time));
    EXPECT_EQ(bytes, 7u);
    EXPECT_EQ(date, "d");
    EXPECT_EQ(time, "t");
}

TEST(CardStatus, FailedReadsAnswerSentinelsOnAnOpenBoard) {
    StatusCard open(BOARD_ID_TARN2);
    CMAVKStatus& status = open.card;
    // With these reads failing, among them the serial words in registers 54 and 55, an open board
    // gives the same answers as no board.
    for (const uint32_t reg : {21u, 22u, 48u, 50u, 54u, 55u}) open.sim().FailRegisterRead(reg);
    ExpectReadSentinels(status);
}

// As these cases show, bits 4 to 7 give the major number, bits 0 to 3 the minor and bits 8 to 12
// the point. Bit 14 adds Beta and bit 15 adds Debug. A zero point is dropped unless Beta is set.
// The other high bits are ignored, so 0xFFFF2021 gives "2.1".
TEST(CardStatus, DriverVersionText) {
    struct Case {
        uint32_t word;
        const char* text;
    };
    constexpr Case cases[] = {
        {0x0312, "1.2.3"},          {0x4312, "1.2 Beta 3"},  {0xC312, "1.2 Beta 3 Debug"},
        {0x8312, "1.2.3 Debug"},    {0x0012, "1.2"},         {0x4012, "1.2 Beta 0"},
        {0x1F21, "2.1.31"},         {0xFFFF2021, "2.1"},     {0x00FF, "15.15"},
    };
    for (const auto& c : cases) {
        VersionWordStatus status(c.word);
        std::string text = "stale";
        status.GetDriverVersionString(text);
        EXPECT_EQ(text, c.text) << std::hex << c.word;
    }
}

// The low word gives the first four characters and the high word the next four, lowest byte first,
// so 0x31303041 reads 'A', '0', '0', '1'. The text is always the eight raw bytes. The result is
// true only if everything before the first NUL is a letter, digit, space or hyphen, so an
// underscore, byte 7 or 0xE9 fails.
TEST(CardStatus, SerialNumberDecoding) {
    struct Case {
        uint32_t low;
        uint32_t high;
        std::array<char, 8> text;
        bool valid;
    };
    const Case cases[] = {
        {0x31303041, 0x2D5A5942, {'A', '0', '0', '1', 'B', 'Y', 'Z', '-'}, true},
        {0x20617A5A, 0x39303030, {'Z', 'z', 'a', ' ', '0', '0', '0', '9'}, true},
        {0x00003141, 0x07070707, {'A', '1', 0, 0, 7, 7, 7, 7}, true},  // only what precedes the NUL counts
        {0x31073041, 0, {'A', '0', 7, '1', 0, 0, 0, 0}, false},
        {0x000000E9, 0, {'\xE9', 0, 0, 0, 0, 0, 0, 0}, false},  // Latin-1 letters are not serial characters
        {0x5F313131, 0x31313131, {'1', '1', '1', '_', '1', '1', '1', '1'}, false},
        {0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    // One card serves every case; the two serial registers are poked afresh before each query.
    StatusCard open(BOARD_ID_TARN2);
    for (const auto& c : cases) {
        open.sim().PokeReg(54, c.low);
        open.sim().PokeReg(55, c.high);
        std::string text;
        EXPECT_EQ(open.card.GetSerialNumberString(text), c.valid) << std::hex << c.low << " " << c.high;
        EXPECT_EQ(text, std::string(c.text.data(), c.text.size())) << std::hex << c.low << " " << c.high;
    }
}

// Builds a 1024-byte bitfile block with the info struct at its start. Each text is copied up to
// its field's size, so a text that fills its field has no terminating zero, and the rest of the
// block stays zero.
std::array<uint8_t, 1024> BitfileBlock(uint32_t bytes, const char* date, const char* time,
                                       const char* design) {
    std::array<uint8_t, 1024> block{};
    BITFILE_INFO_STRUCT info{};
    info.structVersion = kBitfileInfoVersion;
    info.structSize = sizeof info;
    info.numBytes = bytes;
    std::memcpy(info.dateStr, date, std::min(std::strlen(date), sizeof info.dateStr));
    std::memcpy(info.timeStr, time, std::min(std::strlen(time), sizeof info.timeStr));
    std::memcpy(info.designNameStr, design, std::min(std::strlen(design), sizeof info.designNameStr));
    std::memcpy(block.data(), &info, sizeof info);
    return block;
}

TEST(CardStatus, BitfileTextsAreBoundedByTheirFields) {
    StatusCard open(BOARD_ID_TARN2);
    // Date and time fill their 16 bytes with no terminating zero.
    open.sim().SetBitfileInfo(0, BitfileBlock(123456, "2006/12/31 Sunda", "23:59:59 evening",
                                              "designdesignname"));
    uint32_t bytes = 0;
    std::string date;
    std::string time;
    ASSERT_TRUE(open.card.GetBitFileInformation(bytes, date, time));
    EXPECT_EQ(bytes, 123456u);
    EXPECT_EQ(date, "2006/12/31 Sunda");
    EXPECT_EQ(time, "23:59:59 evening");

    // The FPGA version text joins date and time with " at ", so an empty time leaves a trailing "
    // at ".
    open.sim().SetBitfileInfo(0, BitfileBlock(9, "2007/01/02", "", "x"));
    std::string text;
    open.card.GetFPGAVersionString(text);
    EXPECT_EQ(text, "2007/01/02 at ");
}

// Selector 20 answers the bitfile query here. When the driver reports not-ready, the outputs keep
// their earlier values and the FPGA version text becomes "Unavailable".
TEST(CardStatus, BitfileInformationRefusedByTheDriverLeavesTheOutputs) {
    StatusCard open(BOARD_ID_TARN2);
    open.sim().FailSelector(20, iokit::kIOReturnNotReady);
    uint32_t bytes = 5;
    std::string date = "d";
    std::string time = "t";
    EXPECT_FALSE(open.card.GetBitFileInformation(bytes, date, time));
    EXPECT_EQ(bytes, 5u);
    EXPECT_EQ(date, "d");
    EXPECT_EQ(time, "t");
    std::string text;
    open.card.GetFPGAVersionString(text);
    EXPECT_EQ(text, "Unavailable");
}

// A fresh TARN2 has no detected input, so the input text is cleared, yet both inputs report
// auto-timed. The third argument of SetInputFormat sets each input's auto-timing, and the queries
// follow it as it changes.
TEST(CardStatus, DetectedInputsAndAutoTiming) {
    StatusCard open(BOARD_ID_TARN2);
    CMAVKStatus& status = open.card;
    std::string text = "stale";
    status.GetInput1VideoFormatString(text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(status.GetInput1Autotimed());
    EXPECT_TRUE(status.GetInput2Autotimed());

    open.sim().SetInputFormat(1, MAVK_FORMAT_720p_5994, true);
    open.sim().SetInputFormat(2, MAVK_FORMAT_625_5000, false);
    open.sim().SetReferenceFormat(MAVK_FORMAT_525_5994);
    status.GetInput1VideoFormatString(text);
    EXPECT_EQ(text, MAVKVideoFormatDisplayString(MAVK_FORMAT_720p_5994));
    status.GetInput2VideoFormatString(text);
    EXPECT_EQ(text, MAVKVideoFormatDisplayString(MAVK_FORMAT_625_5000));
    status.GetReferenceVideoFormatString(text);
    EXPECT_EQ(text, MAVKVideoFormatDisplayString(MAVK_FORMAT_525_5994));
    EXPECT_TRUE(status.GetInput1Autotimed());
    EXPECT_FALSE(status.GetInput2Autotimed());

    open.sim().SetInputFormat(1, MAVK_FORMAT_1080i_5000, false);
    open.sim().SetInputFormat(2, MAVK_FORMAT_1080i_5000, true);
    EXPECT_FALSE(status.GetInput1Autotimed());
    EXPECT_TRUE(status.GetInput2Autotimed());
}

// Formats 2 and 67 have display texts, while 35 and 0 have empty ones, which clear the text.
// Values from 68 up lie past the table and leave the text as it was.
TEST(CardStatus, VideoFormatTextOnlyWithinTheTable) {
    struct Case {
        uint32_t format;
        std::string text;
    };
    const Case cases[] = {
        {2, MAVKVideoFormatDisplayString(MAVK_FORMAT_1080i_5994)},
        {67, MAVKVideoFormatDisplayString(MAVK_FORMAT_2K_2400)},
        {35, ""},
        {0, ""},
        {68, "stale"},
        {0xFFFFFFFF, "stale"},
    };
    // Makes sure case 2 really has a non-empty text, so it differs from the empty-entry cases.
    ASSERT_NE(cases[0].text, "");
    for (const auto& c : cases) {
        std::string text = "stale";
        CMAVKStatus::GetVideoFormatString(static_cast<MAVKVideoFormat>(c.format), text);
        EXPECT_EQ(text, c.text) << c.format;
    }
}

// Each call returns -1 and prints the deprecation line to standard error again, so two calls print
// it twice.
TEST(CardStatus, FPGAVersionIsDeprecatedOnEveryCall) {
    CMAVKStatus status;
    const std::string line =
        "CMAVKStatus::GetFPGAVersion() is deprecated. Use CMAVKStatus::GetFPGAVersionString() instead\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(status.GetFPGAVersion(), -1);
    EXPECT_EQ(status.GetFPGAVersion(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line);
}

}  // namespace
