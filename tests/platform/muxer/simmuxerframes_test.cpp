// The frame road of the simulated Muxer with small fake clients: lending and
// taking back, the order of the messages, repeat counts, prompt requests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "componentsupport/media/line21captioner.h"
#include "quicktime/time/hosttime.h"
#include "simmuxertest.h"

namespace simmuxertest {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

// Completion message an output client gets once a lent frame has had its time on screen and the
// latency after it; the case table below counts it as message 3.
constexpr uint32_t kShown = QYX::Mux::Brisa::kMuxerFrameComplete;
constexpr uint32_t kCaptured = QYX::Mux::Brisa::kMuxerFrameCaptured;

// A played picture: 525 '2vuy' frames, one byte value each.
struct Pictures {
    // Each frame is 486 rows of 1440 bytes, 720 '2vuy' pixels at two bytes each; frame i is filled
    // with byte 0x10 + i, so frame 0 holds 0x10 and frame 3 holds 0x13, which tells the pictures
    // apart.
    explicit Pictures(size_t count) : bytes(count, std::vector<char>(1440 * 486)) {
        for (size_t i = 0; i < count; ++i) std::fill(bytes[i].begin(), bytes[i].end(), static_cast<char>(0x10 + i));
    }
    // Fills frames in turn with the pictures and the given repeat counts.
    std::function<void(FrameOut&)> Filler(std::vector<uint32_t> repeats) {
        // The lambda holds this Pictures by pointer and the repeat list by value, so the Pictures
        // must outlive every frame filled; next is shared, so two fillers made from one Pictures
        // take turns through the same pictures.
        return [this, repeats](FrameOut& frame) {
            const size_t i = next++;
            // Past the last picture the frame is left untouched, so it goes back with no picture;
            // next still counts up.
            if (i >= bytes.size()) return;
            QYX::Brisa::DecompressRecord& record = *frame.GetRecordSlot();
            record.srcData = bytes[i].data();
            record.srcDataSize = static_cast<uint32_t>(bytes[i].size());
            record.srcRowBytes = 1440;
            record.srcWidth = 720;
            record.srcHeight = 486;
            // Marks the record as a timed picture; a later test sets 1 instead for a picture to be
            // shown at once.
            frame.attachedRecord = 2;
            // Sequence numbers start at 1, one above the picture's index.
            frame.sequenceNumber = static_cast<uint32_t>(i + 1);
            frame.GetFrameInfo().pixelFormat = '2vuy';
            // Repeat counts cycle through the list: with {2, 1, 3}, frames 0 to 3 get 2, 1, 3 and
            // 2 again; an empty list gives 1.
            frame.GetFrameInfo().repeatCount = repeats.empty() ? 1 : repeats[i % repeats.size()];
        };
    }
    std::vector<std::vector<char>> bytes;
    size_t next = 0;
};

// Returning true from keep leaves the frame lent to the client; the Muxer lends no second output
// frame while one is out, so two periods give one lend and an unbalanced state whose violation
// names the frame and its message.
TEST_F(SimMuxerTest, EveryLendIsAnsweredByOneRelease) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    std::vector<Frame*> kept;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.keep = [&](uint32_t message, void* frame) {
        if (message == kNew) kept.push_back(static_cast<FrameOut*>(frame));
        return message == kNew;
    };
    muxer().Step(2);
    ASSERT_THAT(kept, SizeIs(1)) << "no new frame while one is being filled";
    EXPECT_FALSE(muxer().CheckBalanced());
    EXPECT_THAT(muxer().TakeViolations(), ElementsAre("output frame 0 still lent (message 2)"));

    // The first release answers the lend; the second, and the release of a frame built here and
    // never lent, each add one violation, in the order they happened.
    muxer().ReleaseFrame(kept[0]);
    muxer().ReleaseFrame(kept[0]);
    FrameOut foreign;
    muxer().ReleaseFrame(&foreign);
    EXPECT_THAT(muxer().TakeViolations(), ElementsAre("output frame 0 released but not lent",
                                                      "a frame the Muxer never lent was released"));
    // Clears the hook, so later messages no longer run a lambda that refers to this test's locals.
    output.keep = nullptr;
}

