// Output frames prepared from the feeder's records, on a recording Muxer.
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "componentsupport/media/pixelformats.h"
#include "support/recordfeeder.h"
#include "videooutfixture.h"

namespace videoouttest {
namespace {

using QYX::Brisa::DecompressRecord;
using QYX::Mux::Brisa::FrameOut;

class FramePrepTest : public VideoOutTest {
protected:
    void TearDown() override {
        if (begun) {
            EXPECT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        }
        EXPECT_EQ(feeder.NotCompletedOnce(), std::vector<int>{});
        VideoOutTest::TearDown();
    }
    // Opens, picks the mode of that name and begins.
    void BeginOn(const char* name) {
        ASSERT_EQ(Open(), noErr);
        for (const auto& [number, info] : object().ModeTable()) {
            if (std::string(info.name) != name) continue;
            ASSERT_EQ(Call(kQTVideoOutputSetDisplayModeSelect, int32_t{number}), noErr);
            ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
            begun = true;
            return;
        }
        FAIL() << "no mode " << name;
    }
    // Queues the record and has it copied into an output frame and shown;
    // the slot as the Muxer got it, with its picture copied out.
    struct Out {
        DecompressRecord slot;
        std::string picture;
        uint32_t repeatCount;
        std::array<uint32_t, 4> scaling;  // DVCPRO HD, 'Qrez', aspect, half size
    };
    Out Play(DecompressRecord r) {
        EXPECT_EQ(object().BandDecompress(&r), noErr);
        FrameOut frame;
        EXPECT_TRUE(muxer.RequestOutputFrame(&frame));
        Out out{*frame.GetRecordSlot(), {}, frame.GetFrameInfo().repeatCount,
                {frame.dvcproHDScaling, frame.qrezScaling, frame.aspectScaling, frame.halfSizeScaling}};
        const DecompressRecord& s = out.slot;
        if (s.fbData) out.picture.assign(s.fbData, s.fbSize);
        EXPECT_TRUE(muxer.ReportFrameShown(&frame));
        return out;
    }
    // Row r of a picture as bytes.
    static std::string Row(const std::string& picture, uint32_t rowBytes, uint32_t row, uint32_t from = 0,
                           uint32_t length = 16) {
        return picture.substr(size_t{row} * rowBytes + from, length);
    }

