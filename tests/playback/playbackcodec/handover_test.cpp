// The frame hand-over on a recording Muxer: requests built as QuickTime
// builds them, frames asked for and shown on the test's thread as the
// Muxer's thread would.
#include <cstring>
#include <memory>
#include <vector>

#include "pbcodectest.h"
#include "quicktime/toolbox/gworld.h"
#include "quicktime/play/soundoutput.h"
#include "support/guardedframe.h"
#include "support/settableclock.h"

namespace pbcodectest {
namespace {

using QYX::Brisa::DecompressRecord;
using QYX::Mux::Brisa::FrameOut;

constexpr int16_t kWidth = 720;
constexpr int16_t kHeight = 486;
// 720 pixels at two '2vuy' bytes each give 1440 row bytes; the frame is 1440 * 486 = 699840 bytes.
constexpr int32_t kRowBytes = kWidth * 2;

class HandOverTest : public PlaybackCodecTest {
protected:
    void SetUp() override {
        PlaybackCodecTest::SetUp();
        OpenVideoOut();
        ASSERT_EQ(QTVideoOutputBegin(videoOut), noErr);
        ASSERT_EQ(OpenCodec('2vuy', &codec), noErr);
        pixels.assign(size_t{kRowBytes} * kHeight, 0);
        // Multiplying the index by 7 gives neighbouring bytes different values, so a copy that
        // shifts or drops bytes shows in the echo comparison.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7);
        // The time base is set to 1000 in scale 2997 but not played; Play starts it.
        timeBase = NewTimeBase();
        const TimeRecord at{wide::from(1000), 2997, nullptr};
        SetTimeBaseTime(timeBase, &at);
    }
    // The master clock is detached before it is destroyed, and the time base is disposed only
    // after the base TearDown, which closes the codec that may still refer to it.
    void TearDown() override {
        if (videoOut) {
            EXPECT_EQ(QTVideoOutputEnd(videoOut), noErr);
        }
        if (clock) {
            SetTimeBaseMasterClock(timeBase, nullptr);
            clock.reset();
        }
        EXPECT_EQ(muxer.FramesOut(), 0u);
        EXPECT_EQ(muxer.BadReleases(), 0);
        PlaybackCodecTest::TearDown();
        DisposeTimeBase(timeBase);
    }
    // A request for the card's pixel type, sequence 1, completing to id.
    CodecDecompressParams Request(intptr_t id) {
        CodecDecompressParams p;
        p.sequence = 1;
        p.imageDescription = description.get();
        p.data = pixels.data();
        p.bufferSize = static_cast<int32_t>(pixels.size());
        p.dstPixMap.pixelFormat = 'TarX';
        // An id of 0 leaves the request without a completion procedure.
        if (id) p.completionProcRecord = completions.Record(id);
        return p;
    }
    // Every time uses scale 2997 on the fixture's time base, with a rate of 1.0 in 16.16 Fixed and
    // a duration of 100 by default.
    ICMFrameTimeRecord Time(int64_t value, Fixed rate = 0x10000, int32_t duration = 100) {
        ICMFrameTimeRecord t;
        t.value = wide::from(value);
        t.scale = 2997;
        t.base = timeBase;
        t.duration = duration;
        t.rate = rate;
        return t;
    }
    // The time base plays at rate 1 on a clock that stands, so that its time stays at 1000.
    void Play() {
        clock = std::make_unique<testsupport::SettableClock>();
        SetTimeBaseMasterClock(timeBase, clock->instance());
        SetTimeBaseRate(timeBase, 0x10000);
        // The clock does not advance, so the time base reads 1000 while playing at rate 1.
        ASSERT_EQ(GetTimeBaseTime(timeBase, 2997, nullptr), 1000);
    }
    ComponentResult Decompress(CodecDecompressParams& p) { return ImageCodecBandDecompress(codec, &p); }
    // The next output frame's record, shown at once; false for none.
    bool Next(DecompressRecord* record = nullptr) {
        FrameOut frame;
        EXPECT_TRUE(muxer.RequestOutputFrame(&frame));
        const bool some = frame.attachedRecord != 0;
        if (some && record) *record = *frame.GetRecordSlot();
        EXPECT_TRUE(muxer.ReportFrameShown(&frame));
        return some;
    }
    // The pending count is read under the codec's pending lock.
    int32_t Pending() {
        QYX::PTA::SynchronizableLock lock(Globals(codec)->pendingLock);
        return Globals(codec)->pendingCompletions;
    }

