// The frame queue on a recording Muxer: frames asked for and reported shown
// on the test's thread, as the Muxer's thread would.
#include <atomic>
#include <random>
#include <thread>

#include "base/clock.h"

#include "support/ownedtimebase.h"
#include "support/recordfeeder.h"
#include "videooutfixture.h"

namespace videoouttest {
namespace {

using QYX::Brisa::DecompressRecord;
using QYX::Mux::Brisa::FrameOut;

// Fixture whose SetUp opens and begins output, so every test starts with output running. Tests
// that end output themselves call EndOutput, and the ended flag keeps TearDown from ending it a
// second time. TearDown then requires that the recording Muxer has no frames still out and saw no
// bad releases.
class FrameQueueTest : public VideoOutTest {
protected:
    void SetUp() override {
        VideoOutTest::SetUp();
        // These settings are filled in before Open and Begin, so they are already in place when
        // the output opens.
        muxer.answers.settings.frameRate = 4;  // 525i29.97 '2vuy'
        muxer.answers.settings.frameGeometry = 2;
        muxer.answers.settings.standard = 2;
        muxer.answers.settings.videoOutFormat = 1;
        ASSERT_EQ(Open(), noErr);
        ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
    }
    void TearDown() override {
        // A test that ended output itself must not have End called again here.
        if (!ended) {
            EXPECT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        }
        EXPECT_EQ(muxer.FramesOut(), 0u);
        EXPECT_EQ(muxer.BadReleases(), 0);
        VideoOutTest::TearDown();
    }
    DecompressRecord Source() { return feeder.Frame(720, 486, '2vuy', 1440); }
    // Timed frame n of a 29.97 movie at the rate.
    int32_t Timed(int64_t n, Fixed rate = 0x10000, int32_t duration = 100) {
        // Frame n gets time n × duration on a 2997 scale. With the default duration, Timed(3)
        // lands at 300, one frame of a 29.97 movie being 100. Rate is Fixed, so 0x10000 is normal
        // speed.
        DecompressRecord r = feeder.Timed(Source(), n * duration, duration, 2997, rate);
        // Puts the movie's start at time 0, so frame times count from it.
        r.firstFrameTime = 0;
        return object().BandDecompress(&r);
    }
    int32_t Immediate(bool synchronous) {
        DecompressRecord r = Source();
        // A non-synchronous immediate frame is both asynchronous and untimed. A synchronous one is
        // neither.
        r.async = synchronous ? 0 : 1;
        r.untimed = synchronous ? 0 : 1;
        return object().BandDecompress(&r);
    }
    // Asks for a frame; the id of the record it carries, 0 for none.
    int Next(FrameOut& frame) {
        EXPECT_TRUE(muxer.RequestOutputFrame(&frame));
        // Record ids come from the feeder and count up from 1 in the order the records were made.
        return frame.attachedRecord ? testsupport::RecordFeeder::IdOf(*frame.GetRecordSlot()) : 0;
    }
    void Show(FrameOut& frame) { EXPECT_TRUE(muxer.ReportFrameShown(&frame)); }
    void EndOutput() {
        ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        ended = true;
    }
    void ExpectEveryCompletionOnce() {
        EXPECT_EQ(feeder.NotCompletedOnce(), std::vector<int>{}) << "frames not completed exactly once";
    }