    testsupport::RecordFeeder feeder;
    bool begun = false;
};

TEST_F(FramePrepTest, AnAlignedCardFormatSourceIsNotConverted) {
    quicktime::SetProcessSignature('TVOD');
    BeginOn("1080i29.97 10 Bit");
    const Out out = Play(feeder.Timed(feeder.Frame(1920, 1080, 'v210', 5120), 100, 100, 2997));
    EXPECT_EQ(out.slot.fbData, nullptr);
    EXPECT_EQ(out.slot.fbFormat, 'v210');
    EXPECT_EQ(out.repeatCount, 1u);
}

TEST_F(FramePrepTest, TheSourceSizeChoosesTheCardsScalingAndFrameFormat) {
    struct Case {
        const char* mode;
        uint32_t width, height;
        OSType format;
        bool cardScales;  // the Muxer's scaling answers, all four
        std::array<uint32_t, 4> scaling;
        OSType fbFormat;
        uint32_t fbWidth, fbHeight;
        bool converted;
    };
    const Case cases[] = {
        {"1080i29.97   8 Bit", 1920, 1080, '2vuy', true, {0, 0, 0, 0}, '2vuy', 1920, 1080, false},
        {"1080i29.97   8 Bit", 1280, 1080, '2vuy', true, {1, 0, 0, 0}, '2vuy', 1280, 1080, false},
        {"1080i29.97   8 Bit", 640, 540, '2vuy', true, {1, 0, 0, 1}, '2vuy', 1280, 1080, false},
        {"1080i29.97   8 Bit", 1440, 1080, '2vuy', true, {0, 0, 1, 0}, '2vuy', 1440, 1080, false},
        {"1080i29.97   8 Bit", 720, 540, '2vuy', true, {0, 0, 1, 1}, '2vuy', 1440, 1080, false},
        {"1080i29.97   8 Bit", 960, 540, '2vuy', true, {0, 0, 0, 1}, '2vuy', 1920, 1080, false},
        {"1080i29.97   8 Bit", 960, 540, 'Qrez', true, {0, 1, 0, 1}, 'Qrez', 960, 540, false},
        {"720p59.94   8 Bit", 960, 720, '2vuy', true, {1, 0, 0, 0}, '2vuy', 960, 720, false},
        {"720p59.94   8 Bit", 480, 360, '2vuy', true, {1, 0, 0, 1}, '2vuy', 960, 720, false},
        {"720p59.94   8 Bit", 640, 360, '2vuy', true, {0, 0, 0, 1}, '2vuy', 1280, 720, false},
        {"525i29.97   8 Bit", 360, 243, '2vuy', true, {0, 0, 0, 1}, '2vuy', 720, 486, false},
        {"625i25   8 Bit", 360, 288, '2vuy', true, {0, 0, 0, 1}, '2vuy', 720, 576, false},
        {"1080i29.97 10 Bit", 1920, 1080, 'R10k', true, {0, 0, 0, 0}, 'R10k', 1920, 1080, false},
        // A card that cannot scale gets every picture at its own size.
        {"1080i29.97   8 Bit", 1440, 1080, '2vuy', false, {0, 0, 0, 0}, '2vuy', 1920, 1080, true},
        {"1080i29.97   8 Bit", 960, 540, '2vuy', false, {0, 0, 0, 0}, '2vuy', 1920, 1080, true},
        {"525i29.97   8 Bit", 360, 243, '2vuy', false, {0, 0, 0, 0}, '2vuy', 720, 486, true},
    };
    quicktime::SetProcessSignature('TVOD');
    for (const Case& c : cases) {
        muxer.answers.supportsDVCProHD = muxer.answers.supportsQrez = muxer.answers.supportsAspectScaling =
            muxer.answers.supportsHardwareScaling = c.cardScales;
        BeginOn(c.mode);
        const uint32_t rowBytes = c.format == 'R10k' ? c.width * 4 : c.width * 2;
        const Out out = Play(feeder.Timed(feeder.Frame(c.width, c.height, c.format, rowBytes), 0, 1001, 30000));
        const std::string what = std::string(c.mode) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(out.scaling, c.scaling) << what;
        EXPECT_EQ(out.slot.fbFormat, c.fbFormat) << what;
        EXPECT_EQ(out.slot.fbWidth, c.fbWidth) << what;
        EXPECT_EQ(out.slot.fbHeight, c.fbHeight) << what;
        EXPECT_EQ(out.slot.fbData != nullptr, c.converted) << what;
        ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        begun = false;
        Close(instance());
    }
}

TEST_F(FramePrepTest, A640By480PictureSitsInBlackOn525Lines) {
    BeginOn("525i29.97   8 Bit");
    for (const bool swap : {false, true}) {
        DecompressRecord r = feeder.Timed(feeder.Frame(640, 480, '2vuy', 1280, 0xA5), 100, 100, 2997);
        r.swapFields = swap;
        const Out out = Play(r);
        ASSERT_NE(out.slot.fbData, nullptr);
        const uint32_t rb = out.slot.fbRowBytes;
        const std::string black = std::string("\x80\x10", 2) + std::string("\x80\x10", 2);
        const uint32_t top = swap ? 3 : 4;
        EXPECT_EQ(Row(out.picture, rb, top - 1, 80, 4), black) << swap;
        EXPECT_EQ(Row(out.picture, rb, top, 76, 4), black) << swap;
        EXPECT_EQ(Row(out.picture, rb, top, 80, 4), std::string(4, '\xA5')) << swap;
        EXPECT_EQ(Row(out.picture, rb, top + 479, 80 + 1276, 4), std::string(4, '\xA5')) << swap;
        EXPECT_EQ(Row(out.picture, rb, top + 479, 80 + 1280, 4), black) << swap;
        EXPECT_EQ(Row(out.picture, rb, top + 480, 80, 4), black) << swap;
    }
}

// The 10-bit luma of pixel x of a '2vuy' or 'v210' row.
uint32_t Luma(const std::string& row, OSType format, uint32_t x) {
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(row[at])); };
    if (format == '2vuy') return byte(size_t{x} * 2 + 1) << 2;
    // Each 6-pixel group's lumas: word and shift.
    constexpr std::pair<uint32_t, uint32_t> kLumas[] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
    const auto [word, shift] = kLumas[x % 6];
    const size_t at = size_t{x} / 6 * 16 + word * 4;
    const uint32_t value = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
    return (value >> shift) & 0x3FF;
}