// One output client fed one-period pictures and one input client: each period brings, in order,
// the completion of the frame lent two periods before, the next lend, then the capture; periods 0
// and 1 have no completion yet.
TEST_F(SimMuxerTest, MessagesComeInTheirOrderEachPeriod) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(8);
    std::vector<std::pair<uint64_t, uint32_t>> all;
    std::mutex allLock;
    FakeClient output(muxer(), kMuxerOutput, 1);
    FakeClient input(muxer(), kMuxerInput, 1);
    output.fill = pictures.Filler({1});
    // Both clients' callbacks append here, so the vector is guarded; each entry pairs the period
    // count at the time of the message with the message.
    auto note = [&](uint32_t message, void*) {
        std::lock_guard guard(allLock);
        all.emplace_back(muxer().Periods(), message);
        // Holding nothing, every frame goes back at once and the next lend is not held up.
        return false;
    };
    output.keep = note;
    input.keep = note;
    muxer().Step(4);
    std::lock_guard guard(allLock);
    EXPECT_THAT(all, ElementsAre(std::pair<uint64_t, uint32_t>{0, kNew}, std::pair<uint64_t, uint32_t>{0, kCaptured},
                                 std::pair<uint64_t, uint32_t>{1, kNew}, std::pair<uint64_t, uint32_t>{1, kCaptured},
                                 std::pair<uint64_t, uint32_t>{2, kShown}, std::pair<uint64_t, uint32_t>{2, kNew},
                                 std::pair<uint64_t, uint32_t>{2, kCaptured}, std::pair<uint64_t, uint32_t>{3, kShown},
                                 std::pair<uint64_t, uint32_t>{3, kNew}, std::pair<uint64_t, uint32_t>{3, kCaptured}));
}

// Traced through the cases, a frame lent at period p completes at p + its repeat count + the
// latency, and the next lend follows that repeat count later: with latency 3 and repeat 2, lends
// fall at 0, 2, 4 and the first completes at 0 + 2 + 3 = 5.
TEST_F(SimMuxerTest, FramesAreShownForTheirRepeatCountAndCompletedAfterTheLatency) {
    struct Case {
        uint32_t latency;
        std::vector<uint32_t> repeats;
        std::vector<uint64_t> lends;      // periods of message 2
        std::vector<uint64_t> completes;  // periods of message 3
    };
    // In the second case frame 0 (repeat 2) is lent at 0 and completes at 3, frame 1 (repeat 1) is
    // lent at 2 and completes at 4, and frame 2 (repeat 3) is lent at 3 and would complete at 7,
    // past the six periods stepped.
    const Case cases[] = {
        {1, {1}, {0, 1, 2, 3, 4, 5}, {2, 3, 4, 5}},
        {1, {2, 1, 3}, {0, 2, 3}, {3, 4}},
        {3, {2}, {0, 2, 4}, {5}},
    };
    for (const Case& c : cases) {
        muxersim::SimMuxerOptions options;
        options.latency = c.latency;
        // A fresh Muxer per case, so each case's periods, events and shown frames start from zero.
        Restart(options);
        Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
        Pictures pictures(8);
        {
            // The client lives only in this block, so it is gone before the shown frames are read.
            FakeClient output(muxer(), kMuxerOutput, 1);
            output.fill = pictures.Filler(c.repeats);
            muxer().Step(6);
            std::vector<uint64_t> lends, completes;
            // Only lends and completions reach a lone output client, so anything not kNew counts
            // as a completion.
            for (const FakeClient::Event& e : output.Events()) (e.message == kNew ? lends : completes).push_back(e.period);
            EXPECT_EQ(lends, c.lends) << "latency " << c.latency << ", first repeat " << c.repeats[0];
            EXPECT_EQ(completes, c.completes) << "latency " << c.latency << ", first repeat " << c.repeats[0];
        }
        // Shown for its repeat count: the next frame goes on screen that many periods later.
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        for (size_t i = 1; i < shown.size(); ++i) {
            // In the second case the gaps run 2 then 1, the repeat counts of frames 0 and 1.
            EXPECT_EQ(shown[i].period - shown[i - 1].period, shown[i - 1].repeatCount) << "frame " << i;
        }
    }
}

// With repeat 3 the first frame holds the screen, so period 1 brings nothing; MessagesIn(n) lists
// what the client got during period n.
TEST_F(SimMuxerTest, FlushAndStopCompleteEveryFrameBeforeTheyReturn) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(8);
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = pictures.Filler({3});
    muxer().Step(2);
    ASSERT_THAT(output.MessagesIn(0), ElementsAre(kNew));
    EXPECT_THAT(output.MessagesIn(1), IsEmpty()) << "the first frame is still on screen";

    TimeRecord now{};
    // FlushOutput completes the lent frame synchronously, so its completion is filed under period
    // 2 before that period has been stepped.
    muxer().FlushOutput(&now, 0);
    EXPECT_THAT(output.MessagesIn(2), ElementsAre(kShown)) << "completed before FlushOutput returned";
    // The same period then lends afresh, since the flush left the screen empty.
    muxer().Step(1);
    EXPECT_THAT(output.MessagesIn(2), ElementsAre(kShown, kNew)) << "a flush leaves nothing on screen";

    // Stopping completes the frame lent at period 2 before it returns, and after it the stream
    // lends nothing.
    muxer().StopStreaming(output.id());
    EXPECT_THAT(output.MessagesIn(3), ElementsAre(kShown)) << "completed before StopStreaming returned";
    muxer().Step(2);
    EXPECT_THAT(output.MessagesIn(3), ElementsAre(kShown)) << "no frames once stopped";
}

