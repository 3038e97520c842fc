// The card's clock on a recording Muxer, with the microsecond clock as its
// delegate.
#include <gtest/gtest.h>

#include "clock/clockcomponent.h"
#include "muxer/muxercomponent.h"
#include "muxer/recordingmuxer.h"
#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"

namespace {

using namespace QYX::VO::Brisa;

// Rates are 16.16 fixed-point values, so kForward is a rate of 1.0 and kReverse is -1.0.
constexpr Fixed kForward = 0x00010000;
constexpr Fixed kReverse = -0x00010000;

// Every clock test runs against a RecordingMuxer registered as the Muxer component, with the
// microsecond clock registered as the delegate. A test sets the muxer's answers before the call
// they are meant to affect.
class ClockTest : public testing::Test {
protected:
    // The Muxer and the microsecond clock are registered before the clock itself is opened,
    // because opening fails without either of them (see OpenNeedsTheMuxerAndTheDelegate).
    void SetUp() override {
        muxersim::RegisterMuxerComponent(&muxer);
        quicktime::RegisterMicrosecondClock();
        clockComponent = RegisterClock();
        ASSERT_NE(clockComponent, nullptr);
        // Scheduled playback is on and the transport scale is 30000 by default, so times come from
        // the card unless a test changes these.
        muxer.answers.scheduledPlayback = true;
        muxer.answers.transportScale = 30000;
    }
    void TearDown() override {
        // Only an instance that was actually opened is closed. ResetComponentsForTests then drops
        // every registration, so the next SetUp starts from nothing.
        if (clock) CloseComponent(clock);
        quicktime::ResetComponentsForTests();
    }
    // ASSERT_EQ inside a helper returns only from Open, not from the test. A failed open therefore
    // leaves the test running with clock still null.
    void Open() { ASSERT_EQ(OpenAComponent(clockComponent, &clock), noErr); }

    // The preferred time and safe increment of a rate change at v.
    std::pair<int64_t, int64_t> RateChange(uint32_t v, Fixed from, Fixed to) {
        // The transport time becomes the clock's current time. The check on current.value below
        // confirms that it was read from the muxer.
        muxer.answers.transportTime = v;
        TimeRecord current, preferred, safe;
        EXPECT_EQ(ClockGetTimesForRateChange(clock, from, to, &current, &preferred, &safe), noErr);
        EXPECT_EQ(current.value.value(), v);
        EXPECT_EQ(preferred.scale, 30000);
        // Returns the preferred time and the safe increment. Only the preferred time's scale is
        // checked, and it must be the card's 30000.
        return {preferred.value.value(), safe.value.value()};
    }

