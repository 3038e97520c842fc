/*
 * Drives the digitizer's frame queue through the fixture muxer. DeliverCapturedFrame queues a
 * frame as the muxer's callback would, CompressDone hands out the oldest ready frame, and Release
 * gives its buffer back. Throughout, the muxer counts the frames still out and any bad release.
 * The tests cover delayed starts, the preview cap of two held frames, frames stamped before the
 * flush or not yet due, muxer errors, recording's request count, 720p frame IDs, disarming, a
 * flush with a buffer still held, and delivery from another thread. The scaling tests check that a
 * small capture passes through the scaler before it is handed out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "digitizerfixture.h"
#include "quicktime/time/timebase.h"
#include "support/recordingscaler.h"

namespace digitizertest {
namespace {

using muxersim::MuxerCall;

// A 525 frame as delivered: 486 rows of 1440 bytes. Hand-outs start four rows in.
constexpr size_t k525Frame = 486 * 1440;

class DigitizerQueue : public DigitizerTest {
protected:
    void SetUp() override {
        DigitizerTest::SetUp();
        // Every test here opens on these settings unless it sets others before opening.
        muxer.answers.settings = SettingsOf(32, 4, 2, 2);
    }
    // Frames numbered from `first`, delivered in turn.
    void Deliver(std::vector<std::unique_ptr<TestFrame>>& frames, int count, uint32_t first) {
        for (int i = 0; i < count; ++i) {
            // Each frame is numbered first + i and kept in `frames`, so its buffer outlives the
            // hand-outs that point into it.
            frames.push_back(std::make_unique<TestFrame>(k525Frame, first + i));
            ASSERT_TRUE(muxer.DeliverCapturedFrame(&frames.back()->frame));
        }
    }
    std::vector<std::unique_ptr<TestFrame>> frames;
};

TEST_F(DigitizerQueue, FrameDelayAsQueueDepthHoldsFramesBackOnce) {
    // With a frame delay of 2 the first two frames wait, and the third lets the first one out.
    muxer.answers.frameDelay = 2;
    OpenForCapture(480, 720);
    for (int i = 0; i < 2; ++i) {
        Deliver(frames, 1, 10 + i);
        const HandOut nothing = CompressDone();
        EXPECT_EQ(nothing.result, noErr);
        EXPECT_EQ(nothing.queued, 0);
        EXPECT_EQ(nothing.data, nullptr);
    }
    Deliver(frames, 1, 12);
    const HandOut first = CompressDone();
    ASSERT_EQ(first.result, noErr);
    EXPECT_EQ(first.queued, 1);
    // The hand-out points into the delivered buffer four rows down and is 480 × 1440 bytes long.
    EXPECT_EQ(first.data, frames[0]->frame.buffer + 4 * 1440);
    EXPECT_EQ(first.size, 480 * 1440);
    // The depth applies after a flush only: the rest come out at once.
    const HandOut second = CompressDone();
    EXPECT_EQ(second.queued, 2);
    EXPECT_EQ(second.data, frames[1]->frame.buffer + 4 * 1440);
    EXPECT_EQ(Release(first.data), noErr);
    EXPECT_EQ(Release(second.data), noErr);
    // The third frame is still held, so one frame is still out.
    EXPECT_EQ(muxer.FramesOut(), 1u);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerQueue, FrameDelayAsSkipCountSendsTheFirstFramesBack) {
    // As a skip count, the delay sends the first three frames straight back instead of holding
    // them.
    muxer.answers.frameDelay = 3;
    muxer.answers.frameDelaySkipped = true;
    OpenForCapture(480, 720);
    Deliver(frames, 3, 1);
    EXPECT_EQ(muxer.FramesOut(), 0u);
    Deliver(frames, 1, 4);
    const HandOut out = CompressDone();
    EXPECT_EQ(out.queued, 1);
    EXPECT_EQ(out.data, frames[3]->frame.buffer + 4 * 1440);
    EXPECT_EQ(Release(out.data), noErr);
}

TEST_F(DigitizerQueue, PreviewHoldsAtMostTwoFramesReleasingTheOldest) {
    OpenForCapture(480, 720);
    Deliver(frames, 5, 1);
    // Of five delivered, only the two newest are held; the three older ones went back.
    EXPECT_EQ(muxer.FramesOut(), 2u);
    const HandOut a = CompressDone();
    EXPECT_EQ(a.queued, 2);
    EXPECT_EQ(a.data, frames[3]->frame.buffer + 4 * 1440) << "from the fifth line";
    const HandOut b = CompressDone();
    EXPECT_EQ(b.data, frames[4]->frame.buffer + 4 * 1440);
    EXPECT_EQ(CompressDone().data, nullptr);
    Release(a.data);
    Release(b.data);
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerQueue, FramesStampedBeforeTheFlushAreDroppedOnce) {
    OpenForCapture(480, 720);
    TestFrame old1(k525Frame, 1), old2(k525Frame, 2);
    // Both frames are stamped at host time 1, before the flush. Only the first is dropped; the
    // second is kept and handed out.
    old1.frame.GetFrameInfo().hostTime = old2.frame.GetFrameInfo().hostTime = 1;
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&old1.frame));
    EXPECT_EQ(muxer.FramesOut(), 0u);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&old2.frame));
    EXPECT_EQ(muxer.FramesOut(), 1u);
    const HandOut out = CompressDone();
    EXPECT_EQ(out.data, old2.frame.buffer + 4 * 1440);
    Release(out.data);
}

TEST_F(DigitizerQueue, FramesNotYetDueStayQueued) {
    OpenForCapture(480, 720);
    TestFrame later(k525Frame, 1);
    // Ten billion host ticks ahead, so the frame does not fall due while the test runs.
    later.frame.GetFrameInfo().hostTime = AudioGetCurrentHostTime() + 10'000'000'000ull;
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&later.frame));
    const HandOut out = CompressDone();
    EXPECT_EQ(out.result, noErr);
    EXPECT_EQ(out.queued, 0);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(muxer.FramesOut(), 1u);
    // Closing gives it back.
    CloseComponent(instance);
    instance = nullptr;
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerQueue, NoFrameReportsTheMuxersTrouble) {
    OpenForCapture(480, 720);
    muxer.answers.streamError = true;
    // With no frame ready, the muxer's state decides the result: a stream error gives -50, and
    // hardware unavailable gives -2211.
    EXPECT_EQ(CompressDone().result, -50);
    muxer.answers.hardwareUnavailable = true;
    EXPECT_EQ(CompressDone().result, -2211);
}

TEST_F(DigitizerQueue, RecordingHandsOutNoMoreThanRequested) {
    OpenForCapture(480, 720, kCaptureStartForRecord);
    // Four requests for a recording; recording holds every delivered frame instead of capping at
    // two.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Call(QYX::VDO::kVDCompressOneFrameAsyncSelect), noErr);
    Deliver(frames, 7, 100);
    EXPECT_EQ(muxer.FramesOut(), 7u) << "recording keeps every frame";
    for (int i = 0; i < 5; ++i) {
        const HandOut out = CompressDone();
        ASSERT_NE(out.data, nullptr) << i;
        // queued counts down from 5 to 1 as frames go out; after five hand-outs, none is left to
        // hand out.
        EXPECT_EQ(out.queued, 5 - i);
        Release(out.data);
    }
    const HandOut none = CompressDone();
    EXPECT_EQ(none.queued, 0);
    EXPECT_EQ(none.data, nullptr);
}

TEST_F(DigitizerQueue, RecordingStopsWhenTheStopForRecordHasEveryFrame) {
    OpenForCapture(480, 720, kCaptureStartForRecord);
    // The stop for record comes before the frame does; handing out that frame ends the recording.
    ASSERT_EQ(Call(QYX::VDO::kVDCaptureStateChangingSelect, uint32_t{0x0A}), noErr);
    Deliver(frames, 1, 1);
    Release(CompressDone().data);
    // Not recording any more: the preview cap applies again.
    Deliver(frames, 4, 2);
    EXPECT_EQ(muxer.FramesOut(), 2u);
}

TEST_F(DigitizerQueue, After720pRestartCaptureBeginsOnFrameIDOne) {
    muxer.answers.settings = SettingsOf(4, 2, 1, 1);
    OpenForCapture(720, 1280);
    // Two 720p frames whose RP188 timecodes carry frame IDs 0 and 1; delivery records each ID on
    // its frame.
    TestFrame id0(1280 * 720 * 2, 1), id1(1280 * 720 * 2, 2);
    id0.frame.GetFrameInfo().rp188 = TimecodeImage(1, 0, 0, 0, true, 0);
    id1.frame.GetFrameInfo().rp188 = TimecodeImage(1, 0, 0, 1, true, 1);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&id0.frame));
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&id1.frame));
    EXPECT_EQ(id0.frame.frameID720p, 0u);
    EXPECT_EQ(id1.frame.frameID720p, 1u);
    // The ID-0 frame is given back instead of handed out, because capture must begin on ID 1.
    const HandOut skipped = CompressDone();
    EXPECT_EQ(skipped.queued, 0);
    EXPECT_EQ(skipped.data, nullptr);
    EXPECT_EQ(muxer.FramesOut(), 1u);
    const HandOut out = CompressDone();
    // 720p frames are handed out from their first row.
    EXPECT_EQ(out.data, id1.frame.buffer);
    Release(out.data);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerQueue, ReleasingAnUnknownBufferIsIgnored) {
    OpenForCapture(480, 720);
    Deliver(frames, 1, 1);
    const HandOut out = CompressDone();
    char other = 0;
    // A pointer that was never handed out is ignored: the call returns noErr and releases nothing.
    EXPECT_EQ(Release(&other), noErr);
    EXPECT_EQ(muxer.FramesOut(), 1u);
    EXPECT_EQ(Release(out.data), noErr);
    EXPECT_EQ(Release(out.data), noErr) << "twice: the second finds nothing";
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerQueue, DisarmingClearsTheCallbackAndKeepsStreaming) {
    OpenForCapture(480, 720);
    EXPECT_TRUE(muxer.HasFrameCallback());
    // Turning compression off clears the frame callback and sets the transfer mode back to 0, but
    // leaves streaming running.
    ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionOnOffSelect, false), noErr);
    EXPECT_FALSE(muxer.HasFrameCallback());
    EXPECT_TRUE(muxer.CallsOf("StopStreaming").empty());
    EXPECT_THAT(muxer.CallsOf("SetTransferMode"),
                testing::ElementsAre(MuxerCall{.name = "SetTransferMode", .client = 1, .arguments = {1}},
                                     MuxerCall{.name = "SetTransferMode", .client = 1, .arguments = {0}}));
    EXPECT_THAT(muxer.CallsOf("SetInputOption"),
                testing::ElementsAre(MuxerCall{.name = "SetInputOption", .arguments = {2, 1}}));
}

TEST_F(DigitizerQueue, FlushWaitsForHeldBuffersWithoutHoldingTheQueue) {
    OpenForCapture(480, 720);
    Deliver(frames, 1, 1);
    const HandOut held = CompressDone();
    ASSERT_NE(held.data, nullptr);

    // flushing starts the other thread; flushed marks that Flush has returned.
    std::atomic<bool> flushing{false}, delivered{false}, flushed{false};
    TestFrame during(k525Frame, 2);
    std::thread muxerThread([&] {
        while (!flushing) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Delivered 100 ms into the flush, this call must return while Flush is still waiting on
        // the held buffer, so Flush must not block delivery while it waits.
        muxer.DeliverCapturedFrame(&during.frame);
        delivered = true;
        EXPECT_FALSE(flushed.load()) << "the frame waited for the flush";
    });
    const auto start = std::chrono::steady_clock::now();
    flushing = true;
    digitizer().Flush();
    flushed = true;
    const auto waited = std::chrono::steady_clock::now() - start;
    muxerThread.join();
    EXPECT_TRUE(delivered);
    // Flush waits about a second for the held buffer and then returns, so it takes between 0.9 and
    // 3 seconds.
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << "a held buffer is waited for";
    EXPECT_LT(waited, std::chrono::seconds(3)) << "for one second at most";
    EXPECT_EQ(Release(held.data), noErr);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

TEST_F(DigitizerQueue, FramesQueueFromAnotherThreadWhileTheHostHandsOut) {
    OpenForCapture(480, 720);
    constexpr int kFrames = 200;
    // 64-byte frames are enough, because only the data pointers are compared.
    std::vector<std::unique_ptr<TestFrame>> pool;
    for (int i = 0; i < kFrames; ++i) pool.push_back(std::make_unique<TestFrame>(64, i));
    std::atomic<bool> done{false};
    std::thread muxerThread([&] {
        for (auto& f : pool) {
            // Each frame is stamped as it is delivered, so it is due at once.
            f->frame.GetFrameInfo().hostTime = AudioGetCurrentHostTime();
            muxer.DeliverCapturedFrame(&f->frame);
        }
        done = true;
    });
    int handed = 0;
    int last = -1;
    const auto take = [&](const HandOut& out) {
        // Oldest first: the frames come out in the order they were captured.
        int index = 0;
        while (index < kFrames && pool[index]->frame.buffer + 4 * 1440 != out.data) ++index;
        EXPECT_GT(index, last);
        last = index;
        ++handed;
        Release(out.data);
    };
    // Polls while the other thread delivers. The preview cap sends older frames back, so not every
    // frame is handed out.
    while (!done) {
        const HandOut out = CompressDone();
        ASSERT_EQ(out.result, noErr);
        if (out.data) take(out);
    }
    muxerThread.join();
    // Drains what is left after the producer ends; afterwards every frame must be back with the
    // muxer.
    for (HandOut out = CompressDone(); out.data; out = CompressDone()) take(out);
    EXPECT_GT(handed, 0);
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

}  // namespace
}  // namespace digitizertest

namespace digitizertest {
namespace {

class DigitizerScaling : public DigitizerTest {
protected:
    // The small capture after a refused Photo-JPEG, armed: arming forgets
    // the refused type, not the scaling it chose.
    void StartScaledCapture() {
        OpenOn(SettingsOf(32, 4, 2, 2));
        // 240 × 320 is smaller than the 480 × 720 picture, so frames must be scaled.
        Rect bounds{0, 0, 240, 320};
        EXPECT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'jpeg'}, static_cast<int16_t>(24), &bounds, 0u, 0u, 0),
                  -1);
        ASSERT_EQ(Call(QYX::VDO::kVDSetCompressionSelect, OSType{'2vuy'}, static_cast<int16_t>(16), &bounds, 0u, 0u, 0),
                  noErr);
        StartCapture();
    }
};

TEST_F(DigitizerScaling, SmallCapturesAreScaledFromTheFifthLine) {
    testsupport::RecordingScaler scaler;
    StartScaledCapture();
    TestFrame frame(486 * 1440, 1);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    const HandOut out = CompressDone();
    ASSERT_EQ(out.result, noErr);
    // 320 two-byte pixels make 640-byte rows, so 240 × 640 bytes in all.
    EXPECT_EQ(out.size, 240 * 640);
    ASSERT_EQ(scaler.calls().size(), 1u);
    const testsupport::RecordingScaler::Call call = scaler.calls()[0];
    EXPECT_EQ(call.dstBase, out.data);
    EXPECT_EQ(call.dstFormat, OSType{'2vuy'});
    EXPECT_EQ(call.dstHeight, 240u);
    EXPECT_EQ(call.dstWidth, 320u);
    EXPECT_EQ(call.dstRowBytes, 640u);
    // The scaler reads from the fifth row of the delivered buffer: 480 × 720 at 1440 bytes a row.
    EXPECT_EQ(call.srcBase, frame.frame.buffer + 4 * 1440);
    EXPECT_EQ(call.srcHeight, 480u);
    EXPECT_EQ(call.srcWidth, 720u);
    EXPECT_EQ(call.srcRowBytes, 1440u);
    EXPECT_EQ(Release(out.data), noErr);
    // After the release, nothing is left out with the muxer.
    EXPECT_EQ(muxer.FramesOut(), 0u);
}

TEST_F(DigitizerScaling, AFailedScaleGivesTheFrameBackOnceAndAnswersTheError) {
    // The scaler answers -9999 until it is set otherwise.
    testsupport::RecordingScaler scaler(-9999);
    StartScaledCapture();
    TestFrame frame(486 * 1440, 1);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&frame.frame));
    const HandOut out = CompressDone();
    // The scaler's error comes back as the result and nothing is handed out; the frame is already
    // back with the muxer.
    EXPECT_EQ(out.result, -9999);
    EXPECT_EQ(out.queued, 0);
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);
    // The buffer went back to the free list and serves the next frame.
    scaler.set_result(noErr);
    TestFrame next(486 * 1440, 2);
    ASSERT_TRUE(muxer.DeliverCapturedFrame(&next.frame));
    const HandOut good = CompressDone();
    ASSERT_EQ(good.result, noErr);
    // The next frame is scaled into the same destination buffer the failed call used.
    EXPECT_EQ(good.data, scaler.calls()[0].dstBase);
    Release(good.data);
}

}  // namespace
}  // namespace digitizertest