// A lend request that waits on a frame still being filled must vanish when a flush takes the
// queued frames back.
TEST_F(SimMuxerTest, AFlushDropsThePromptRequestForTheFramesItTakesBack) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(8);
    // Transfer mode 0, so NotifyFramesQueued lends without waiting for a period.
    FakeClient output(muxer(), kMuxerOutput, 0);
    output.fill = pictures.Filler({1});
    std::mutex gate;
    std::condition_variable lent;
    FrameOut* kept = nullptr;
    output.keep = [&](uint32_t message, void* frame) {
        std::lock_guard guard(gate);
        // Only the first lend is held; the callback runs on the Muxer thread, so kept is guarded
        // by the gate.
        if (message != kNew || kept) return false;
        kept = static_cast<FrameOut*>(frame);
        lent.notify_all();
        return true;
    };
    // The frame lent at once is still being filled, so the second request
    // waits; then the client takes back what it had queued.
    muxer().NotifyFramesQueued();
    {
        std::unique_lock guard(gate);
        // Waits until the callback has stored the frame, so the second request surely finds a
        // frame still being filled.
        lent.wait(guard, [&] { return kept != nullptr; });
    }
    muxer().NotifyFramesQueued();
    // The flush comes before the release, so when the held frame returns no request is left
    // waiting on it.
    muxer().FlushOutput(nullptr, 0);
    muxer().ReleaseFrame(kept);
    muxer().Step(1);
    // No frame was lent for the flushed frames: the one filled goes on air.
    EXPECT_THAT(output.MessagesIn(0), ElementsAre(kNew));
    const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
    ASSERT_EQ(shown.size(), 1u);
    // The one shown frame carries a picture, the one filled at the first lend.
    EXPECT_TRUE(shown[0].picture);
}

// Repeat 4 keeps the first frame on screen past the next period, so only the restart lends again.
TEST_F(SimMuxerTest, FlushFromInsideTheCallbackRunsAtOnce) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(8);
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = pictures.Filler({4});
    muxer().Step(1);
    bool flushed = false;
    // Acts on the first lend after the restart only: releases that frame, then flushes from within
    // the callback.
    output.keep = [&](uint32_t message, void* frame) {
        if (message != kNew || flushed) return false;
        flushed = true;
        muxer().ReleaseFrame(static_cast<FrameOut*>(frame));
        muxer().FlushOutput(nullptr, 0);
        // True keeps the client from handling the frame again; it was released above, and a second
        // release counts as a violation.
        return true;
    };
    // Stopping completes the frame lent at period 0, the first kShown; restarting lets the next
    // period lend.
    muxer().StopStreaming(output.id());
    muxer().StartStreaming(output.id());
    muxer().Step(1);
    // The second kShown comes in the same period right after kNew, so the flush completed the
    // frame while the callback still ran.
    EXPECT_THAT(output.MessagesIn(1), ElementsAre(kShown, kNew, kShown));
}

TEST_F(SimMuxerTest, NotifyFramesQueuedLendsAtOnceInTransferModeZeroOnly) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(8);
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = pictures.Filler({1});
    // In transfer mode 1 the request lends nothing by itself; the 50 ms sleep gives the Muxer
    // thread time in which it must not lend.
    muxer().NotifyFramesQueued();
    std::this_thread::sleep_for(50ms);
    EXPECT_THAT(output.Events(), IsEmpty()) << "transfer mode 1 waits for the period";

    // Mode 0 makes the next request lend at once.
    muxer().SetTransferMode(output.id(), 0);
    muxer().NotifyFramesQueued();
    // No Step: the Muxer thread answers by itself, as a synchronous frame needs.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (output.Events().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // Reached once the poll above sees an event or two seconds pass, since the lend happens on the
    // Muxer thread without a Step.
    EXPECT_THAT(output.MessagesIn(0), ElementsAre(kNew));
    muxer().Step(1);
    // Stepping the period lends no second frame: the prompt one served as this period's frame, and
    // exactly one frame is shown.
    EXPECT_THAT(output.MessagesIn(0), ElementsAre(kNew)) << "the prompt frame was this period's frame";
    EXPECT_EQ(muxer().ShownFrames().size(), 1u);
}

