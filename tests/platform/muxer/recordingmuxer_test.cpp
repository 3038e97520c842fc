/*
 * Checks the Muxer component's registration and the RecordingMuxer test double.
 * RegisterMuxerComponent makes the muxer findable by its type codes, with the muxer's address as
 * refcon. RecordingMuxer logs each call as a MuxerCall, holding a name plus an optional client,
 * direction and arguments. Getters answer from its public answers, and ApplySettings writes back
 * into them. Frames reach the single registered callback with a message per event, and the muxer
 * counts frames lent out and releases it did not expect. ClearFrameCallback blocks until a
 * callback running on another thread has returned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/components/components.h"

namespace {

using muxersim::MuxerCall;
using muxersim::MuxerPointer;
using muxersim::RecordingMuxer;
using QYX::Mux::Brisa::FrameIn;
using QYX::Mux::Brisa::FrameOut;
using QYX::Mux::Brisa::kMuxerInput;
using QYX::Mux::Brisa::kMuxerOutput;
using testing::ElementsAre;
using namespace std::chrono_literals;

// Resets the component registry after each test, so no later search finds a component whose refcon
// points at a muxer that has gone out of scope.
class MuxerComponent : public testing::Test {
protected:
    void TearDown() override { quicktime::ResetComponentsForTests(); }
};

TEST_F(MuxerComponent, IsFoundByItsDescriptionWithTheMuxerAsRefcon) {
    RecordingMuxer muxer;
    const Component registered = muxersim::RegisterMuxerComponent(&muxer);
    ASSERT_NE(registered, nullptr);

    ComponentDescription looking;
    // These codes must be the ones RegisterMuxerComponent uses; a null first argument starts the
    // search at the first registered component.
    looking.componentType = 'muxr';
    looking.componentSubType = 'TarX';
    looking.componentManufacturer = 'ZebV';
    const Component found = FindNextComponent(nullptr, &looking);
    ASSERT_EQ(found, registered);
    EXPECT_EQ(GetComponentRefcon(found), reinterpret_cast<intptr_t>(&muxer));

    ComponentInstance instance = nullptr;
    ASSERT_EQ(OpenAComponent(found, &instance), noErr);
    EXPECT_EQ(GetComponentRefcon(instance), reinterpret_cast<intptr_t>(&muxer));
    // The version selector is handled, but selector 7 is not: CanDo answers 0 and calling it gives
    // badComponentSelector.
    EXPECT_EQ(CallComponentCanDo(instance, kComponentVersionSelect), 1);
    EXPECT_EQ(CallComponentCanDo(instance, 7), 0);
    EXPECT_EQ(CallComponent(instance, 7), badComponentSelector);
    EXPECT_EQ(CloseComponent(instance), noErr);
    // Closing the only instance brings the count back to zero.
    EXPECT_EQ(CountComponentInstances(found), 0);
}

TEST(RecordingMuxer, RecordsCallsAndAnswersFromItsAnswers) {
    RecordingMuxer muxer;
    const auto client = muxer.OpenClient();
    EXPECT_NE(client, 0);
    EXPECT_TRUE(muxer.AcquireChannel(client, QYX::Mux::Brisa::kMuxerInput));
    muxer.answers.settings.frameRate = 5;
    QYX::Brisa::Settings settings;
    muxer.GetSettings(settings);
    EXPECT_EQ(settings.frameRate, 5);
    settings.frameGeometry = 3;
    // ApplySettings writes into answers.settings, so the geometry applied here becomes what later
    // GetSettings calls return.
    muxer.ApplySettings(client, QYX::Mux::Brisa::kMuxerInput, settings);
    EXPECT_EQ(muxer.answers.settings.frameGeometry, 3);
    muxer.answers.transportTime = 12345;
    TimeRecord time;
    // The answer comes back as the return value and, when a record is given, in its value; a null
    // record still gets the return value.
    EXPECT_EQ(muxer.GetTransportTime(&time, 1), 12345u);
    EXPECT_EQ(time.value.value(), 12345);
    EXPECT_EQ(muxer.GetTransportTime(nullptr, 0), 12345u);
    EXPECT_TRUE(muxer.IsCodecSupported('dvc ', 0));
    muxer.SetRGBRange(1);
    EXPECT_EQ(muxer.GetRGBRange(), 1);

    // Pointer arguments are logged as kGiven or kNull rather than as addresses, and a codec type
    // as its four characters. Fields a call does not set stay at their defaults, so equality
    // covers all of them.
    EXPECT_THAT(muxer.Calls(),
                ElementsAre(MuxerCall{.name = "OpenClient"},
                            MuxerCall{.name = "AcquireChannel", .client = client, .direction = kMuxerInput},
                            MuxerCall{.name = "GetSettings"},
                            MuxerCall{.name = "ApplySettings", .client = client, .direction = kMuxerInput},
                            MuxerCall{.name = "GetTransportTime", .arguments = {MuxerPointer::kGiven, 1}},
                            MuxerCall{.name = "GetTransportTime", .arguments = {MuxerPointer::kNull, 0}},
                            MuxerCall{.name = "IsCodecSupported", .arguments = {"dvc ", 0}},
                            MuxerCall{.name = "SetRGBRange", .arguments = {1}}, MuxerCall{.name = "GetRGBRange"}));
    EXPECT_THAT(muxer.CallsOf("GetTransportTime"),
                ElementsAre(testing::Field(&MuxerCall::arguments, ElementsAre(MuxerPointer::kGiven, 1)),
                            testing::Field(&MuxerCall::arguments, ElementsAre(MuxerPointer::kNull, 0))));
    // CallsOf matches the whole name only, so a prefix finds nothing.
    EXPECT_TRUE(muxer.CallsOf("GetTransport").empty()) << "a whole name";
    muxer.ClearCalls();
    // With refuseClients set, OpenClient answers 0, yet the call is still logged after ClearCalls
    // has emptied the log.
    muxer.answers.refuseClients = true;
    EXPECT_EQ(muxer.OpenClient(), 0);
    EXPECT_THAT(muxer.Calls(), ElementsAre(MuxerCall{.name = "OpenClient"}));
}

TEST(RecordingMuxer, WritesACallAsItsNameAndArguments) {
    struct Case {
        MuxerCall call;
        const char* text;
    };
    // Text prints the name, then the client and direction when the call has them, then its
    // arguments. Pointers print as ptr or null, and strings print unquoted.
    const Case cases[] = {
        {{.name = "GetSettings"}, "GetSettings()"},
        {{.name = "ApplySettings", .client = 2, .direction = kMuxerOutput}, "ApplySettings(2, 0)"},
        {{.name = "SetTransferMode", .client = 1, .arguments = {0}}, "SetTransferMode(1, 0)"},
        {{.name = "SetSyncPattern", .arguments = {3, MuxerPointer::kGiven}}, "SetSyncPattern(3, ptr)"},
        {{.name = "FlushOutput", .arguments = {MuxerPointer::kNull, -1}}, "FlushOutput(null, -1)"},
        {{.name = "WillLog", .arguments = {2, "vout"}}, "WillLog(2, vout)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call.Text(), c.text);
    // PrintToString gives the same text, so a failing ElementsAre shows calls in this form.
    EXPECT_EQ(testing::PrintToString(cases[1].call), "ApplySettings(2, 0)") << "test messages show the text";
}

// State shared with ReleasingCallback through its refcon; the muxer pointer lets the callback hand
// its frame straight back.
struct CallbackLog {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> lastMessage{0};
    void* lastFrame = nullptr;
    RecordingMuxer* muxer = nullptr;
};

// Releases each frame as soon as it is handed over, so a delivery leaves FramesOut at 0.
int32_t ReleasingCallback(void* refcon, uint32_t message, void* frame) {
    auto* log = static_cast<CallbackLog*>(refcon);
    ++log->calls;
    log->lastMessage = message;
    log->lastFrame = frame;
    log->muxer->ReleaseFrame(static_cast<QYX::Mux::Brisa::Frame*>(static_cast<FrameIn*>(frame)));
    return 0;
}

TEST(RecordingMuxer, DeliversFramesThroughTheCallbackAndCountsReleases) {
    RecordingMuxer muxer;
    FrameIn captured;
    // With no callback registered, the delivery fails and no frame is counted as lent.
    EXPECT_FALSE(muxer.DeliverCapturedFrame(&captured)) << "no callback yet";
    EXPECT_EQ(muxer.FramesOut(), 0u);

    CallbackLog log;
    log.muxer = &muxer;
    muxer.SetFrameCallback(1, ReleasingCallback, &log);
    EXPECT_TRUE(muxer.DeliverCapturedFrame(&captured));
    EXPECT_EQ(log.calls, 1);
    // 4 is the message a captured frame arrives with.
    EXPECT_EQ(log.lastMessage, 4u);
    EXPECT_EQ(log.lastFrame, &captured);
    EXPECT_EQ(muxer.FramesOut(), 0u);
    EXPECT_EQ(muxer.BadReleases(), 0);

    // The callback already released this frame, so a second release is counted in BadReleases.
    muxer.ReleaseFrame(&captured);  // once too often
    EXPECT_EQ(muxer.BadReleases(), 1);

    muxer.ClearFrameCallback(1);
    EXPECT_FALSE(muxer.HasFrameCallback());
    FrameOut output;
    // With the callback cleared, an output request fails without running the old callback, so
    // calls stays at 1.
    EXPECT_FALSE(muxer.RequestOutputFrame(&output));
    EXPECT_EQ(log.calls, 1);
}

// Requesting an output frame sends message 2 and reporting it shown sends 3. A callback that keeps
// the frame leaves it counted out until ReleaseFrame.
TEST(RecordingMuxer, OutputFrameMessagesAndAFrameKept) {
    RecordingMuxer muxer;
    int32_t lastMessage = 0;
    // A lambda with no captures converts to the plain function pointer the callback takes; the
    // refcon carries the int it writes to.
    muxer.SetFrameCallback(1, [](void* refcon, uint32_t message, void*) -> int32_t {
        *static_cast<int32_t*>(refcon) = static_cast<int32_t>(message);
        return 0;
    }, &lastMessage);
    FrameOut output;
    EXPECT_TRUE(muxer.RequestOutputFrame(&output));
    EXPECT_EQ(lastMessage, 2);
    EXPECT_TRUE(muxer.ReportFrameShown(&output));
    EXPECT_EQ(lastMessage, 3);
    EXPECT_EQ(muxer.FramesOut(), 1u) << "the callback kept the frame";
    muxer.ReleaseFrame(&output);
    EXPECT_EQ(muxer.FramesOut(), 0u);
}

// Once ClearFrameCallback has returned, no callback runs: it waits for one
// that is running on the Muxer's thread.
TEST(RecordingMuxer, ClearFrameCallbackWaitsForARunningCallback) {
    // entered tells the test that the callback is running, open lets it return, and finished is
    // set just before it returns.
    struct Gate {
        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
        std::atomic<bool> finished{false};
    } gate;
    RecordingMuxer muxer;
    muxer.SetFrameCallback(1, [](void* refcon, uint32_t, void*) -> int32_t {
        auto* g = static_cast<Gate*>(refcon);
        g->entered = true;
        while (!g->open) std::this_thread::sleep_for(1ms);
        g->finished = true;
        return 0;
    }, &gate);

    FrameIn frame;
    // Delivery runs on its own thread, as on the Muxer's thread, and the test waits until the
    // callback has started so that the clear surely overlaps it.
    std::thread muxerThread([&] { muxer.DeliverCapturedFrame(&frame); });
    while (!gate.entered) std::this_thread::sleep_for(1ms);

    std::atomic<bool> cleared{false};
    std::thread client([&] {
        muxer.ClearFrameCallback(1);
        cleared = true;
        EXPECT_TRUE(gate.finished) << "cleared while the callback ran";
    });
    std::this_thread::sleep_for(30ms);
    // A clear that did not wait would have set cleared during this pause.
    EXPECT_FALSE(cleared);
    gate.open = true;
    muxerThread.join();
    client.join();
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(muxer.DeliverCapturedFrame(&frame));
    // The gated callback never released its frame, so this is the release it owed and not a bad
    // one.
    muxer.ReleaseFrame(&frame);
    EXPECT_EQ(muxer.BadReleases(), 0);
}

}  // namespace
