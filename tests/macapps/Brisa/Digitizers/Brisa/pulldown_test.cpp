/*
 * Checks which captured frames the digitizer keeps. For reverse 3:2 pulldown, its
 * TestRevPulldownFrame hook says per frame whether the frame is kept, with the cadence taken from
 * the fixture muxer's answers; a kept frame may take a field from the frame saved before it. When
 * recording at a set frame rate, the frames dropped must go back to the muxer. For VariCam 720p,
 * TestVaricamFrame decides from the RP188 flags and frame ID. Each test opens a digitizer on the
 * fixture muxer with OpenOn and starts capture before any frame is fed.
 */
#include <gtest/gtest.h>

#include "digitizerfixture.h"

namespace digitizertest {
namespace {

class DigitizerPulldown : public DigitizerTest {};

// A 1080 '2vuy' frame whose every row holds its own row number and a mark.
std::unique_ptr<TestFrame> RowFrame(uint8_t mark) {
    // 1080 rows of 3840 bytes, i.e. 1920 two-byte '2vuy' pixels a row.
    auto frame = std::make_unique<TestFrame>(1080 * 3840);
    for (int row = 0; row < 1080; ++row) {
        char* line = frame->pixels.data() + row * 3840;
        std::memset(line, mark, 3840);
        // The first byte holds the row number's low byte, e.g. row 300 holds 44, so a moved row
        // can be told apart.
        line[0] = static_cast<char>(row & 0xFF);
    }
    return frame;
}

TEST_F(DigitizerPulldown, ReverseThreeTwoPerMuxerMode) {
    struct Case {
        int32_t muxerMode;
        std::vector<bool> kept;  // phases 0 to 4, then 0 again
    };
    // Six frames cover phases 0 to 4 and back to 0. Muxer mode 2 drops the frame at phase 4; modes
    // 1 and 0 drop the one at phase 2.
    const Case cases[] = {
        {2, {true, true, true, true, false, true}},
        {1, {true, true, false, true, true, true}},
        {0, {true, true, false, true, true, true}},
    };
    for (const Case& c : cases) {
        // Each case reopens the digitizer, so its cadence starts afresh under the case's muxer
        // mode.
        if (instance) CloseComponent(instance);
        instance = nullptr;
        muxer.answers.pulldownMode = c.muxerMode;
        OpenOn(SettingsOf(2, 4, 0, 0));
        ASSERT_EQ(Call(QYX::VDO::kVDSetFrameRateSelect, Fixed{0x0017F9DB}), noErr);
        StartCapture();
        std::vector<bool> kept;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            auto frame = RowFrame(static_cast<uint8_t>(i));
            // Each frame is freed after the hook has answered for it.
            kept.push_back(digitizer().TestRevPulldownFrame(&frame->frame));
        }
        EXPECT_EQ(kept, c.kept) << "Muxer mode " << c.muxerMode;
    }
}

TEST_F(DigitizerPulldown, ReverseThreeTwoMovesTheRepeatedField) {
    // Starts the cadence at phase 2, so the first frame is the one saved and dropped.
    muxer.answers.cadencePhase = 2;
    OpenOn(SettingsOf(2, 4, 0, 0));
    ASSERT_EQ(Call(QYX::VDO::kVDSetFrameRateSelect, Fixed{0x0017F9DB}), noErr);
    StartCapture();
    auto saved = RowFrame(0xA0);
    auto restored = RowFrame(0xB0);
    EXPECT_FALSE(digitizer().TestRevPulldownFrame(&saved->frame)) << "phase 2: saved and dropped";
    EXPECT_TRUE(digitizer().TestRevPulldownFrame(&restored->frame)) << "phase 3: kept";
    // Not 525 lines: the bottom field (odd rows) comes from the saved frame.
    for (int row = 0; row < 1080; ++row) {
        const uint8_t expected = row % 2 ? 0xA0 : 0xB0;
        ASSERT_EQ(static_cast<uint8_t>(restored->pixels[row * 3840 + 100]), expected) << "row " << row;
        // The row-number byte is unchanged, so rows were copied in place, not shifted.
        ASSERT_EQ(static_cast<uint8_t>(restored->pixels[row * 3840]), row & 0xFF);
    }
}

TEST_F(DigitizerPulldown, RecordingReleasesTheDroppedFrames) {
    OpenOn(SettingsOf(5, 1, 1, 1));
    // 'icod' is refused with -1, but capture still goes ahead.
    EXPECT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'icod'}, static_cast<int16_t>(24), nullptr, 0u, 0u, 0),
              -1);
    ASSERT_EQ(Call(QYX::VDO::kVDSetFrameRateSelect, Fixed{0x001E0000}), noErr);
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x09}), noErr);
    StartCapture();
    muxer.answers.transportTime = 5000;
    std::vector<std::unique_ptr<TestFrame>> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(std::make_unique<TestFrame>(1280 * 720 * 2, i));
        ASSERT_TRUE(muxer.DeliverCapturedFrame(&frames.back()->frame));
    }
    // Of four frames delivered while recording, two went back to the muxer and two are still held.
    EXPECT_EQ(muxer.FramesOut(), 2u) << "one of two kept";
}

TEST_F(DigitizerPulldown, VariCamKeepsOnlyActiveFrames) {
    OpenOn(SettingsOf(4, 2, 1, 1, 1));  // VariCam 720p59.94
    StartCapture();
    struct Case {
        uint32_t frameID;
        bool active0, active1, present, rate;
        bool kept;
    };
    // With ID 0 a frame is kept only when active flag 0 is set; with ID 1, only when flag 1 is
    // set. Without timecode, or without a VariCam rate, the frame is kept whatever its flags.
    const Case cases[] = {
        {0, true, false, true, true, true},   {0, false, true, true, true, false},
        {1, false, true, true, true, true},   {1, true, false, true, true, false},
        {1, false, false, false, true, true},  // no timecode: kept
        {0, false, false, true, false, true},  // no VariCam rate: kept
    };
    for (const Case& c : cases) {
        CRP188 tc(0, 0, 0, 1, kTimecodeFormat30);
        tc.SetVaricamFrameActive(c.active0, 0);
        tc.SetVaricamFrameActive(c.active1, 1);
        tc.SetVaricamRate(MAVK_FRAMERATE_2400);
        TestFrame frame(16);
        tc.GetRP188Reg(frame.frame.GetFrameInfo().rp188);
        if (!c.rate) frame.frame.GetFrameInfo().rp188.Low &= ~0xF0F00000u;  // binary groups 3 and 4
        // Bit 17 of DBB marks the timecode as present, and the frame ID goes in from bit 22. The
        // frame's own 720p ID is set to match.
        frame.frame.GetFrameInfo().rp188.DBB = (c.present ? 1u << 17 : 0) | (c.frameID << 22);
        frame.frame.frameID720p = c.frameID;
        EXPECT_EQ(digitizer().TestVaricamFrame(&frame.frame), c.kept)
            << "ID " << c.frameID << " active " << c.active0 << c.active1;
    }
}

}  // namespace
}  // namespace digitizertest