// The input callback blocks on the gate, so Step(1) on the stepper thread sits inside it while a
// second thread calls ClearFrameCallback.
TEST_F(SimMuxerTest, ClearFrameCallbackWaitsForTheRunningCallback) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    std::mutex gate;
    std::condition_variable opened;
    bool entered = false, go = false;
    std::atomic<int> calls{0};
    FakeClient input(muxer(), kMuxerInput, 1);
    // Counts every call, signals entry, then waits for go; returning false holds nothing.
    input.keep = [&](uint32_t, void*) {
        ++calls;
        std::unique_lock lock(gate);
        entered = true;
        opened.notify_all();
        opened.wait(lock, [&] { return go; });
        return false;
    };
    std::thread stepper([&] { muxer().Step(1); });
    {
        std::unique_lock lock(gate);
        // Makes sure the callback is running before the clear starts, so the clear has something
        // to wait for.
        opened.wait(lock, [&] { return entered; });
    }
    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        muxer().ClearFrameCallback(input.id());
        cleared = true;
    });
    // A 50 ms window in which a clear that did not wait would have set cleared.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(cleared) << "returned while the callback still ran";
    {
        std::lock_guard lock(gate);
        go = true;
        opened.notify_all();
    }
    // The clear can finish only after the callback returns, and the step only after that.
    clearer.join();
    stepper.join();
    EXPECT_TRUE(cleared);
    // Three more periods would each call the callback if it were still set.
    muxer().Step(3);
    EXPECT_EQ(calls, 1) << "no callback after ClearFrameCallback returned";
}

// A clear from within the callback must return without waiting for the callback it runs in, and no
// later period calls again, so three periods give one event.
TEST_F(SimMuxerTest, ClearFrameCallbackFromInsideTheCallbackDoesNotWaitForItself) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    FakeClient input(muxer(), kMuxerInput, 1);
    input.keep = [&](uint32_t, void*) {
        muxer().ClearFrameCallback(input.id());
        return false;
    };
    muxer().Step(3);
    EXPECT_THAT(input.Events(), SizeIs(1));
}

// Holding every captured frame empties the pool: of 11 periods, 3 find no free buffer, and the
// frames kept number kInputFrames.
TEST_F(SimMuxerTest, AnEmptyCapturePoolDropsAndCountsFrames) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    std::vector<FrameIn*> kept;
    FakeClient input(muxer(), kMuxerInput, 1);
    input.keep = [&](uint32_t, void* frame) {
        kept.push_back(static_cast<FrameIn*>(frame));
        return true;
    };
    muxer().Step(11);
    EXPECT_THAT(kept, SizeIs(SimMuxer::kInputFrames));
    EXPECT_EQ(muxer().DroppedCaptures(), 3u);
    for (FrameIn* frame : kept) {
        // Each lent capture buffer's address is a multiple of 64.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(frame->buffer) % 64, 0u) << "buffers are 64-byte aligned";
        muxer().ReleaseFrame(frame);
    }
    // Without the hook frames go back at once, so the next capture finds a buffer and no new drop
    // is counted.
    input.keep = nullptr;
    muxer().Step(1);
    EXPECT_EQ(muxer().DroppedCaptures(), 3u);
    // The client learns of them from the gap they leave in the frame numbers.
    const std::vector<muxersim::CapturedFrame> captured = muxer().CapturedFrames();
    ASSERT_FALSE(captured.empty());
    // Frame numbers count dropped captures too, so the next frame is 11.
    EXPECT_EQ(captured.back().info.frameNumber, 11u);
    // The log says the first at once and the others, counted, when a frame
    // finds a buffer again: not one line a frame.
    std::vector<std::string> drops;
    // Only lines about drops are gathered: the first drop is said as it happens, the next two are
    // summed into one line when a capture next finds a buffer, each with a running total.
    for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
        if (line.text.find("dropped") != std::string::npos) drops.push_back(line.text);
    }
    EXPECT_THAT(drops, ElementsAre("SimMuxer: 1 captured frame(s) dropped before frame 9: the client held every "
                                   "capture buffer (1 dropped in all)",
                                   "SimMuxer: 2 captured frame(s) dropped before frame 11: the client held every "
                                   "capture buffer (3 dropped in all)"));
}

