// The digitizer's DV road with the platform's own DV compressors.
#include <gtest/gtest.h>

#include <vector>

#include "componentsupport/media/line21captioner.h"
#include "digitizerfixture.h"
#include "quicktime/dv/dvcodecs.h"

namespace digitizertest {
namespace {

// Bytes in one 720-pixel '2vuy' row, at two bytes per pixel.
constexpr size_t kLine = 1440;

// A 486-line '2vuy' picture: a ramp, and line-21 captions on lines 1 and 2
// where given.
std::unique_ptr<TestFrame> NTSCFrame(const uint8_t* field1, const uint8_t* field2, uint32_t number = 1) {
    auto frame = std::make_unique<TestFrame>(486 * kLine, number);
    for (size_t row = 0; row < 486; ++row)
        for (size_t x = 0; x < kLine; ++x)
            frame->pixels[row * kLine + x] = static_cast<char>(x % 2 ? 16 + (x + row) % 200 : 128);
    CMAVKLine21Captioner captioner;
    // The encoded caption lines overwrite row 1 for field 1 and row 2 for field 2.
    if (field1) std::memcpy(&frame->pixels[kLine], captioner.EncodeLine(char(field1[0]), char(field1[1])), kLine);
    if (field2) std::memcpy(&frame->pixels[2 * kLine], captioner.EncodeLine(char(field2[0]), char(field2[1])), kLine);
    return frame;
}

// The digitizer on the platform's own DV compressors, registered after the base fixture's
// components.
class DigitizerDV : public DigitizerTest {
protected:
    void SetUp() override {
        DigitizerTest::SetUp();
        quicktime::RegisterDVCodecs();
    }
    // Sets up the compression type at depth 24 over 480 by 720, arms capture, delivers one frame
    // through the Muxer and collects the compressed result.
    HandOut Capture(OSType type, TestFrame& frame) {
        Rect bounds{0, 0, 480, 720};
        EXPECT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, type, static_cast<int16_t>(24), &bounds, 0x200u, 0u, 0),
                  noErr);
        StartCapture();
        frame.frame.GetFrameInfo().hostTime = AudioGetCurrentHostTime();  // after the flush
        EXPECT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
        return CompressDone();
    }
    // The five bytes of the DV pack that starts at the given offset.
    static std::vector<uint8_t> Pack(Ptr data, size_t at) {
        return std::vector<uint8_t>(data + at, data + at + 5);
    }
};

TEST_F(DigitizerDV, NTSCDVCarriesTheCaptionsInEverySequence) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    const uint8_t field1[2] = {0xC1, 0xC2}, field2[2] = {0xC3, 0xC4};
    auto frame = NTSCFrame(field1, field2);
    const HandOut out = Capture('dvc ', *frame);
    ASSERT_EQ(out.result, noErr);
    // 120000 bytes is 10 sequences of 12000.
    ASSERT_EQ(out.size, 120000);
    for (size_t s = 0; s < 10; ++s)
        EXPECT_EQ(Pack(out.data, s * kSequence + 268), (std::vector<uint8_t>{0x65, 0xC1, 0xC2, 0xC3, 0xC4})) << s;
    Handle h = NewHandle(0);
    // The call fills the handle with an image description of the DV output.
    ASSERT_EQ(Call(QYX::VDO::kVDGetImageDescriptionSelect, reinterpret_cast<ImageDescriptionHandle>(h)), noErr);
    const auto* d = reinterpret_cast<ImageDescription*>(*h);
    EXPECT_EQ(d->vendor, OSType{'appl'});
    EXPECT_EQ(d->dataSize, 120000);
    EXPECT_EQ(d->width, 720);
    EXPECT_EQ(d->height, 480);
    DisposeHandle(h);
    EXPECT_EQ(Release(out.data), noErr);
}