// A picture of another shape than the frame's is scaled to fit inside it
// at its own shape, with video black around it, bars whose edges fall on
// whole pixel groups; one of the frame's shape as shown, or nearly so,
// fills it as every picture did.
TEST_F(FramePrepTest, APictureOfAnotherShapeKeepsItsShapeInVideoBlack) {
    struct Case {
        const char* mode;
        uint32_t width, height;
        uint32_t left, top, areaWidth, areaHeight;  // of the picture in the card's frame
    };
    const Case cases[] = {
        {"1080psf24   8 Bit", 2048, 1080, 0, 34, 1920, 1012},  // 2K, 6 % wider than the frame
        {"1080psf24 10 Bit", 2048, 1080, 0, 34, 1920, 1012},
        {"1080i29.97   8 Bit", 720, 486, 240, 0, 1440, 1080},  // 525's 4:3 in a 16:9 frame
        {"720p59.94 10 Bit", 720, 486, 162, 0, 960, 720},      // bars of whole 'v210' groups
        {"525i29.97   8 Bit", 1920, 1080, 0, 61, 720, 364},    // 16:9 in 525's 4:3
        // Filled: alike within 1 %, or alike as shown.
        {"1080i29.97   8 Bit", 1918, 1080, 0, 0, 1920, 1080},
        {"525i29.97   8 Bit", 721, 486, 0, 0, 720, 486},
        {"1080i29.97 10 Bit", 1440, 1080, 0, 0, 1920, 1080},  // HDV's 16:9, widened on the host
        {"525i29.97   8 Bit", 720, 576, 0, 0, 720, 486},     // 625's 4:3
    };
    muxer.answers.supportsDVCProHD = muxer.answers.supportsQrez = muxer.answers.supportsAspectScaling =
        muxer.answers.supportsHardwareScaling = false;
    for (const Case& c : cases) {
        const std::string what = std::string(c.mode) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(what);
        BeginOn(c.mode);
        const uint32_t rowBytes = (c.width + 1) / 2 * 4;  // whole pixel pairs
        const Out out = Play(feeder.Timed(feeder.Frame(c.width, c.height, '2vuy', rowBytes, 0xA5), 0, 1001, 30000));
        const DecompressRecord& s = out.slot;
        ASSERT_NE(s.fbData, nullptr);
        std::string black(s.fbRowBytes, '\0');
        makeBlackLine(s.fbFormat, black.data(), s.fbWidth, 0);
        const auto bytes = [&](uint32_t pixels) { return GetPackedLineBytes(s.fbFormat, pixels); };
        int wrong = 0;
        for (uint32_t y = 0; y < s.fbHeight && wrong < 5; ++y) {
            const std::string row = Row(out.picture, s.fbRowBytes, y, 0, s.fbRowBytes);
            const bool inPicture = y >= c.top && y < c.top + c.areaHeight;
            // Black beside the picture, or across the whole row above and below it.
            const uint32_t blackLeft = inPicture ? c.left : s.fbWidth;
            const uint32_t blackRight = inPicture ? c.left + c.areaWidth : s.fbWidth;
            bool right = row.compare(0, bytes(blackLeft), black, 0, bytes(blackLeft)) == 0 &&
                         row.compare(bytes(blackRight), bytes(s.fbWidth) - bytes(blackRight), black,
                                     bytes(blackRight), bytes(s.fbWidth) - bytes(blackRight)) == 0;
            // The picture's grey from edge to edge of its area.
            if (inPicture) {
                for (const uint32_t x : {c.left, c.left + c.areaWidth - 1})
                    right = right && Luma(row, s.fbFormat, x) > 400;
            }
            if (!right) {
                ++wrong;
                ADD_FAILURE() << "row " << y;
            }
        }
        ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        begun = false;
        Close(instance());
    }
}

// A 720×576 picture whose rows are numbered in their first byte pair.
DecompressRecord NumberedPal(testsupport::RecordFeeder& feeder) {
    DecompressRecord r = feeder.Timed(feeder.Frame(720, 576, '2vuy', 1440), 100, 100, 2500);
    for (uint32_t row = 0; row < 576; ++row) {
        r.srcData[row * 1440] = static_cast<char>(row & 0xFF);
        r.srcData[row * 1440 + 1] = static_cast<char>(row >> 8);
    }
    return r;
}