// Two periods, two missed verticals, two periods: the period count includes the missed ones, and
// the captures due there are lost.
TEST_F(SimMuxerTest, LateVerticalsAreCountedAsDroppedCapturesAndRepeatedOutputFrames) {
    struct Case {
        uint32_t repeat;
        uint32_t repeated;  // of the two late verticals
    };
    // A late vertical is a repeat only past the frame's own count: with repeat 3 one of the two
    // lies past it, with repeat 4 neither, with repeat 1 both.
    constexpr Case cases[] = {{1, 2}, {3, 1}, {4, 0}};
    for (const Case& c : cases) {
        Restart({});
        Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
        Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
        Pictures pictures(8);
        FakeClient output(muxer(), kMuxerOutput, 1);
        FakeClient input(muxer(), kMuxerInput, 1);
        output.fill = pictures.Filler({c.repeat});
        muxer().Step(2);
        muxer().MissVerticals(2);
        muxer().Step(2);

        EXPECT_EQ(muxer().Periods(), 6u) << "repeat " << c.repeat;
        EXPECT_EQ(muxer().LateVerticals(), 2u);
        // Transport time advances over all six periods, the missed ones included.
        EXPECT_EQ(muxer().GetTransportTime(nullptr, 0), 6000u) << "transport time keeps the card's pace";
        EXPECT_EQ(muxer().DroppedCaptures(), 2u);
        std::vector<uint32_t> numbers;
        for (const muxersim::CapturedFrame& f : muxer().CapturedFrames()) numbers.push_back(f.info.frameNumber);
        // Frames 2 and 3 fell on the missed verticals; numbering goes on from 4.
        EXPECT_THAT(numbers, ElementsAre(0u, 1u, 4u, 5u)) << "the lost frames leave their gap";
        EXPECT_EQ(muxer().RepeatedOutputs(), c.repeated) << "repeat " << c.repeat;
        // The frame on air at the late verticals stayed there for them.
        const std::vector<muxersim::ShownFrame> shown = muxer().ShownFrames();
        // The first frame shown at or after period 2, when the late verticals began; the frame
        // before it was on air through them.
        const auto next = std::find_if(shown.begin(), shown.end(),
                                       [](const muxersim::ShownFrame& f) { return f.period >= 2; });
        ASSERT_TRUE(next != shown.begin() && next != shown.end());
        // With repeat 3 the gap is 3 + 1 = 4 periods.
        EXPECT_EQ(next->period - std::prev(next)->period, c.repeat + c.repeated) << "repeat " << c.repeat;
        bool logged = false;
        // One line gives the late verticals, the lost captures with their frame range and running
        // total, and the repeated outputs; the loop checks only that some line matches it exactly.
        for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
            logged = logged || line.text == "SimMuxer: late for 2 vertical(s) from period 2: 2 captured frame(s) "
                                            "dropped, frames 2 to 3 (2 dropped in all), " +
                                                std::to_string(c.repeated) + " output frame(s) repeated";
        }
        EXPECT_TRUE(logged) << "repeat " << c.repeat;
    }
}

// With no client streaming, missed verticals still count as late, but nothing is dropped or
// repeated and no line is logged.
TEST_F(SimMuxerTest, LateVerticalsOfAnIdleCardAreCountedButNotLogged) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    muxer().Step(1);
    muxer().MissVerticals(2);
    muxer().Step(1);
    EXPECT_EQ(muxer().LateVerticals(), 2u);
    EXPECT_EQ(muxer().DroppedCaptures(), 0u);
    EXPECT_EQ(muxer().RepeatedOutputs(), 0u);
    for (const muxersim::LoggedLine& line : muxer().LoggedLines())
        EXPECT_EQ(line.text.find("late for"), std::string::npos) << line.text;
}

// Two periods with frames given back repeat nothing; holding the next lent frame then leaves
// nothing new for each of the three following verticals, each counted.
TEST_F(SimMuxerTest, AFrameNotReadyForItsVerticalIsARepeatedOutputFrame) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(8);
    FrameOut* kept = nullptr;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = pictures.Filler({1});
    muxer().Step(2);
    EXPECT_EQ(muxer().RepeatedOutputs(), 0u);
    output.keep = [&](uint32_t message, void* frame) {
        // Only one frame is lent while one is held, so kept ends as that frame.
        if (message == kNew) kept = static_cast<FrameOut*>(frame);
        return message == kNew;
    };
    muxer().Step(3);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(muxer().RepeatedOutputs(), 3u);
    output.keep = nullptr;
    // Once the frame returns, the next two periods have new frames and count no repeat.
    muxer().ReleaseFrame(kept);
    muxer().Step(2);
    EXPECT_EQ(muxer().RepeatedOutputs(), 3u);

    // After StopStreaming no vertical counts as a repeat.
    muxer().StopStreaming(output.id());
    muxer().Step(2);
    EXPECT_EQ(muxer().RepeatedOutputs(), 3u) << "a stopped stream repeats nothing";
}

