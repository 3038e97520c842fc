/*
 * Checks that timers from Timer::scheduledRepeating fire only while the fixture runs the event
 * loop and stop once invalidated. It also checks that a timer survives being replaced from inside
 * its own callback and that out-of-range periods are clamped. A last test checks that work posted
 * with Application::post from another thread runs on the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "appkit/application.h"
#include "appkit/timer.h"
#include "appkittest.h"

using namespace appkit;

class AppkitTimers : public AppkitTest {};

TEST_F(AppkitTimers, RepeatingTimerFiresOnTheEventLoopUntilInvalidated) {
    int fired = 0;
    auto timer = Timer::scheduledRepeating(0.005, [&] { ++fired; });
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(fired, 0) << "nothing fires outside the event loop";
    ASSERT_TRUE(test::waitFor([&] { return fired >= 3; }));
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    const int atStop = fired;
    // Runs the loop for 0.03 s, six periods of 0.005 s, with a predicate that never holds, so any
    // fire after invalidate would raise the count.
    test::runUntil([] { return false; }, 0.03);
    EXPECT_EQ(fired, atStop);
}

TEST_F(AppkitTimers, TimerMayBeReplacedFromItsOwnCallback) {
    // The controllers' stopTimer and startTimerWithPeriod: run inside TimerIRQ:.
    std::unique_ptr<Timer> timer;
    int first = 0, second = 0;
    timer = Timer::scheduledRepeating(0.002, [&] {
        ++first;
        // Assigning to timer destroys the running timer inside its own callback; first staying at
        // 1 shows that the old timer never fired again.
        timer = Timer::scheduledRepeating(0.002, [&] { ++second; });
    });
    ASSERT_TRUE(test::waitFor([&] { return second >= 2; }));
    EXPECT_EQ(first, 1);
    timer.reset();
}

TEST_F(AppkitTimers, OddPeriodsAreClamped) {
    // NaN and negative periods both become 0.0001 s, and 1e300 is cut to 1.0e6 s.
    EXPECT_DOUBLE_EQ(Timer::scheduledRepeating(std::nan(""), [] {})->interval(), 0.0001);
    EXPECT_DOUBLE_EQ(Timer::scheduledRepeating(-1, [] {})->interval(), 0.0001);
    EXPECT_DOUBLE_EQ(Timer::scheduledRepeating(1e300, [] {})->interval(), 1.0e6);
}

TEST_F(AppkitTimers, WorkPostedFromAnotherThreadRunsOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        Application::post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    // Joining first makes sure the post call has returned before the main thread starts waiting.
    worker.join();
    ASSERT_TRUE(test::waitFor([&] { return ran.load(); }));
    EXPECT_EQ(ranOn, mainThread);
}
