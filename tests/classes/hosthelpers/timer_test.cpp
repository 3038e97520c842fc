/*
 * Checks CTimer's arithmetic on the hi/lo halves of UnsignedWide, and checks that Delay waits long
 * enough, timed against MicrosecondsNow.
 */
#include "classes/mavktimer.h"

#include <gtest/gtest.h>

#include "base/clock.h"

namespace {

TEST(Timer, UnsignedDeltaBorrowsFromTheHighWord) {
    struct Case {
        UnsignedWide start;
        UnsignedWide end;
        UnsignedWide delta;
    };
    // The delta is end minus start as one 64-bit value: from {2,5} to {5,4} the low word borrows,
    // giving hi 5-2-1 = 2 and lo 0xFFFFFFFF.
    constexpr Case cases[] = {
        {{0, 10}, {0, 25}, {0, 15}},
        {{0, 0xFFFFFFF0}, {1, 0x10}, {0, 0x20}},
        {{2, 5}, {5, 4}, {2, 0xFFFFFFFF}},
        {{7, 7}, {7, 7}, {0, 0}},
        {{0, 1}, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}},  // wraps as a 64-bit subtraction
    };
    CTimer timer;
    for (const auto& c : cases) {
        // The delta is seeded with 99s, so a half left unwritten would fail.
        UnsignedWide delta{99, 99};
        timer.MicrosecondUnsignedDelta(c.start, c.end, delta);
        EXPECT_EQ(delta.hi, c.delta.hi) << c.start.value() << " to " << c.end.value();
        EXPECT_EQ(delta.lo, c.delta.lo) << c.start.value() << " to " << c.end.value();
    }
}

TEST(Timer, MicrosecondsAsADouble) {
    CTimer timer;
    EXPECT_EQ(timer.MicrosecondToDouble({0, 0}), 0.0);
    EXPECT_EQ(timer.MicrosecondToDouble({0, 0xFFFFFFFF}), 4294967295.0);
    // hi counts units of 2^32, so {1,1} is 4294967296 + 1.
    EXPECT_EQ(timer.MicrosecondToDouble({1, 1}), 4294967297.0);
    EXPECT_EQ(timer.MicrosecondToDouble({0xFFFFFFFF, 0}), 4294967295.0 * 4294967296.0);
}

TEST(Timer, DelayWaitsLongerThanItsCount) {
    CTimer timer;
    for (const uint32_t count : {0u, 1u, 1500u}) {
        const uint64_t before = MicrosecondsNow();
        timer.Delay(count);
        // The elapsed time must be strictly greater than the count, even for a count of 0.
        EXPECT_GT(MicrosecondsNow() - before, count) << count;
    }
}

}  // namespace