// A period without a new picture counts as a repeat while a timed picture is on air, not while a
// picture shown at once stands: periods 2, 3 and 5 plus 11 to 13 make six.
TEST_F(SimMuxerTest, FramesGivenBackWithoutAPictureWhileTimedFramesPlayAreRepeatedOutputFrames) {
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    // What the client gives each period: a timed picture, a picture to show
    // at once, or nothing (the picture before stays on air).
    const std::string given = "TT--T-II--T";
    // One picture per entry of the string, enough even if every lend took one.
    Pictures pictures(given.size());
    // The filler's counter advances only when it is called, so pictures go out in order however
    // many lends give nothing.
    auto picture = pictures.Filler({1});
    size_t lends = 0;
    FakeClient output(muxer(), kMuxerOutput, 1);
    output.fill = [&](FrameOut& frame) {
        // Lends past the end of the string give nothing.
        const char kind = lends < given.size() ? given[lends] : '-';
        ++lends;
        if (kind == '-') return;
        picture(frame);
        // Overrides the timed mark the filler set, so this picture is shown at once.
        if (kind == 'I') frame.attachedRecord = 1;
    };
    // Then play ends: the last picture stays on air for three periods.
    muxer().Step(uint32_t(given.size()) + 3);
    // Periods 2, 3 and 5 held a timed picture; 8 and 9 one shown at once,
    // which stands; 11 to 13 the last.
    EXPECT_EQ(muxer().RepeatedOutputs(), 6u);
    // A flush ends play: nothing is due after it. The hold it ends is how
    // play ends, and goes unsaid; those a new picture ended came late.
    TimeRecord now{};
    // The flush ends the hold of the last picture; the two periods after it add no repeat.
    muxer().FlushOutput(&now, 0);
    muxer().Step(2);
    EXPECT_EQ(muxer().RepeatedOutputs(), 6u);
    std::vector<std::string> holds;
    // The hold at periods 2 and 3 is said at once; the one at period 5 goes into a summary written
    // when the flush ends the run, and the hold the flush ended is not in it.
    for (const muxersim::LoggedLine& line : muxer().LoggedLines()) {
        if (line.text.find("held") != std::string::npos) holds.push_back(line.text);
    }
    // The first is said as it comes, the second counted and said when the flush ended the run.
    EXPECT_THAT(holds, ElementsAre("SimMuxer: held the frame on air for 2 vertical(s) from period 2: no new frame was ready",
                                   "SimMuxer: since the line before, while frames streamed: held the frame on air 1 more "
                                   "time(s), for 1 vertical(s) in all: no new frame was ready"));
}

// A busy machine: verticals come late and frames too late for the card, again
// and again while a movie plays. The log says the first as it comes and the
// rest in one line of totals when play ends, not a line each; the next play
// starts a new count.
TEST_F(SimMuxerTest, TroubleThatComesAgainAndAgainIsSaidOnceAndCounted) {
    // Each round gives two periods with no picture after a one-period timed picture, then misses a
    // vertical, so one play brings ten holds and ten late verticals.
    Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    Pictures pictures(64);
    auto picture = pictures.Filler({1});
    bool late = false;  // the client has no picture this period
    FakeClient output(muxer(), kMuxerOutput, 1);
    // While late is set the filler is not called, so the frame goes back empty and the picture on
    // air is held.
    output.fill = [&](FrameOut& frame) {
        if (!late) picture(frame);
    };
    const auto playWithTrouble = [&] {
        muxer().Step(2);
        for (int i = 0; i < 10; ++i) {
            late = true;
            muxer().Step(2);
            late = false;
            muxer().Step(2);
            muxer().MissVerticals(1);
        }
        TimeRecord now{};
        // The flush ends play and with it the counting run, which writes the totals line.
        muxer().FlushOutput(&now, 0);
    };
    playWithTrouble();
    std::vector<std::string> said;
    for (const muxersim::LoggedLine& line : muxer().LoggedLines()) said.push_back(line.text);
    // Exactly two lines: the first hold as it came, then one line of totals for the other nine
    // holds and all ten late verticals.
    ASSERT_THAT(said, SizeIs(2)) << testing::PrintToString(said);
    EXPECT_THAT(said[0], testing::StartsWith("SimMuxer: held the frame on air for "));
    EXPECT_THAT(said[1], testing::StartsWith("SimMuxer: since the line before, while frames streamed: held the frame on "
                                             "air 9 more time(s), for "));
    EXPECT_THAT(said[1], testing::HasSubstr("; late 10 more time(s), for 10 vertical(s) in all"));
    playWithTrouble();
    // The second play adds its own first line and totals line, making four.
    EXPECT_THAT(muxer().LoggedLines(), SizeIs(4)) << "a play of its own, said as one";
}