TEST_F(DigitizerDV, DVCPRO50CarriesThemInTwentySequences) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    const uint8_t field1[2] = {0x14, 0x2C};
    auto frame = NTSCFrame(field1, nullptr);
    const HandOut out = Capture('dv5n', *frame);
    // 240000 bytes is 20 sequences of 12000.
    ASSERT_EQ(out.size, 240000);
    for (size_t s = 0; s < 20; ++s)
        EXPECT_EQ(Pack(out.data, s * kSequence + 268), (std::vector<uint8_t>{0x65, 0x14, 0x2C, 0xFF, 0xFF}))
            << "field 2 without a caption reads 0xFF, sequence " << s;
    Release(out.data);
}

TEST_F(DigitizerDV, NoCaptionWithoutOneInLineOne) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    const uint8_t field2[2] = {0xC3, 0xC4};
    auto frame = NTSCFrame(nullptr, field2);
    const HandOut out = Capture('dvc ', *frame);
    ASSERT_EQ(out.size, 120000);
    for (size_t s = 0; s < 10; ++s)
        for (size_t p = 0; p < 45; ++p)
            EXPECT_NE(static_cast<uint8_t>(out.data[s * kSequence + 243 + (p / 15) * 80 + (p % 15) * 5]), 0x65);
    Release(out.data);
}

TEST_F(DigitizerDV, DVCProHD720pCarriesTheTimecodeInItsSubcode) {
    OpenOn(SettingsOf(4, 2, 1, 1));
    Rect bounds{0, 0, 720, 1280};
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'dvhp'}, static_cast<int16_t>(24), &bounds, 0x200u, 0u, 0),
              noErr);
    StartCapture();
    // The frame buffer is sized by the card settings' frame size.
    TestFrame frame(static_cast<size_t>(muxer.answers.settings.GetFrameSize(true)), 1);
    CRP188 tc(4, 3, 2, 1, kTimecodeFormat30);
    tc.SetVaricamFrameActive(true, 0);
    tc.SetVaricamFrameActive(true, 1);
    tc.GetRP188Reg(frame.frame.GetFrameInfo().rp188);
    // Bits 17 and 22 mark the timecode as present and carry frame ID 1.
    frame.frame.GetFrameInfo().rp188.DBB = (1u << 17) | (1u << 22);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    const HandOut out = CompressDone();
    ASSERT_EQ(out.result, noErr);
    ASSERT_EQ(out.size, 240000);
    for (size_t s = 0; s < 20; ++s) {
        for (const size_t block : {80, 160}) {
            // At offset 30 of the blocks at 80 and 160, the pack reads 0x13 and then frames,
            // seconds, minutes and hours (4, 3, 2, 1), in each of the 20 sequences.
            EXPECT_EQ(Pack(out.data, s * kSequence + block + 30), (std::vector<uint8_t>{0x13, 0x04, 0x03, 0x02, 0x01}));
            EXPECT_EQ(Pack(out.data, s * kSequence + block + 38)[1], 0x57);
            EXPECT_EQ(Pack(out.data, s * kSequence + block + 46)[0], 0x13);
        }
    }
    Release(out.data);
}

TEST_F(DigitizerDV, AVariCamInputGetsNoSubcodePacks) {
    // The same 720p set-up with the variCam setting on.
    OpenOn(SettingsOf(4, 2, 1, 1, 1));
    Rect bounds{0, 0, 720, 1280};
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'dvhp'}, static_cast<int16_t>(24), &bounds, 0x200u, 0u, 0),
              noErr);
    StartCapture();
    TestFrame frame(static_cast<size_t>(muxer.answers.settings.GetFrameSize(true)), 1);
    frame.frame.GetFrameInfo().rp188 = TimecodeImage(1, 2, 3, 4, true, 1);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    const HandOut out = CompressDone();
    ASSERT_EQ(out.size, 240000);
    // No sequence gets the 0x13 header at its first subcode pack.
    for (size_t s = 0; s < 20; ++s) EXPECT_NE(static_cast<uint8_t>(out.data[s * kSequence + 80 + 30]), 0x13);
    Release(out.data);
}

}  // namespace
}  // namespace digitizertest