TEST_F(FramePrepTest, PalDVFramesMoveUpByHost) {
    for (const auto& [host, shift] : {std::pair{OSType{'KeyG'}, 2u}, std::pair{OSType{'TVOD'}, 1u}}) {
        quicktime::SetProcessSignature(host);
        BeginOn("625i25-DV   8 Bit");
        const Out out = Play(NumberedPal(feeder));
        ASSERT_NE(out.slot.fbData, nullptr);
        const std::string row0 = Row(out.picture, 1440, 0, 0, 2);
        EXPECT_EQ(static_cast<uint8_t>(row0[0]), shift) << host;
        EXPECT_EQ(Row(out.picture, 1440, 575, 0, 4), std::string("\x80\x10\x80\x10", 4)) << host;
        ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        begun = false;
        Close(instance());
    }
}

TEST_F(FramePrepTest, PulldownMakesFiveFramesOfFourWithoutTouchingTheSources) {
    BeginOn("525i29.97   8 Bit");
    muxer.answers.pulldownMode = 1;
    std::vector<std::string> sources;
    std::vector<uint32_t> phases;
    std::vector<std::string> shown;
    for (int n = 0; n < 4; ++n) {
        DecompressRecord r = feeder.Timed(feeder.Frame(720, 486, '2vuy', 1440, static_cast<uint8_t>(0x20 + n)),
                                          n * 1001, 1001, 24000);
        sources.emplace_back(r.srcData, r.srcDataSize);
        ASSERT_EQ(object().BandDecompress(&r), noErr);
    }
    for (int i = 0; i < 5; ++i) {
        FrameOut frame;
        ASSERT_TRUE(muxer.RequestOutputFrame(&frame));
        const DecompressRecord& s = *frame.GetRecordSlot();
        phases.push_back(s.pulldownPhase);
        ASSERT_NE(s.fbData, nullptr);
        // Rows 0 and 1 tell the two fields apart.
        shown.push_back(std::string(1, s.fbData[0]) + std::string(1, s.fbData[1440]));
        EXPECT_TRUE(muxer.ReportFrameShown(&frame));
    }
    EXPECT_EQ(phases, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    // Mode 1: F1 F2 F2/F3 F3 F4; 486 lines move the bottom field.
    EXPECT_EQ(shown, (std::vector<std::string>{"\x20\x20", "\x21\x21", "\x22\x21", "\x22\x22", "\x23\x23"}));
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(std::string(feeder.Pixels(id).data(), feeder.Pixels(id).size()), sources[id - 1]) << id;
}

TEST_F(FramePrepTest, TwoFramesShareEach720pTimecode) {
    struct Case {
        TimeScale scale;  // of a movie whose frames last 1001
        int sources;      // giving four output frames
        bool lastCopyFlag;
    };
    // Each output frame of a 59.94 movie is a whole source frame; a 29.97
    // movie's frames go out twice, and the pair's first is no frame's last.
    const Case cases[] = {{60000, 4, true}, {30000, 2, false}};
    muxer.answers.outputTimecodeFormat = kTimecodeFormat30;
    for (const Case& c : cases) {
        BeginOn("720p59.94   8 Bit");
        for (int n = 0; n < c.sources; ++n) {
            DecompressRecord r = feeder.Timed(feeder.Frame(1280, 720, '2vuy', 2560), n * 1001, 1001, c.scale);
            ASSERT_EQ(object().BandDecompress(&r), noErr);
        }
        std::vector<CRP188> timecodes;
        for (int i = 0; i < 4; ++i) {
            FrameOut frame;
            ASSERT_TRUE(muxer.RequestOutputFrame(&frame));
            ASSERT_NE(frame.attachedRecord, 0u) << c.scale << " frame " << i;
            timecodes.emplace_back(frame.GetRecordSlot()->rp188, kTimecodeFormat30);
            EXPECT_TRUE(muxer.ReportFrameShown(&frame));
        }
        EXPECT_TRUE(timecodes[0] == timecodes[1]) << c.scale;
        EXPECT_TRUE(timecodes[2] == timecodes[3]) << c.scale;
        EXPECT_FALSE(timecodes[1] == timecodes[2]) << c.scale;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(timecodes[i].GetFieldID(), static_cast<uint32_t>(i % 2)) << c.scale << " frame " << i;
            EXPECT_TRUE(timecodes[i].IsVaricamActiveF0()) << c.scale << " frame " << i;
            EXPECT_EQ(timecodes[i].IsVaricamActiveF1(), c.lastCopyFlag) << c.scale << " frame " << i;
        }
        ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        begun = false;
        Close(instance());
    }
}

}  // namespace
}  // namespace videoouttest