// A held 525 buffer keeps the pool at the old size; after the switch to 1080i 10-bit no buffer
// fits, so the capture is dropped.
TEST_F(SimMuxerTest, TheCapturePoolTakesTheNewFrameSizeOnceNothingIsLent) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    FrameIn* kept = nullptr;
    FakeClient input(muxer(), kMuxerInput, 1);
    input.keep = [&](uint32_t, void* frame) {
        kept = static_cast<FrameIn*>(frame);
        return true;
    };
    muxer().Step(1);
    ASSERT_NE(kept, nullptr);
    input.keep = nullptr;
    // A larger frame while a small buffer is still lent: nothing fits it.
    Apply(kMuxerInput, MAVK_FORMAT_1080i_5994, MAVK_FBF_10BIT_YCBCR);
    muxer().Step(1);
    EXPECT_EQ(muxer().DroppedCaptures(), 1u);
    // With nothing lent, the pool can take the new size.
    muxer().ReleaseFrame(kept);
    std::vector<size_t> matching;
    input.keep = [&](uint32_t, void* frame) {
        const muxersim::CapturedFrame last = muxer().CapturedFrames().back();
        // The card frame a capture came from lies at the card's frame memory plus its frame index
        // times the current frame buffer size.
        const uint8_t* card = muxer().Card().FrameMemory() + size_t{last.cardFrame} * muxer().Card().CurrentFrameBufferSize();
        // Compares the first 5120 * 1080 bytes of the lent buffer with that card frame; a match
        // means the buffer took the whole new frame.
        matching.push_back(std::memcmp(static_cast<FrameIn*>(frame)->buffer, card, 5120 * 1080) == 0);
        return false;
    };
    muxer().Step(2);
    EXPECT_THAT(matching, ElementsAre(1u, 1u));
    // Both captures after the release find buffers, so the count stays at one.
    EXPECT_EQ(muxer().DroppedCaptures(), 1u);
}

TEST_F(SimMuxerTest, LogsKeepTheirLatestEntries) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    FakeClient input(muxer(), kMuxerInput, 1);
    // Ten more periods than the log keeps, so the oldest captures must have left it.
    constexpr uint32_t kPeriods = SimMuxer::kLogLimit + 10;
    muxer().Step(kPeriods);
    const std::vector<muxersim::CapturedFrame> captured = muxer().CapturedFrames();
    ASSERT_FALSE(captured.empty());
    EXPECT_LE(captured.size(), SimMuxer::kLogLimit);
    EXPECT_EQ(captured.back().frameNumber, kPeriods - 1);
    // The kept entries are the latest unbroken run: if the log holds kLogLimit entries, the first
    // is frame 10.
    EXPECT_EQ(captured.front().frameNumber, kPeriods - captured.size());

    // A player that sets its mode at every movie keeps only the latest settings too.
    for (uint32_t n = 0; n < kPeriods; ++n) Apply(kMuxerOutput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    // The last setting applied must be among those kept, whatever was dropped before it.
    Apply(kMuxerOutput, MAVK_FORMAT_1080i_5994, MAVK_FBF_8BIT_YCBCR);
    const std::vector<muxersim::AppliedSettings> applied = muxer().Applied();
    EXPECT_LE(applied.size(), SimMuxer::kLogLimit);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back().settings.videoFormat, MAVK_FORMAT_1080i_5994);
}