    ComponentInstance codec = nullptr;
    Description description{'2vuy', kWidth, kHeight};
    std::vector<char> pixels;
    TimeBase timeBase = nullptr;
    std::unique_ptr<testsupport::SettableClock> clock;
    Completions completions;
};

TEST_F(HandOverTest, RatesBeyondTwiceAreRefusedAtOnce) {
    // 0x28000 is 2.5 in Fixed, beyond twice normal speed, so the request is completed at once with
    // codecCantWhenErr and nothing is queued.
    ICMFrameTimeRecord fast = Time(2000, 0x28000);
    CodecDecompressParams p = Request(1);
    p.frameTime = &fast;
    EXPECT_EQ(Decompress(p), codecCantWhenErr);
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(completions.Of(1).error, codecCantWhenErr);
    EXPECT_EQ(Pending(), 0);
    EXPECT_FALSE(Next());

    // Twice as fast backwards is taken (and, at that rate, held back for the
    // frame after it).
    ICMFrameTimeRecord reverse = Time(500, -0x20000);
    CodecDecompressParams q = Request(2);
    q.frameTime = &reverse;
    EXPECT_EQ(Decompress(q), noErr);
    EXPECT_EQ(completions.Of(2).count, 0);
    EXPECT_EQ(Pending(), 1);
    // At a negative rate the start kept is the frame's end: 500 plus the duration 100 gives 600.
    EXPECT_EQ(Globals(codec)->firstFrameTime, 600);
    ASSERT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    EXPECT_EQ(completions.Of(2).count, 1);
    EXPECT_EQ(Pending(), 0);
}

TEST_F(HandOverTest, ALateFrameIsDroppedOnlyWhenNothingIsPending) {
    // The time base plays at 1000: a frame at 1100 is 1.3 frames late less
    // than a frame ahead, so it is late unless the Muxer runs free.
    Play();
    struct Case {
        bool freeRunning;
        int64_t value;
        bool late;
    };
    // A free-running muxer turns the late frame at 1100 into an on-time one, while the frame at
    // 1000 counts as late either way.
    constexpr Case cases[] = {{false, 1100, true}, {false, 1200, false}, {true, 1100, false}, {true, 1000, true}};
    intptr_t id = 0;
    for (const Case& c : cases) {
        muxer.answers.freeRunning = c.freeRunning;
        ICMFrameTimeRecord t = Time(c.value);
        CodecDecompressParams p = Request(++id);
        p.frameTime = &t;
        EXPECT_EQ(Decompress(p), noErr);
        EXPECT_EQ(completions.Of(id).count, c.late ? 1 : 0) << c.value << " free " << c.freeRunning;
        // A late frame completes at once and is not queued; one that is not late completes only
        // when shown.
        EXPECT_EQ(Next(), !c.late) << c.value;
        EXPECT_EQ(completions.Of(id).count, 1);
        EXPECT_EQ(completions.Of(id).error, noErr);
    }
    // With a frame pending, a late one goes to the card all the same.
    muxer.answers.freeRunning = false;
    ICMFrameTimeRecord early = Time(5000);
    CodecDecompressParams first = Request(++id);
    first.frameTime = &early;
    ASSERT_EQ(Decompress(first), noErr);
    // Time 900 is behind the time base's 1000, yet it is queued because the frame at 5000 is
    // pending.
    ICMFrameTimeRecord late = Time(900);
    CodecDecompressParams second = Request(++id);
    second.frameTime = &late;
    ASSERT_EQ(Decompress(second), noErr);
    EXPECT_EQ(completions.Of(id).count, 0);
    EXPECT_TRUE(Next());
    EXPECT_TRUE(Next());
    EXPECT_EQ(completions.NotOnce(id), std::vector<intptr_t>{});
}

TEST_F(HandOverTest, BeforeTheClockStartsOnlyAFrameItStandsPastIsLate) {
    // A preroll hands frames over with their times while the time base stands
    // at 1000: the frame there and those after it wait for play, whatever the
    // Muxer's lead; a frame the time stands past is late.
    struct Case {
        bool freeRunning;
        int64_t value;
        Fixed rate;
        bool late;
    };
    constexpr Case cases[] = {
        {false, 1000, 0x10000, false}, {false, 1100, 0x10000, false}, {false, 999, 0x10000, true},
        {true, 1000, 0x10000, false},  {false, 1000, -0x10000, false}, {false, 1001, -0x10000, true},
    };
    intptr_t id = 0;
    for (const Case& c : cases) {
        muxer.answers.freeRunning = c.freeRunning;
        ICMFrameTimeRecord t = Time(c.value, c.rate);
        CodecDecompressParams p = Request(++id);
        p.frameTime = &t;
        EXPECT_EQ(Decompress(p), noErr);
        EXPECT_EQ(completions.Of(id).count, c.late ? 1 : 0) << c.value << " rate " << c.rate << " free " << c.freeRunning;
        EXPECT_EQ(Next(), !c.late) << c.value;
        EXPECT_EQ(completions.Of(id).count, 1);
        // Each case flushes so no pending frame carries into the next one.
        ASSERT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    }
}

TEST_F(HandOverTest, UntimedFramesTakeTheirTimeFromTheRequestOrTheTimeBase) {
    // The time base is handed to the codec so that untimed frames can take their time from it.
    ASSERT_EQ(CallComponent(codec, kImageCodecSetTimeBaseSelect, timeBase), noErr);
    int progressCalls = 0;
    struct Progress {
        static OSErr Proc(int16_t message, Fixed completeness, intptr_t refcon) {
            EXPECT_EQ(message, 0);
            EXPECT_EQ(completeness, 0);
            ++*reinterpret_cast<int*>(refcon);
            return noErr;
        }
    };
    // A progress procedure makes a timed request untimed.
    ICMFrameTimeRecord t = Time(5000);
    CodecDecompressParams p = Request(1);
    p.frameTime = &t;
    // The progress procedure is expected to be called once with message 0 and completeness 0.
    p.progressProcRecord = {Progress::Proc, reinterpret_cast<intptr_t>(&progressCalls)};
    ASSERT_EQ(Decompress(p), noErr);
    EXPECT_EQ(progressCalls, 1);
    DecompressRecord shown{};
    ASSERT_TRUE(Next(&shown));
    EXPECT_EQ(shown.untimed, 1);
    // The untimed frame takes the time base's 1000 as its value; a duration of 1000 and a first
    // frame time of 0 are expected, and playback is not marked started.
    EXPECT_EQ(shown.frameTime.value.value(), 1000);
    EXPECT_EQ(shown.frameTime.scale, 2997);
    EXPECT_EQ(shown.frameTime.duration, 1000);
    EXPECT_EQ(shown.frameTime.base, timeBase);
    EXPECT_EQ(shown.firstFrameTime, 0);
    EXPECT_EQ(Globals(codec)->started, 0);

    // The sync time's start time fills the low word of an untimed frame.
    ICMFrameTimeInfo sync{-5, 600, 20};
    CodecDecompressParams q = Request(2);
    q.syncFrameTime = &sync;
    ASSERT_EQ(Decompress(q), noErr);
    ASSERT_TRUE(Next(&shown));
    EXPECT_EQ(shown.frameTime.value.value(), int64_t{0xFFFFFFFB});
    EXPECT_EQ(shown.frameTime.scale, 600);
    EXPECT_EQ(shown.frameTime.duration, 20);
    EXPECT_EQ(completions.NotOnce(2), std::vector<intptr_t>{});
}

TEST_F(HandOverTest, TheStartTimecodeRefersToTimeZero) {
    TimeCodeDef definition;
    definition.flags = tcDropFrame;
    definition.numFrames = 30;
    TimeCodeRecord start{1, 0, 0, 0};
    ASSERT_EQ(CallComponent(codec, kImageCodecSetTimeCodeSelect, &definition, &start), noErr);
    // A null start record is refused with paramErr.
    EXPECT_EQ(CallComponent(codec, kImageCodecSetTimeCodeSelect, &definition, static_cast<TimeCodeRecord*>(nullptr)),
              paramErr);
    uint32_t hour = 0;
    // hour is the frame count of the timecode built from 0, 0, 0, 1 in 29.97 drop-frame.
    ASSERT_TRUE(CRP188(0, 0, 0, 1, kTimecodeFormat2997Drop).GetFrameCount(hour));
    EXPECT_EQ(Globals(codec)->timecodeSet, 1);

    // The first frame, at frame 3 of the stream, anchors the start there.
    ICMFrameTimeRecord t = Time(5300);
    CodecDecompressParams p = Request(1);
    p.frameTime = &t;
    ASSERT_EQ(Decompress(p), noErr);
    EXPECT_EQ(Globals(codec)->timecodeSet, 0);
    // The start moves back 53 frames, the frame's time 5300 over its duration 100, and the set
    // flag is cleared once it has been used.
    EXPECT_EQ(Globals(codec)->timecodeStart, hour - 53);
    DecompressRecord shown{};
    ASSERT_TRUE(Next(&shown));
    EXPECT_EQ(shown.timecodeValid, 1);
    EXPECT_EQ(shown.timecodeFormat, static_cast<uint32_t>(kTimecodeFormat2997Drop));

    // A rate without a timecode format changes nothing.
    definition.numFrames = 29;
    ASSERT_EQ(CallComponent(codec, kImageCodecSetTimeCodeSelect, &definition, &start), noErr);
    EXPECT_EQ(Globals(codec)->timecodeSet, 0);
}

TEST_F(HandOverTest, AShortSampleIsRefusedUnread) {
    // A 4096-byte sample is far below the 699840 bytes a frame needs; it is expected to be refused
    // with codecErr and never queued.
    testsupport::GuardedFrame sample(1, 4096, 4096);
    CodecDecompressParams p = Request(1);
    p.data = sample.base();
    p.bufferSize = 4096;
    EXPECT_EQ(Decompress(p), codecErr);
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(completions.Of(1).error, codecErr);
    EXPECT_FALSE(Next());
}

TEST_F(HandOverTest, FramesCompleteWithTheVideoOutputsRefusalOrItsAbsence) {
    muxer.answers.hardwareUnavailable = true;
    CodecDecompressParams p = Request(1);
    EXPECT_EQ(Decompress(p), noHardwareErr);
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(completions.Of(1).error, noHardwareErr);
    muxer.answers.hardwareUnavailable = false;

    // With the output closed the codec still answers: the frame completes with noCodecErr, Busy
    // reports 0, and flush and SetTimeBase succeed.
    ASSERT_EQ(QTVideoOutputEnd(videoOut), noErr);
    CloseComponent(videoOut);
    videoOut = nullptr;
    CodecDecompressParams q = Request(2);
    EXPECT_EQ(Decompress(q), noErr);
    EXPECT_EQ(completions.Of(2).count, 1);
    EXPECT_EQ(completions.Of(2).error, noCodecErr);
    EXPECT_EQ(CallComponent(codec, kImageCodecBusySelect, 1), 0);
    EXPECT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    EXPECT_EQ(CallComponent(codec, kImageCodecSetTimeBaseSelect, timeBase), noErr);
    EXPECT_EQ(Pending(), 0);
}

TEST_F(HandOverTest, ARequestNotForTheCardCompletesUntouched) {
    CodecDecompressParams p = Request(1);
    // A destination in '2vuy' instead of the card's format is completed at once with noErr and
    // never queued.
    p.dstPixMap.pixelFormat = '2vuy';
    EXPECT_EQ(Decompress(p), noErr);
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(completions.Of(1).error, noErr);
    EXPECT_FALSE(Next());
}

TEST_F(HandOverTest, LateCompletionsNeverTakeThePendingCountBelowZero) {
    Play();
    ICMFrameTimeRecord t = Time(5000);
    CodecDecompressParams p = Request(1);
    p.frameTime = &t;
    ASSERT_EQ(Decompress(p), noErr);
    EXPECT_EQ(Pending(), 1);
    // Busy reports 1 while the timed frame is pending.
    EXPECT_EQ(CallComponent(codec, kImageCodecBusySelect, 1), 1);
    {
        // A synchronous frame's reset, while the timed frame is still out.
        QYX::PTA::SynchronizableLock lock(Globals(codec)->pendingLock);
        Globals(codec)->pendingCompletions = 0;
    }
    EXPECT_TRUE(Next());
    EXPECT_EQ(completions.Of(1).count, 1);
    // The count stays at 0 instead of going to -1 when the frame's completion arrives after the
    // reset.
    EXPECT_EQ(Pending(), 0);
    // So the lateness test still applies to the next timed frame.
    ICMFrameTimeRecord late = Time(900);
    CodecDecompressParams q = Request(2);
    q.frameTime = &late;
    ASSERT_EQ(Decompress(q), noErr);
    // Back at a count of 0, the frame at 900, behind 1000, is dropped as late.
    EXPECT_EQ(completions.Of(2).count, 1);
    EXPECT_FALSE(Next());
}

TEST_F(HandOverTest, ClosingTheCodecCompletesTheFramesItHandedOver) {
    // A sequence ended while its frames wait for the card: they complete
    // before the codec's storage goes.
    for (intptr_t id = 1; id <= 3; ++id) {
        ICMFrameTimeRecord t = Time(5000 + id * 100);
        CodecDecompressParams p = Request(id);
        p.frameTime = &t;
        ASSERT_EQ(Decompress(p), noErr);
    }
    // All three frames are queued, ahead of the time base, and counted as handed over.
    EXPECT_EQ(Globals(codec)->handedOver, 3);
    // The codec is removed from the fixture's list before it is closed here, so the base TearDown
    // does not close it a second time.
    std::erase(codecs, codec);
    CloseComponent(codec);
    codec = nullptr;
    EXPECT_EQ(completions.NotOnce(3), std::vector<intptr_t>{});
    // A frame completed by the close carries the error -1 and never reaches the muxer.
    EXPECT_EQ(completions.Of(1).error, -1);
    EXPECT_FALSE(Next());
}

// Echo ports of the source's size, on the screen and off it.
class EchoTest : public HandOverTest {
protected:
    // The echo port is detached from the output before the output ends and before the port's world
    // is disposed.
    void TearDown() override {
        if (videoOut) QTVideoOutputSetEchoPort(videoOut, nullptr);
        HandOverTest::TearDown();
        DisposeGWorld(port);
    }
    void MakePort(bool onScreen) {
        echoPixels.assign(pixels.size(), 0);
        // Rect is top, left, bottom, right, so this covers the whole source at its own size.
        const Rect bounds{0, 0, kHeight, kWidth};
        if (onScreen) {
            ASSERT_EQ(quicktime::NewOnScreenPort(&port, '2vuy', &bounds, echoPixels.data(), kRowBytes), noErr);
        } else {
            ASSERT_EQ(QTNewGWorldFromPtr(&port, '2vuy', &bounds, echoPixels.data(), kRowBytes), noErr);
        }
        ASSERT_EQ(QTVideoOutputSetEchoPort(videoOut, port), noErr);
    }
    CodecDecompressParams EchoRequest(intptr_t id) {
        CodecDecompressParams p = Request(id);
        // The port is both the drawing and the final destination, with its pixel map and bounds as
        // the destination, so the frame can be echoed there.
        p.port = p.finalDestinationPort = port;
        p.dstPixMap = **GetPortPixMap(port);
        p.dstRect = p.dstPixMap.bounds;
        return p;
    }
    CGrafPtr port = nullptr;
    std::vector<char> echoPixels;
};

TEST_F(EchoTest, TheEchoIsDrawnAndUnlockedOnScreenOnly) {
    for (const bool onScreen : {true, false}) {
        // The previous port is detached and disposed before the next one is made.
        if (port) {
            QTVideoOutputSetEchoPort(videoOut, nullptr);
            DisposeGWorld(port);
            port = nullptr;
        }
        MakePort(onScreen);
        const intptr_t id = onScreen ? 1 : 2;
        CodecDecompressParams p = EchoRequest(id);
        ASSERT_EQ(Decompress(p), noErr);
        EXPECT_TRUE(Next());
        ASSERT_EQ(completions.Of(id).count, 1);
        const int16_t flags = completions.Of(id).flags;
        // Only the on-screen echo sets unlock bits; both sets expect the source and destination
        // bits (1 and 2), and an echo that matches the source byte for byte.
        EXPECT_EQ((flags & codecCompletionUnlockBits) != 0, onScreen);
        EXPECT_EQ(flags & (codecCompletionSource | codecCompletionDest), 3);
        EXPECT_EQ(echoPixels, pixels) << "on screen " << onScreen;
    }
}

TEST_F(EchoTest, ASkippedFrameIsReportedAndNotDrawn) {
    MakePort(true);
    ICMFrameTimeRecord t = Time(5000);
    CodecDecompressParams p = EchoRequest(1);
    p.frameTime = &t;
    ASSERT_EQ(Decompress(p), noErr);
    // Flushing before the frame is shown skips it: it completes with -1, the echo stays all zero,
    // and playback is not marked started.
    ASSERT_EQ(CallComponent(codec, kImageCodecFlushSelect), noErr);
    EXPECT_EQ(completions.Of(1).count, 1);
    EXPECT_EQ(completions.Of(1).error, -1);
    EXPECT_EQ(echoPixels, std::vector<char>(pixels.size(), 0));
    EXPECT_EQ(Globals(codec)->started, 0);
}

}  // namespace
}  // namespace pbcodectest