    // The recording muxer holds both the answers a test scripts and the calls the clock made,
    // which are cleared with ClearCalls and read with CallsOf.
    muxersim::RecordingMuxer muxer;
    Component clockComponent = nullptr;
    ComponentInstance clock = nullptr;
};

// At scale 30000 the safe increment is 1000 ticks in every case. Starting forward from rest at
// 12345 lands on 13000, or 13500 when rateChangeBase is 500; going from 1x to 2x ignores the base.
// Stopping at 12950 expects 14000 from forward play and 15000 from reverse. Starting in reverse
// expects 15000, or 14500 once the base is taken off.
TEST_F(ClockTest, RateChangesLandOnFrameBoundaries) {
    Open();
    struct Case {
        uint32_t v;
        Fixed from, to;
        int64_t base;
        int64_t preferred;
        const char* what;
    };
    const Case cases[] = {
        {12345, 0, kForward, 0, 13000, "start from rest"},
        {12345, 0, kForward, 500, 13500, "start from rest adds the base"},
        {12345, kForward, kForward * 2, 500, 13000, "the base is not added from motion"},
        {12950, kForward, 0, 0, 14000, "stop from forward play"},
        {12950, kReverse, 0, 0, 15000, "stop from reverse play"},
        {12345, 0, kReverse, 0, 15000, "reverse start from rest"},
        {12345, 0, kReverse, 500, 14500, "reverse start takes the base off"},
    };
    for (const Case& c : cases) {
        muxer.answers.rateChangeBase = c.base;
        // Clearing the record for each case means the call counts below belong to this case alone.
        muxer.ClearCalls();
        const auto [preferred, safe] = RateChange(c.v, c.from, c.to);
        EXPECT_EQ(preferred, c.preferred) << c.what;
        EXPECT_EQ(safe, 1000) << c.what;
        // The base is fetched only when the old rate is zero, while every case notifies the muxer
        // of the change exactly once.
        EXPECT_EQ(muxer.CallsOf("GetRateChangeBase").size(), c.from == 0 ? 1u : 0u) << c.what;
        EXPECT_EQ(muxer.CallsOf("NotifyRateChange").size(), 1u) << c.what;
    }
}

TEST_F(ClockTest, WithoutScheduledPlaybackTheDelegateAnswers) {
    Open();
    // Turning scheduled playback off after Open makes the change apply to this call rather than to
    // opening.
    muxer.answers.scheduledPlayback = false;
    muxer.answers.transportTime = 12345;
    muxer.ClearCalls();
    TimeRecord current, preferred, safe;
    ASSERT_EQ(ClockGetTimesForRateChange(clock, 0, kForward, &current, &preferred, &safe), noErr);
    // Without scheduled playback, the times come back in the delegate's microsecond scale with a
    // zero safe increment, and the muxer is neither notified nor asked for its time.
    EXPECT_EQ(current.scale, 1000000);  // the microsecond clock's
    EXPECT_EQ(safe.value.value(), 0);
    EXPECT_TRUE(muxer.CallsOf("NotifyRateChange").empty());
    EXPECT_TRUE(muxer.CallsOf("GetTransportTime").empty());

    TimeRecord minimum, maximum;
    ASSERT_EQ(ClockGetRateChangeConstraints(clock, &minimum, &maximum), noErr);
    EXPECT_EQ(minimum.scale, 1000000);
    EXPECT_EQ(maximum.value.value(), 0);
}

// This test needs no Open, because FreeRunningWait works only on the two records. From 12000 to
// 13400 is 1400 ticks, which is 400 ticks past a 1000-tick boundary, and 400/30000 s is 13333
// microseconds. An exact boundary, a preferred time behind the current one, and a zero or negative
// scale all wait 0.
TEST_F(ClockTest, FreeRunningWaitsForTheSubFramePoint) {
    TimeRecord current, preferred;
    current.scale = preferred.scale = 30000;
    current.value = wide::from(12000);
    preferred.value = wide::from(13400);
    EXPECT_EQ(FreeRunningWait(current, preferred), 13333u);
    preferred.value = wide::from(13000);
    EXPECT_EQ(FreeRunningWait(current, preferred), 0u);
    preferred.value = wide::from(11600);  // a negative remainder waits nothing
    EXPECT_EQ(FreeRunningWait(current, preferred), 0u);
    current.scale = 0;
    preferred.value = wide::from(13400);
    EXPECT_EQ(FreeRunningWait(current, preferred), 0u);
    current.scale = -30000;
    EXPECT_EQ(FreeRunningWait(current, preferred), 0u);
}

// When free running, the muxer is still notified once, but the times returned are the delegate's:
// microsecond scale, with the preferred time equal to the current one.
TEST_F(ClockTest, FreeRunningEndsWithTheDelegatesTimes) {
    Open();
    muxer.answers.freeRunning = true;
    muxer.answers.transportTime = 12345;
    TimeRecord current, preferred, safe;
    ASSERT_EQ(ClockGetTimesForRateChange(clock, 0, kForward, &current, &preferred, &safe), noErr);
    EXPECT_EQ(muxer.CallsOf("NotifyRateChange").size(), 1u);
    EXPECT_EQ(current.scale, 1000000);
    EXPECT_EQ(preferred.value, current.value);

    // Free running, the constraints are the delegate's too.
    TimeRecord minimum, maximum;
    ASSERT_EQ(ClockGetRateChangeConstraints(clock, &minimum, &maximum), noErr);
    EXPECT_EQ(maximum.scale, 1000000);
}

// With scheduled playback, the constraints are 300 and 1300 ticks at the card's 30000 scale, and
// ClockGetTime passes the muxer's transport time through unchanged.
TEST_F(ClockTest, ConstraintsAndTimeAreTheCards) {
    Open();
    TimeRecord minimum, maximum;
    ASSERT_EQ(ClockGetRateChangeConstraints(clock, &minimum, &maximum), noErr);
    EXPECT_EQ(minimum.value.value(), 300);
    EXPECT_EQ(maximum.value.value(), 1300);
    EXPECT_EQ(minimum.scale, 30000);
    EXPECT_EQ(maximum.scale, 30000);

    muxer.answers.transportTime = 4567;
    TimeRecord now;
    ASSERT_EQ(ClockGetTime(clock, &now), noErr);
    EXPECT_EQ(now.value.value(), 4567);
    // Compares the arguments of the last GetTransportTime call as the RecordingMuxer recorded
    // them.
    EXPECT_EQ(muxer.CallsOf("GetTransportTime").back().arguments,
              (muxersim::MuxerArguments{muxersim::MuxerPointer::kGiven, 1}));
}

// CanDo follows the route table: NotImplemented selectors answer 0, Routine ones answer 1, and
// Delegate ones answer whatever the microsecond clock answers.
TEST_F(ClockTest, CanDoFollowsTheTable) {
    Open();
    EXPECT_EQ(CallComponentCanDo(clock, -7), 0);
    EXPECT_EQ(CallComponentCanDo(clock, -15), 0);
    EXPECT_EQ(CallComponentCanDo(clock, 12), 1);
    EXPECT_EQ(CallComponentCanDo(clock, kComponentVersionSelect), 1);
    // Delegated selectors answer as the microsecond clock does.
    ComponentInstance micro = OpenComponent(FindNextComponent(nullptr, [] {
        // The description is static so that the pointer the lambda returns stays valid after the
        // lambda has returned.
        static ComponentDescription d;
        d.componentType = clockComponentType;
        d.componentSubType = systemMicrosecondClock;
        return &d;
    }()));
    ASSERT_NE(micro, nullptr);
    for (int16_t selector : {int16_t{2}, int16_t{0}, int16_t{13}, int16_t{-5}})
        EXPECT_EQ(CallComponentCanDo(clock, selector), CallComponentCanDo(micro, selector)) << selector;
    CloseComponent(micro);
    // The version selector is answered here with kClockVersion, and an unhandled selector such as
    // -9 returns badComponentSelector.
    EXPECT_EQ(CallComponent(clock, kComponentVersionSelect), kClockVersion);
    EXPECT_EQ(CallComponent(clock, -9), badComponentSelector);
}

TEST_F(ClockTest, OpenNeedsTheMuxerAndTheDelegate) {
    // SetUp's registrations are undone first, so that each dependency can be added one at a time
    // between the open attempts.
    quicktime::ResetComponentsForTests();
    clockComponent = RegisterClock();
    EXPECT_EQ(OpenAComponent(clockComponent, &clock), -2004) << "no Muxer";
    muxersim::RegisterMuxerComponent(&muxer);
    EXPECT_EQ(OpenAComponent(clockComponent, &clock), -2004) << "no microsecond clock";
    quicktime::RegisterMicrosecondClock();
    EXPECT_EQ(OpenAComponent(clockComponent, &clock), noErr);
}

// The cases probe the range edges: -1 and -4 are Routine, -5 and -6 Delegate, -7 through -15
// NotImplemented, and -16 Delegate again. Among the non-negative selectors shown, only 1, 11 and
// 12 are Routine. The second argument is null throughout.
TEST(ClockRoutes, TableRouting) {
    struct Case {
        int16_t selector;
        ClockRoute route;
    };
    const Case cases[] = {
        {-1, ClockRoute::Routine},         {-4, ClockRoute::Routine},         {-5, ClockRoute::Delegate},
        {-6, ClockRoute::Delegate},        {-7, ClockRoute::NotImplemented},  {-15, ClockRoute::NotImplemented},
        {-16, ClockRoute::Delegate},       {0, ClockRoute::Delegate},         {1, ClockRoute::Routine},
        {10, ClockRoute::Delegate},        {11, ClockRoute::Routine},         {12, ClockRoute::Routine},
        {13, ClockRoute::Delegate},        {0x100, ClockRoute::Delegate},     {0x300, ClockRoute::Delegate},
    };
    // The route is compared directly as the ClockRoute value, with the selector streamed into any
    // failure message.
    for (const Case& c : cases) EXPECT_EQ(ClockComponentFindRoutineUPP(c.selector, nullptr), c.route) << c.selector;
}

}  // namespace
