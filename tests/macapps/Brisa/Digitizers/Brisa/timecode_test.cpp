/*
 * Tests how the digitizer stamps each handed-out frame with a time and a timecode. Each test opens
 * the component on card settings and may give it a time base through UseTimeBaseAt. It then starts
 * capture, pushes test frames in through the muxer and collects them with CompressDone. Some tests
 * then query the timecode and RP188 selectors. The fixture owns the time base, and each test
 * releases every buffer it is handed, so deliver, CompressDone and Release repeat throughout.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "digitizerfixture.h"
#include "quicktime/time/timebase.h"

namespace digitizertest {
namespace {

class DigitizerTime : public DigitizerTest {
protected:
    // The base TearDown runs first, so the time base the digitizer was given is disposed of only
    // after that. timeBase stays null in tests that never call UseTimeBaseAt, and then nothing is
    // disposed.
    void TearDown() override {
        DigitizerTest::TearDown();
        if (timeBase) DisposeTimeBase(timeBase);
    }
    // Makes a new time base, sets its current time to value in units of scale, and hands it to the
    // digitizer. A failing ASSERT here only returns from this helper; the calling test goes on.
    void UseTimeBaseAt(int64_t value, TimeScale scale) {
        timeBase = NewTimeBase();
        TimeRecord at;
        at.value = wide::from(value);
        at.scale = scale;
        SetTimeBaseTime(timeBase, &at);
        ASSERT_EQ(Call(QYX::VDO::kVDSetTimeBaseSelect, timeBase), noErr);
    }
    TimeBase timeBase = nullptr;
};

// A recorded frame is timed by its frame number. Frames 1000 and 1003 at scale 2997 give 5000 and
// then 5000 + 3 × 100 = 5300, where 100 is one frame duration.
TEST_F(DigitizerTime, RecordedFramesAreTimedByTheirFrameNumbers) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    UseTimeBaseAt(5000, 2997);
    // This state change and the compress request below are what set this test apart from the
    // preview test, which gets hand-out-order times instead.
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x09}), noErr);
    StartCapture();
    // Asks for a frame before any is delivered; the two delivered frames are then collected by two
    // CompressDone calls.
    ASSERT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), noErr);
    TestFrame first(486 * 1440, 1000), head(486 * 1440, 1003);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&first.frame));
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&head.frame));
    const HandOut a = CompressDone();
    EXPECT_EQ(a.time.value.value(), 5000);
    EXPECT_EQ(a.time.scale, 2997);
    EXPECT_EQ(a.time.base, timeBase);
    const HandOut b = CompressDone();
    EXPECT_EQ(b.time.value.value(), 5000 + 300);
    Release(a.data);
    Release(b.data);
}

// Without the capture-state change, times step by one frame duration per hand-out. Frame numbers
// 50 and 90 are 40 apart, yet the second time is 700 + 100.
TEST_F(DigitizerTime, PreviewFramesAreTimedInHandOutOrder) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    UseTimeBaseAt(700, 2997);
    StartCapture();
    TestFrame a(486 * 1440, 50), b(486 * 1440, 90);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&a.frame));
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&b.frame));
    const HandOut first = CompressDone();
    const HandOut second = CompressDone();
    EXPECT_EQ(first.time.value.value(), 700);
    EXPECT_EQ(second.time.value.value(), 800) << "one frame duration later, whatever the numbers";
    Release(first.data);
    Release(second.data);
}

// With the muxer answering that it uses frame-count time, both the hand-out time and the timecode
// time are 0, although the time base was set to 700.
TEST_F(DigitizerTime, FrameCountTimeStartsTheTimeLineAtZero) {
    muxer.answers.usesFrameCountTime = true;
    OpenOn(SettingsOf(32, 4, 2, 2));
    UseTimeBaseAt(700, 2997);
    StartCapture();
    TestFrame a(486 * 1440, 50);
    // Gives the frame a timecode so the timecode query below has one to answer with.
    a.frame.GetFrameInfo().rp188 = TimecodeImage(1, 2, 3, 4);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&a.frame));
    const HandOut out = CompressDone();
    EXPECT_EQ(out.time.value.value(), 0);
    TimeRecord tcTime;
    ASSERT_EQ(Call(QYX::VDO::kVDGetTimeCodeSelect, &tcTime, nullptr, nullptr), noErr);
    EXPECT_EQ(tcTime.value.value(), 0);
    Release(out.data);
}

TEST_F(DigitizerTime, TimecodeOfTheFrameHandedOut) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    UseTimeBaseAt(1000, 2997);
    StartCapture();
    TimeRecord time;
    TimeCodeDef definition;
    TimeCodeRecord record;
    // Before any frame is handed out, the timecode and RP188 queries fail with the same status.
    EXPECT_EQ(Call(QYX::VDO::kVDGetTimeCodeSelect, &time, &definition, &record), -2201) << "before a frame";
    uint32_t words[3];
    EXPECT_EQ(Call(QYX::VDO::kVDGetRP188Select, &time, words), -2201);

    TestFrame frame(486 * 1440, 7);
    // The arguments run frames, seconds, minutes, hours, as the record checks below show: 4, 3, 2,
    // 1 come back as 1:02:03:04.
    CRP188 tc(4, 3, 2, 1, kTimecodeFormat30);
    tc.SetDropFrame(true);
    tc.GetRP188Reg(frame.frame.GetFrameInfo().rp188);
    // Set after GetRP188Reg has filled the register, so this is the DBB word the RP188 query must
    // hand back.
    frame.frame.GetFrameInfo().rp188.DBB = 1u << 17;
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    const HandOut out = CompressDone();
    ASSERT_EQ(Call(QYX::VDO::kVDGetTimeCodeSelect, &time, &definition, &record), noErr);
    EXPECT_EQ(time.value.value(), 1000 - 100) << "the frame's time less one duration";
    EXPECT_EQ(definition.flags, 3);
    EXPECT_EQ(definition.fTimeScale, 2997);
    EXPECT_EQ(definition.frameDuration, 100);
    EXPECT_EQ(definition.numFrames, 30);
    EXPECT_EQ(record.hours, 1);
    EXPECT_EQ(record.minutes, 2);
    EXPECT_EQ(record.seconds, 3);
    EXPECT_EQ(record.frames, 4);
    // The three words come back in the order DBB, Low, High.
    ASSERT_EQ(Call(QYX::VDO::kVDGetRP188Select, &time, words), noErr);
    EXPECT_EQ(words[0], frame.frame.GetFrameInfo().rp188.DBB);
    EXPECT_EQ(words[1], frame.frame.GetFrameInfo().rp188.Low);
    EXPECT_EQ(words[2], frame.frame.GetFrameInfo().rp188.High);
    Release(out.data);

    // A frame without timecode clears it; so does a Muxer without input timecode.
    TestFrame bare(486 * 1440, 8);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&bare.frame));
    // The bare frame is released at once; its hand-out only serves to clear the stored timecode.
    Release(CompressDone().data);
    EXPECT_EQ(Call(QYX::VDO::kVDGetRP188Select, &time, words), -2201);
}

// On the film-rate card setting the definition counts 24 frames. The query fails once the muxer
// answers that it has no input timecode, even though a frame's timecode was already handed out.
TEST_F(DigitizerTime, FilmRateTimecodeCountsTwentyFourFrames) {
    OpenOn(SettingsOf(6, 7, 0, 4));  // 1080psf23.98
    StartCapture();
    TestFrame frame(1080 * 3840, 1);
    frame.frame.GetFrameInfo().rp188 = TimecodeImage(0, 0, 1, 2);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    const HandOut out = CompressDone();
    TimeCodeDef definition;
    // Null time and record pointers are accepted, so only the definition is asked for.
    ASSERT_EQ(Call(QYX::VDO::kVDGetTimeCodeSelect, nullptr, &definition, nullptr), noErr);
    EXPECT_EQ(definition.numFrames, 24);
    EXPECT_EQ(definition.frameDuration, 125);
    EXPECT_EQ(definition.flags, 2);
    muxer.answers.inputTimeCode = false;
    EXPECT_EQ(Call(QYX::VDO::kVDGetTimeCodeSelect, nullptr, &definition, nullptr), -2201);
    Release(out.data);
}

// The same 30-frame-format timecode is converted for each card setting, so numFrames follows the
// card's rate and not the timecode's format.
TEST_F(DigitizerTime, TimecodeFramesPerSecondByRate) {
    struct Case {
        QYX::Brisa::Settings card;
        uint8_t frames;
    };
    const Case cases[] = {{SettingsOf(33, 5, 3, 3), 25}, {SettingsOf(17, 8, 1, 1), 25}, {SettingsOf(7, 6, 0, 4), 24},
                          {SettingsOf(65, 13, 11, 5), 15}, {SettingsOf(3, 3, 0, 0), 30}, {SettingsOf(4, 2, 1, 1), 30}};
    for (const Case& c : cases) {
        // Each case needs an instance opened on its own settings, so the previous instance is
        // closed and the pointer cleared before reopening.
        if (instance) CloseComponent(instance);
        instance = nullptr;
        OpenOn(c.card);
        CRP188 tc(0, 0, 0, 0, kTimecodeFormat30);
        TimeCodeDef definition;
        TimeCodeRecord record;
        // Calls the conversion directly on the digitizer, with no capture and no frames.
        ASSERT_EQ(digitizer().ConvertRP188ToQuickTime(tc, &definition, &record), noErr);
        EXPECT_EQ(definition.numFrames, c.frames) << c.card.videoFormat;
    }
}

TEST_F(DigitizerTime, The720pRecordStartWaitIsBounded) {
    // The host application's 720p capture waits for the record start, four
    // frames after the capture start; a counter that never gets there is
    // waited for one second.
    muxer.answers.transportTime = 100;
    OpenOn(SettingsOf(4, 2, 1, 1));
    Rect bounds{0, 0, 720, 1280};
    // Sets capture to 2vuy at 16 bits over 720 by 1280 bounds, the 720p case whose hand-out waits
    // for the record start.
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'2vuy'}, static_cast<int16_t>(16), &bounds, 0u, 0u, 0),
              noErr);
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x09}), noErr);
    StartCapture();
    TestFrame frame(1280 * 720 * 2, 1);
    frame.frame.GetFrameInfo().rp188 = TimecodeImage(1, 0, 0, 1, true, 1);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    // The muxer's counter stays at 100, short of the record start, so CompressDone returns only
    // after the bounded wait. The window of 900 ms to 3 s allows for timing slack around one
    // second.
    const auto start = std::chrono::steady_clock::now();
    const HandOut out = CompressDone();
    const auto waited = std::chrono::steady_clock::now() - start;
    // The hand-out is the captured buffer itself.
    EXPECT_EQ(out.data, frame.frame.buffer);
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(3));
    Release(out.data);

    // Past the record start there is no wait.
    muxer.answers.transportTime = 4100;
    TestFrame next(1280 * 720 * 2, 2);
    next.frame.GetFrameInfo().rp188 = TimecodeImage(1, 0, 0, 2, true, 0);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&next.frame));
    ASSERT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), noErr);
    const auto again = std::chrono::steady_clock::now();
    const HandOut second = CompressDone();
    // Under 500 ms shows that no bounded wait took place.
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(500));
    EXPECT_EQ(second.data, next.frame.buffer);
    Release(second.data);
}

// The counter holds at 12345, so WaitForMuxerTime returns that value once its bound runs out. The
// wait lasts at least 900 ms even though 500 is passed in.
TEST_F(DigitizerTime, WaitForMuxerTimeIsBounded) {
    OpenOn(SettingsOf(32, 4, 2, 2));
    muxer.answers.transportTime = 12345;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(digitizer().WaitForMuxerTime(500), 12345u) << "the counter never moves";
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(3));
}

}  // namespace
}  // namespace digitizertest