    testsupport::RecordFeeder feeder;
    bool ended = false;
};

// The first 60 timed frames fill every record. The 61st is refused with kFrameQueueFull and
// completed once with that error. Frame 1 is only completed, as skipped, when output ends.
TEST_F(FrameQueueTest, TheSixtyFirstTimedFrameFindsNoRecord) {
    for (int n = 0; n < 60; ++n) ASSERT_EQ(Timed(n + 1), noErr) << n;
    EXPECT_EQ(Timed(61), QYX::VO::Brisa::kFrameQueueFull);
    EXPECT_EQ(feeder.Of(61).count, 1);
    EXPECT_EQ(feeder.Of(61).error, QYX::VO::Brisa::kFrameQueueFull);
    EXPECT_EQ(feeder.Of(1).count, 0);
    EndOutput();
    ExpectEveryCompletionOnce();
    EXPECT_TRUE(feeder.Of(1).skipped);
}

TEST_F(FrameQueueTest, RepeatCountsFollowTheRate) {
    struct Case {
        Fixed rate;
        std::vector<uint32_t> counts;
    };
    // The repeat count grows as the rate slows. 0x8000 is half speed, giving 2 each, and 0x4000 is
    // a quarter, giving 4. 0x6667 is about 0.4, so counts alternate 3, 2 to average 2.5. The
    // reverse rate -0x8000 repeats as its magnitude does.
    const Case cases[] = {
        {0x10000, {1, 1, 1}}, {0x8000, {2, 2}}, {0x547A, {3, 3}}, {0x4000, {4}},
        {0x2000, {8}}, {-0x8000, {2}}, {0x6667, {3, 2, 3, 2}}, {0x20000, {1, 1}},
    };
    // At double speed frames 0 and 2 play, and frame 1 completes with frame 2.
    for (const Case& c : cases) {
        // Ids run on across cases, so this case's first id follows the records already made.
        const int first = feeder.Made() + 1;
        // At double speed three frames are queued but only two come out, so the loop queues one
        // more than it reads.
        const int frames = c.rate == 0x20000 ? 3 : static_cast<int>(c.counts.size());
        for (int n = 0; n < frames; ++n) ASSERT_EQ(Timed(n, c.rate), noErr);
        for (size_t i = 0; i < c.counts.size(); ++i) {
            FrameOut frame;
            ASSERT_NE(Next(frame), 0) << c.rate;
            EXPECT_EQ(frame.GetFrameInfo().repeatCount, c.counts[i]) << "rate " << c.rate << " frame " << i;
            Show(frame);
        }
        FrameOut none;
        // Once every count has been read the queue must be empty.
        EXPECT_EQ(Next(none), 0) << c.rate;
        // Each frame completes exactly once, including the one skipped at double speed.
        for (int id = first; id < first + frames; ++id) EXPECT_EQ(feeder.Of(id).count, 1) << c.rate << " " << id;
    }
    ExpectEveryCompletionOnce();
}

TEST_F(FrameQueueTest, AThirdHeldFrameIsQueued) {
    // At four times speed three frames in four would be held; only two are.
    for (int n = 0; n < 4; ++n) ASSERT_EQ(Timed(n, 0x40000), noErr);
    FrameOut first, second;
    const int a = Next(first);
    const int b = Next(second);
    EXPECT_EQ(a, 1);
    // Frames 2 and 3 are held and ride on frame 4, whose slot counts them as heldCount 2.
    EXPECT_EQ(b, 4);
    EXPECT_EQ(second.GetFrameInfo().repeatCount, 1u);
    EXPECT_EQ(second.GetRecordSlot()->heldCount, 2u);
    Show(first);
    // A held frame completes with the frame that carries it, not with the one before.
    EXPECT_EQ(feeder.Of(2).count, 0);
    Show(second);
    ExpectEveryCompletionOnce();
}

TEST_F(FrameQueueTest, WithoutScheduledPlaybackTimedFramesGoFirstInOrder) {
    ASSERT_EQ(Immediate(false), noErr);
    ASSERT_EQ(Timed(5), noErr);
    ASSERT_EQ(Timed(1), noErr);
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        FrameOut frame;
        order.push_back(Next(frame));
        Show(frame);
    }
    // The timed frames, ids 2 and 3, come out in the order given, not the order of their times.
    // The immediate frame, id 1, comes out after them.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    // The immediate frame completed when it was copied, the timed ones when shown.
    ExpectEveryCompletionOnce();
    EXPECT_EQ(feeder.Of(1).error, 0);
}

TEST_F(FrameQueueTest, ScheduledPlaybackHoldsAnEarlyHeadUntilItIsDue) {
    muxer.answers.scheduledPlayback = true;
    testsupport::OwnedTimeBase timeBase(NewTimeBase());
    ASSERT_NE(timeBase, nullptr);
    auto at = [&](int64_t value) {
        // Sets the time base's clock in the same 2997 scale as the frames.
        const TimeRecord now{wide::from(value), 2997, nullptr};
        SetTimeBaseTime(timeBase.get(), &now);
    };
    // Frames at 300 and 400 of a time base standing at 0; their own base is the one played by.
    auto queue = [&](int64_t value) {
        DecompressRecord r = feeder.Timed(Source(), value, 100, 2997);
        r.frameTime.base = timeBase.get();
        ASSERT_EQ(object().BandDecompress(&r), noErr);
    };
    at(0);
    object().SetTimeBase(timeBase.get());
    queue(300);
    queue(400);
    struct Step {
        int64_t now;
        int expected;  // the record handed out, 0 for none
        const char* why;
    };
    // The head frame is at 300. At 100 it is exactly two durations early and still held. At 101 it
    // is less than two early and goes out.
    const Step steps[] = {
        {0, 0, "three durations early"},
        {100, 0, "two durations early"},
        {101, 1, "less than two durations early"},
        {0, 2, "once a timed frame went out, the rest follow at once"},
    };
    for (const Step& step : steps) {
        at(step.now);
        FrameOut frame;
        EXPECT_EQ(Next(frame), step.expected) << step.why;
        Show(frame);
    }
    // A flush starts the wait anew; a free-running card takes the head at once.
    object().Flush();
    queue(1000);
    FrameOut early;
    EXPECT_EQ(Next(early), 0);
    Show(early);
    muxer.answers.freeRunning = true;
    FrameOut free;
    EXPECT_EQ(Next(free), 3);
    Show(free);
    ExpectEveryCompletionOnce();
    // Detaches the time base before OwnedTimeBase disposes of it at the end of scope.
    object().SetTimeBase(nullptr);
}

TEST_F(FrameQueueTest, ASynchronousFrameReturnsOnceCopied) {
    // The synchronous call blocks the client thread until the Muxer copies the frame.
    std::thread client([&] { EXPECT_EQ(Immediate(true), noErr); });
    while (!object().Busy()) std::this_thread::yield();
    FrameOut frame;
    EXPECT_EQ(Next(frame), 1);
    client.join();
    // The record completed on being copied, before Show.
    EXPECT_EQ(feeder.Of(1).count, 1);
    Show(frame);
    EXPECT_FALSE(object().Busy());
}

TEST_F(FrameQueueTest, ASynchronousFrameGivesUpOnASilentMuxer) {
    // With nobody asking for frames, the synchronous call gives up after at least 180 ticks and
    // leaves its record uncompleted. EndOutput completes it.
    const uint32_t start = TickCount();
    EXPECT_EQ(Immediate(true), noErr);
    EXPECT_GE(TickCount() - start, 180u);
    EXPECT_EQ(feeder.Of(1).count, 0);
    EndOutput();
    ExpectEveryCompletionOnce();
}

TEST_F(FrameQueueTest, FlushCompletesEverythingOnceAsSkipped) {
    for (int n = 1; n <= 4; ++n) ASSERT_EQ(Timed(n, 0x30000), noErr);  // 1 queued, 2 and 3 held, 4 queued
    ASSERT_EQ(Immediate(false), noErr);
    ASSERT_EQ(Immediate(false), noErr);
    EXPECT_TRUE(object().Busy());
    // Every record, queued, held or immediate, completes as skipped. The Muxer gets exactly one
    // FlushOutput call.
    object().Flush();
    ExpectEveryCompletionOnce();
    for (int id = 1; id <= feeder.Made(); ++id) EXPECT_TRUE(feeder.Of(id).skipped) << id;
    EXPECT_FALSE(object().Busy());
    EXPECT_EQ(muxer.CallsOf("FlushOutput").size(), 1u);
    FrameOut none;
    EXPECT_EQ(Next(none), 0);
}

TEST_F(FrameQueueTest, EndCompletesQueuedShownAndHeldFrames) {
    ASSERT_EQ(Timed(1), noErr);
    ASSERT_EQ(Timed(2), noErr);
    ASSERT_EQ(Timed(3, 0x20000), noErr);  // n = 3 at double speed: held
    FrameOut out;
    EXPECT_EQ(Next(out), 1);
    Show(out);
    // Ending completes the queued frame 2 and the held frame 3 as skipped. The shown frame 1
    // completed normally.
    EndOutput();
    ExpectEveryCompletionOnce();
    EXPECT_FALSE(feeder.Of(1).skipped);
    EXPECT_TRUE(feeder.Of(2).skipped);
    EXPECT_TRUE(feeder.Of(3).skipped);
}

TEST_F(FrameQueueTest, AFullQueueCompletesItsHeldFramesFirst) {
    for (int n = 0; n < 60; ++n) ASSERT_EQ(Timed(100 + n), noErr);
    // Frame 61 is held at double speed and still fits.
    ASSERT_EQ(Timed(201, 0x20000), noErr);  // held
    EXPECT_EQ(Timed(202, 0x20000), QYX::VO::Brisa::kFrameQueueFull);  // would play: no record left
    // The refused frame 62 first completes the held frame 61 as skipped, then fails with
    // kFrameQueueFull.
    EXPECT_EQ(feeder.Of(61).count, 1);
    EXPECT_TRUE(feeder.Of(61).skipped);
    EXPECT_EQ(feeder.Of(62).error, QYX::VO::Brisa::kFrameQueueFull);
    EndOutput();
    ExpectEveryCompletionOnce();
}

TEST_F(FrameQueueTest, BusyAndOtherMessages) {
    EXPECT_FALSE(object().Busy());
    ASSERT_EQ(Timed(1), noErr);
    EXPECT_TRUE(object().Busy());
    // While the hardware is unavailable, Busy reads false and queuing fails with -200. A stream
    // error fails with paramErr. Neither call completes its record.
    muxer.answers.hardwareUnavailable = true;
    EXPECT_FALSE(object().Busy());
    EXPECT_EQ(Timed(2), -200);
    muxer.answers.hardwareUnavailable = false;
    muxer.answers.streamError = true;
    EXPECT_EQ(Timed(3), paramErr);
    muxer.answers.streamError = false;
    EXPECT_EQ(feeder.Of(2).count + feeder.Of(3).count, 0);

    QYX::Mux::Brisa::FrameIn captured;
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&captured));
    muxer.ReleaseFrame(&captured);  // the video output leaves it alone
    FrameOut frame;
    // Frame 1, queued before the errors, is still handed out and completes once shown.
    EXPECT_EQ(Next(frame), 1);
    Show(frame);
    EXPECT_FALSE(object().Busy());
    EXPECT_EQ(feeder.Of(1).count, 1);
}