TEST_F(SimMuxerTest, CapturedTimecodeCarries720pFrameIDsAndVariCamFlags) {
    Apply(kMuxerInput, MAVK_FORMAT_720p_5994, MAVK_FBF_8BIT_YCBCR);
    SimMuxer::InputTimecode timecode;
    timecode.startFrame = 100;
    timecode.variCam = true;
    timecode.variCamRate = MAVK_FRAMERATE_2400;
    timecode.frameActive0 = true;
    timecode.frameActive1 = false;
    muxer().SetInputTimecode(timecode);
    FakeClient input(muxer(), kMuxerInput, 1);
    // Four 720p captures, so the frame ID and the timecode value each change twice.
    muxer().Step(4);
    const std::vector<muxersim::CapturedFrame> captured = muxer().CapturedFrames();
    ASSERT_THAT(captured, SizeIs(4));
    for (uint32_t n = 0; n < 4; ++n) {
        const RP188_STRUCT& words = captured[n].info.rp188;
        EXPECT_NE(words.DBB & 1u << 17, 0u) << "present, frame " << n;
        // Bit 22 of DBB runs 0, 1, 0, 1 with the frame, the 720p frame ID.
        EXPECT_EQ(words.DBB >> 22 & 1, n & 1) << "720p frame ID, frame " << n;
        const CRP188 tc(words, kTimecodeFormat30);
        uint32_t frames = 0;
        tc.GetRP188Frms(frames);
        // Each timecode value covers two captured frames, counted from 100 and taken modulo 30:
        // frames 2 and 3 give (100 + 1) % 30 = 11.
        EXPECT_EQ(frames, (100 + n / 2) % 30) << "two frames a timecode value, frame " << n;
        EXPECT_TRUE(tc.HasDropFrameFlag());
        EXPECT_TRUE(tc.IsVaricamActiveF0());
        EXPECT_FALSE(tc.IsVaricamActiveF1());
        EXPECT_NE(tc.GetTakenVaricamRate(), 0u);
        // Frame numbers still count every capture, one step each.
        EXPECT_EQ(captured[n].info.frameNumber, n);
        EXPECT_EQ(captured[n].info.frameAdvance, 1u);
    }
}

TEST_F(SimMuxerTest, CapturedFramesAreDueAfterTheLeadAndOnlyStreamedInTransferModeOne) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    constexpr int64_t kLead = 5'000'000'000;
    // The lead is added to each captured frame's host time.
    muxer().SetHostTimeLead(kLead);
    FakeClient input(muxer(), kMuxerInput, 0);
    muxer().Step(2);
    // Transfer mode 0 captures but sends the client nothing.
    EXPECT_THAT(input.Events(), IsEmpty()) << "transfer mode 0 streams no captured frames";
    muxer().SetTransferMode(input.id(), 1);
    // Read before the step, so a frame stamped with its capture time plus the lead lies at or
    // after before + kLead.
    const uint64_t before = AudioGetCurrentHostTime();
    muxer().Step(1);
    ASSERT_THAT(input.Events(), SizeIs(1));
    const muxersim::CapturedFrame captured = muxer().CapturedFrames().back();
    EXPECT_GE(captured.info.hostTime, before + kLead) << "not yet due";
    // And no later than the host time after the step plus the lead.
    EXPECT_LE(captured.info.hostTime, AudioGetCurrentHostTime() + kLead);
}

TEST_F(SimMuxerTest, CaptionsCanBeDecodedFromLinesOneAndTwo) {
    Apply(kMuxerInput, MAVK_FORMAT_525_5994, MAVK_FBF_8BIT_YCBCR);
    // Colour bars carrying two sets of caption bytes, which the captured frames take in turn.
    muxer().ChangeSignal([](muxersim::InputSignal& signal) {
        signal.SetKind(muxersim::SignalKind::ColourBars);
        signal.SetCaptions({{0x94, 0x2C, 0xC1, 0x80}, {0x20, 0x57, 0x80, 0x80}});
    });
    std::vector<std::array<uint8_t, 4>> decoded;
    FakeClient input(muxer(), kMuxerInput, 1);
    input.keep = [&](uint32_t, void* frame) {
        const auto* picture = reinterpret_cast<const unsigned char*>(static_cast<FrameIn*>(frame)->buffer);
        CMAVKLine21Captioner decoder;
        std::array<uint8_t, 4> bytes{};
        // Picture rows 1 and 2, each 1440 bytes, hold one caption line each, decoded into two
        // bytes apiece.
        EXPECT_TRUE(decoder.DecodeLine(picture + 1440, 1440, &bytes[0], &bytes[1]));
        EXPECT_TRUE(decoder.DecodeLine(picture + 2880, 1440, &bytes[2], &bytes[3]));
        decoded.push_back(bytes);
        return false;
    };
    muxer().Step(3);
    // Three frames cycle through the two sets, the third repeating the first.
    EXPECT_THAT(decoded, ElementsAre(std::array<uint8_t, 4>{0x94, 0x2C, 0xC1, 0x80},
                                     std::array<uint8_t, 4>{0x20, 0x57, 0x80, 0x80},
                                     std::array<uint8_t, 4>{0x94, 0x2C, 0xC1, 0x80}));
}

}  // namespace
}  // namespace simmuxertest
