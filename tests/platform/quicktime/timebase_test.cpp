/*
 * Tests time bases driven by a clock component whose time the test moves by hand. TestClockEntry
 * dispatches component selectors and reads and writes the global gClock. The fixture registers
 * that entry as a clock component, opens it and makes it the master clock of a new time base.
 * Tests advance gClock.now, set rates and times, and check the time base's time, rate, effective
 * rate and pending rate change. Other tests cover null and allocation failure cases, TimeRecord
 * scale conversion and arithmetic, and the microsecond clock.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "quicktime/time/clockcomponent.h"
#include "quicktime/components/componentcall.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/time/timebase.h"
#include "support/ownedtimebase.h"

namespace {

// A clock whose time the test moves by hand. When it implements the
// rate-change selector, it asks for the change `delay` after its current
// time, counting from an origin of its own (as the card's clock does) so
// that only the difference of its answers means anything.
struct TestClock {
    // Clock units are counted at `scale`, which defaults to 600 a second.
    int64_t now = 0;
    TimeScale scale = 600;
    bool implementsRateChange = false;
    int64_t delay = 0;
    // While set, GetTime fails without writing its record.
    bool readFails = false;
    // The -1 values mean no rate change has been asked for yet. The rate-change selector
    // overwrites them with the rates of the last request.
    Fixed askedFrom = -1;
    Fixed askedTo = -1;
};
// The state lives in a global because the entry point ignores its storage argument. SetUp resets
// it before each test.
TestClock gClock;

// With now 1200 at scale 600, the rate-change answer puts current at 5000000 + 2000000 = 7000000
// µs. A delay of 300 then puts preferred at 7500000.
constexpr int64_t kForeignOrigin = 5000000;

ComponentResult TestClockEntry(ComponentParameters* params, void*) {
    switch (params->what) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
        return noErr;
    // Getting the time is always supported. The rate-change selector is reported only when
    // implementsRateChange is set, so by default the time base changes rate at once, as the first
    // test relies on.
    case kComponentCanDoSelect: {
        const auto selector = ParamWord<int16_t>(params, 0);
        return selector == kClockGetTimeSelect ||
               (selector == kClockGetTimesForRateChangeSelect && gClock.implementsRateChange);
    }
    case kClockGetTimeSelect: {
        if (gClock.readFails) return -1;
        auto* out = ParamWord<TimeRecord*>(params, 0);
        out->value = wide::from(gClock.now);
        out->scale = gClock.scale;
        out->base = nullptr;
        return noErr;
    }
    // ParamWord counts from the last argument: from is word 4, to is 3, current is 2 and preferred
    // is 1. Word 0, the safe time, is not written here.
    case kClockGetTimesForRateChangeSelect: {
        gClock.askedFrom = ParamWord<Fixed>(params, 4);
        gClock.askedTo = ParamWord<Fixed>(params, 3);
        auto* current = ParamWord<TimeRecord*>(params, 2);
        auto* preferred = ParamWord<TimeRecord*>(params, 1);
        // In microseconds from another origin, not in the clock's own terms.
        const int64_t origin = kForeignOrigin + gClock.now * 1000000 / gClock.scale;
        *current = {wide::from(origin), 1000000, nullptr};
        *preferred = {wide::from(origin + gClock.delay * 1000000 / gClock.scale), 1000000, nullptr};
        return noErr;
    }
    // Every other selector is refused, the rate-change constraints selector among them.
    default:
        return badComponentSelector;
    }
}

using testsupport::OwnedTimeBase;

class TimeBases : public ::testing::Test {
protected:
    // An ASSERT failure here ends the test before its body runs. The time base takes the opened
    // test clock as its master clock.
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        gClock = TestClock{};
        ComponentDescription d;
        d.componentType = clockComponentType;
        d.componentSubType = 'test';
        clock_ = OpenComponent(RegisterComponent(d, TestClockEntry, "test clock"));
        ASSERT_NE(clock_, nullptr);
        tb_.reset(NewTimeBase());
        ASSERT_NE(tb_, nullptr);
        SetTimeBaseMasterClock(tb_.get(), clock_);
    }
    void TearDown() override {
        // The time base is released before components are reset, so it is disposed while its
        // master clock still exists.
        tb_.reset();
        quicktime::ResetComponentsForTests();
    }

    // Reads the time base's time at `scale`, checks that the record names this time base, and
    // returns the value.
    int64_t Time(TimeScale scale = 600) {
        TimeRecord tr;
        GetTimeBaseTime(tb_.get(), scale, &tr);
        EXPECT_EQ(tr.base, tb_.get());
        return tr.value.value();
    }

    ComponentInstance clock_ = nullptr;
    OwnedTimeBase tb_;
};

}  // namespace

TEST_F(TimeBases, TimeFollowsTheClockAtTheRate) {
    const TimeRecord start{wide::from(1000), 600, nullptr};
    SetTimeBaseTime(tb_.get(), &start);

    struct Step {
        int64_t advance;  // clock units at 600 a second
        Fixed rate;       // set after advancing
        int64_t time;     // then, at scale 600
    };
    // Each rate is set after its advance, so the advance runs at the previous step's rate.
    // Example: +300 at rate 1 takes 1600 to 1900, then rate 2 makes the next +300 add 600, giving
    // 2500. Rate -0.5 then turns +600 into -300, giving 2200.
    const Step steps[] = {
        {600, 0, 1000},             // a new time base is stopped
        {0, 0x00010000, 1000},
        {600, 0x00010000, 1600},
        {300, 0x00020000, 1900},    // twice as fast from here
        {300, 0x00020000, 2500},
        {0, -0x00008000, 2500},     // half speed backwards
        {600, -0x00008000, 2200},
        {0, 0, 2200},
        {6000, 0, 2200},
    };
    for (const Step& step : steps) {
        gClock.now += step.advance;
        SetTimeBaseRate(tb_.get(), step.rate);
        EXPECT_EQ(Time(), step.time) << "clock " << gClock.now;
        EXPECT_EQ(GetTimeBaseRate(tb_.get()), step.rate);
        EXPECT_EQ(GetTimeBaseEffectiveRate(tb_.get()), step.rate);
    }
    // Other scales, and the time base's own (the scale its time was set in).
    EXPECT_EQ(Time(30), 110);
    EXPECT_EQ(Time(1000000), int64_t{2200} * 1000000 / 600);
    TimeRecord own;
    // Scale 0 asks for the time base's own scale, which is 600 because the time was set at 600.
    // The function also returns the value.
    EXPECT_EQ(GetTimeBaseTime(tb_.get(), 0, &own), 2200);
    EXPECT_EQ(own.scale, 600);
    EXPECT_EQ(GetTimeBaseMasterClock(tb_.get()), clock_);
}

// The clock prefers the change 300 units later. Until then the rate reads 1.0 but the effective
// rate stays 0. The wall time is 1200 + 300 = 1500 in the clock's scale of 600.
TEST_F(TimeBases, RateChangeWaitsForTheTimeTheClockPrefers) {
    gClock.implementsRateChange = true;
    gClock.delay = 300;  // half a second
    gClock.now = 1200;
    SetTimeBaseRate(tb_.get(), 0x00010000);
    // The change is asked for from rate 0, because a new time base is stopped.
    EXPECT_EQ(gClock.askedFrom, 0);
    EXPECT_EQ(gClock.askedTo, 0x00010000);

    Fixed to = 0;
    TimeBaseStatus flags = 0;
    TimeRecord tbTime;
    TimeRecord wall;
    TimeRecord duration;
    ASSERT_EQ(GetTimeBaseRateChangeStatus(tb_.get(), 0, &to, &flags, &tbTime, &wall, &duration), noErr);
    EXPECT_EQ(to, 0x00010000);
    EXPECT_EQ(flags, kTimeBaseRateChangePendingForward);
    EXPECT_EQ(duration.value.value(), 300 * 1000000 / 600);  // in the time base's own scale
    EXPECT_EQ(wall.value.value(), 1500);
    EXPECT_EQ(wall.scale, 600);
    EXPECT_EQ(GetTimeBaseEffectiveRate(tb_.get()), 0);
    EXPECT_EQ(GetTimeBaseRate(tb_.get()), 0x00010000);

    gClock.now += 100;
    ASSERT_EQ(GetTimeBaseRateChangeStatus(tb_.get(), 30, &to, &flags, nullptr, nullptr, &duration), noErr);
    // After 100 of the 300 units, 200 remain: 200 * 30 / 600 = 10 at scale 30. The time is still 0
    // because the change has not happened yet.
    EXPECT_EQ(duration.value.value(), 10);  // 200 left, in scale 30
    EXPECT_EQ(duration.scale, 30);
    EXPECT_EQ(Time(), 0);

    gClock.now += 200;  // the preferred time: the change happens
    ASSERT_EQ(GetTimeBaseRateChangeStatus(tb_.get(), 600, &to, &flags, nullptr, nullptr, &duration), noErr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(duration.value.value(), 0);
    EXPECT_EQ(GetTimeBaseEffectiveRate(tb_.get()), 0x00010000);
    gClock.now += 600;
    EXPECT_EQ(Time(), 600);

    // Toward a negative rate the other flag is set, and the old rate runs on
    // until the change.
    SetTimeBaseRate(tb_.get(), -0x00010000);
    // The rate now being left is 1.0, which the clock records as askedFrom.
    EXPECT_EQ(gClock.askedFrom, 0x00010000);
    ASSERT_EQ(GetTimeBaseRateChangeStatus(tb_.get(), 600, &to, &flags, &tbTime, nullptr, nullptr), noErr);
    EXPECT_EQ(flags, kTimeBaseRateChangePendingReverse);
    // Rate 1.0 runs 300 more units from 600 and reaches 900. The next 600 clock units give +300
    // then -300, so the time ends at 900 - 300 = 600.
    EXPECT_EQ(tbTime.value.value(), 900);  // where it will turn
    gClock.now += 600;
    EXPECT_EQ(Time(), 900 - 300);
}

TEST_F(TimeBases, ATimeSetWhileAStopWaitsForTheClockStandsThere) {
    // A movie stopped at its end and sent back to its start (a loop): the
    // stop waits for the clock's frame boundary, the start must not run on.
    gClock.implementsRateChange = true;
    gClock.delay = 60;
    SetTimeBaseRate(tb_.get(), 0x00010000);
    gClock.now += 60 + 600;
    ASSERT_EQ(Time(), 600);
    SetTimeBaseRate(tb_.get(), 0);
    // The stop is still waiting for the clock, so the effective rate is still 1.0.
    ASSERT_EQ(GetTimeBaseEffectiveRate(tb_.get()), 0x00010000);
    const TimeRecord start{wide::from(0), 600, nullptr};
    // Setting the time cancels the pending stop: the effective rate drops to 0 at once and no
    // change is reported as pending.
    SetTimeBaseTime(tb_.get(), &start);
    EXPECT_EQ(GetTimeBaseEffectiveRate(tb_.get()), 0);
    Fixed to = -1;
    TimeBaseStatus flags = -1;
    ASSERT_EQ(GetTimeBaseRateChangeStatus(tb_.get(), 600, &to, &flags, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(to, 0);
    EXPECT_EQ(flags, 0);
    gClock.now += 120;
    EXPECT_EQ(Time(), 0);

    // A start waiting for the clock keeps waiting from the time set.
    SetTimeBaseRate(tb_.get(), 0x00010000);
    const TimeRecord later{wide::from(300), 600, nullptr};
    SetTimeBaseTime(tb_.get(), &later);
    EXPECT_EQ(GetTimeBaseEffectiveRate(tb_.get()), 0);
    gClock.now += 60;
    EXPECT_EQ(Time(), 300);
    gClock.now += 600;
    EXPECT_EQ(Time(), 900);
}

// While reads fail the time holds at 120. When reads succeed again it jumps to 720, so clock time
// that passed during the failure is still counted.
TEST_F(TimeBases, AClockThatCannotBeReadHoldsTheTime) {
    SetTimeBaseRate(tb_.get(), 0x00010000);
    gClock.now += 120;
    EXPECT_EQ(Time(), 120);
    gClock.readFails = true;
    gClock.now += 600;
    EXPECT_EQ(Time(), 120);
    gClock.readFails = false;
    EXPECT_EQ(Time(), 720);
}

TEST_F(TimeBases, MovingToAnotherClockKeepsTimeAndRate) {
    SetTimeBaseRate(tb_.get(), 0x00010000);
    gClock.now += 600;
    ASSERT_EQ(Time(), 600);
    // With a null clock the time base runs on the microsecond counter and keeps its time of at
    // least 600 and its rate of 1.0. After it is stopped, switching back to the test clock and
    // advancing 6000 units leaves the time where it stopped.
    SetTimeBaseMasterClock(tb_.get(), nullptr);  // back to the microsecond counter
    EXPECT_EQ(GetTimeBaseMasterClock(tb_.get()), nullptr);
    const int64_t before = Time();
    EXPECT_GE(before, 600);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(Time(), before);  // still running at 1.0
    SetTimeBaseRate(tb_.get(), 0);
    const int64_t stopped = Time();
    SetTimeBaseMasterClock(tb_.get(), clock_);
    gClock.now += 6000;
    EXPECT_EQ(Time(), stopped);
}

TEST(TimeBase, NullBaseAndAllocationFailure) {
    TimeRecord tr{wide::from(77), 1, reinterpret_cast<TimeBase>(uintptr_t{8})};
    EXPECT_EQ(GetTimeBaseTime(nullptr, 600, &tr), 0);
    EXPECT_EQ(tr.value.value(), 0);
    EXPECT_EQ(tr.scale, 600);
    EXPECT_EQ(tr.base, nullptr);
    EXPECT_EQ(GetTimeBaseRateChangeStatus(nullptr, 600, nullptr, nullptr, nullptr, nullptr, nullptr), paramErr);
    EXPECT_EQ(GetTimeBaseEffectiveRate(nullptr), 0);
    // While `failing` is in scope, allocation fails, so NewTimeBase returns null.
    quicktime::ScopedAllocationFailure failing;
    EXPECT_EQ(NewTimeBase(), nullptr);
}

TEST(TimeRecords, ConvertAddAndSubtract) {
    struct Case {
        int64_t value;
        TimeScale from;
        TimeScale to;
        int64_t converted;
    };
    const Case cases[] = {
        {3003, 30000, 3000, 300},
        {1001, 30000, 600, 20},          // truncates: 20.02
        {-1001, 30000, 600, -20},        // toward zero
        {int64_t{1} << 40, 600, 1000000, (int64_t{1} << 40) / 600 * 1000000 + ((int64_t{1} << 40) % 600) * 1000000 / 600},
        {INT64_MAX, 1, 1000, INT64_MAX}, // saturates
        {5, 0, 600, 5},                  // no scale: unchanged
        {5, 600, 0, 5},
    };
    for (const Case& c : cases) {
        TimeRecord tr{wide::from(c.value), c.from, nullptr};
        ConvertTimeScale(&tr, c.to);
        EXPECT_EQ(tr.value.value(), c.converted) << c.value << " " << c.from << "->" << c.to;
        EXPECT_EQ(tr.scale, c.from > 0 && c.to > 0 ? c.to : c.from);
    }

    TimeRecord dst{wide::from(600), 600, nullptr};
    const TimeRecord half{wide::from(15), 30, nullptr};
    // `half` is 15 at scale 30, which is 0.5 s. It is converted to dst's scale 600 as 300, so 600
    // + 300 = 900.
    AddTime(&dst, &half);
    EXPECT_EQ(dst.value.value(), 900);
    SubtractTime(&dst, &half);
    SubtractTime(&dst, &half);
    SubtractTime(&dst, &half);
    EXPECT_EQ(dst.value.value(), 0);
    SubtractTime(&dst, &half);
    // The fourth subtraction goes below zero. hi being -1 shows the sign carries into the wide
    // value's high word.
    EXPECT_EQ(dst.value.value(), -300);
    EXPECT_EQ(dst.value.hi, -1);

    // A destination with no scale takes the source's: 2 + 15 = 17 at scale 30. A source with no
    // scale adds nothing to dst.
    TimeRecord unscaled{wide::from(2), 0, nullptr};
    AddTime(&unscaled, &half);
    EXPECT_EQ(unscaled.scale, 30);
    EXPECT_EQ(unscaled.value.value(), 17);
    const TimeRecord noScale{wide::from(99), 0, nullptr};
    AddTime(&dst, &noScale);
    EXPECT_EQ(dst.value.value(), -300);
}

// The clock is looked up by type, subtype and manufacturer, with flags and mask as written. It
// answers in microseconds, so a 2 ms sleep moves it by at least 2000.
TEST(MicrosecondClock, AnswersAtOnceOnTheMicrosecondCounter) {
    quicktime::ResetComponentsForTests();
    ASSERT_NE(quicktime::RegisterMicrosecondClock(), nullptr);
    ComponentDescription looking;
    looking.componentType = clockComponentType;
    looking.componentSubType = systemMicrosecondClock;
    looking.componentManufacturer = kAppleManufacturer;
    looking.componentFlags = 3;
    looking.componentFlagsMask = 3;
    ComponentInstance clock = OpenComponent(FindNextComponent(nullptr, &looking));
    ASSERT_NE(clock, nullptr);

    TimeRecord first;
    TimeRecord second;
    ASSERT_EQ(ClockGetTime(clock, &first), noErr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(ClockGetTime(clock, &second), noErr);
    EXPECT_EQ(first.scale, 1000000);
    EXPECT_GE(second.value.value() - first.value.value(), 2000);

    TimeRecord current;
    TimeRecord preferred;
    TimeRecord safe{wide::from(9), 9, nullptr};
    // This clock has no delay: current equals preferred. The safe record is overwritten with 0 at
    // scale 1000000.
    ASSERT_EQ(ClockGetTimesForRateChange(clock, 0, 0x00010000, &current, &preferred, &safe), noErr);
    EXPECT_EQ(current.value.value(), preferred.value.value());
    EXPECT_EQ(safe.value.value(), 0);
    EXPECT_EQ(safe.scale, 1000000);
    TimeRecord minimum;
    TimeRecord maximum;
    ASSERT_EQ(ClockGetRateChangeConstraints(clock, &minimum, &maximum), noErr);
    EXPECT_EQ(minimum.value.value(), 0);
    EXPECT_EQ(maximum.value.value(), 0);

    EXPECT_EQ(CallComponentCanDo(clock, kClockGetTimeSelect), 1);
    EXPECT_EQ(CallComponentCanDo(clock, kClockGetRateChangeConstraintsSelect), 1);
    // Selector 2 is not supported: CanDo answers 0 and calling it gives badComponentSelector.
    EXPECT_EQ(CallComponentCanDo(clock, 2), 0);
    EXPECT_EQ(CallComponent(clock, 2), badComponentSelector);

    // A time base on it changes rate at once.
    OwnedTimeBase tb(NewTimeBase());
    SetTimeBaseMasterClock(tb.get(), clock);
    SetTimeBaseRate(tb.get(), 0x00010000);
    TimeBaseStatus flags = -1;
    ASSERT_EQ(GetTimeBaseRateChangeStatus(tb.get(), 600, nullptr, &flags, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(GetTimeBaseEffectiveRate(tb.get()), 0x00010000);
    // The time base is released before the clock it uses is closed and components are reset.
    tb.reset();
    CloseComponent(clock);
    quicktime::ResetComponentsForTests();
}