TEST_F(FrameQueueTest, StressBothThreads) {
    std::atomic<bool> stop{false};
    // The Muxer's thread: asks for frames and shows each at once.
    auto pump = [&] {
        while (!stop) {
            FrameOut frame;
            if (muxer.RequestOutputFrame(&frame)) muxer.ReportFrameShown(&frame);
            std::this_thread::yield();
        }
    };
    std::thread muxerThread(pump);
    // A fixed seed makes the sequence of calls the same on every run.
    std::mt19937 random(38);
    const Fixed rates[] = {0x10000, 0x8000, 0x20000, -0x10000};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            // One call in eight queues an immediate frame and one flushes. The other six queue a
            // timed frame at a random rate, reverse included, where a full queue is an accepted
            // answer.
            switch (random() % 8) {
            case 0:
                EXPECT_EQ(Immediate(random() % 2 == 0), noErr);
                break;
            case 1:
                object().Flush();
                break;
            default: {
                const int32_t result = Timed(i + 1, rates[random() % 4]);
                EXPECT_TRUE(result == noErr || result == QYX::VO::Brisa::kFrameQueueFull) << result;
            }
            }
        }
        // The final flush runs while the pump thread may still hold a frame.
        object().Flush();
        // A frame the Muxer's thread took as the flush began is still its
        // own until it has been copied.
        stop = true;
        muxerThread.join();
        EXPECT_FALSE(object().Busy());
        ASSERT_EQ(Call(kQTVideoOutputEndSelect), noErr);
        ExpectEveryCompletionOnce();
        // Begins again so the next round, and TearDown's End, find output running.
        ASSERT_EQ(Call(kQTVideoOutputBeginSelect), noErr);
        if (round == 0) {
            stop = false;
            muxerThread = std::thread(pump);
        }
    }
}

}  // namespace
}  // namespace videoouttest
