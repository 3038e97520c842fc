/*
 * Checks the two helpers that make a timecode for a movie without one of its own: a frame rate
 * derived from a video media's time scale and average frame duration, and the text shown for a
 * frame number at a rate, with or without drop-frame counting.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "TarnTV/inventedtimecode.h"

using tarntv::inventedFramesPerSecond;
using tarntv::inventedTimecodeText;

TEST(InventedTimecode, FramesPerSecondFromTheAverageDuration) {
    // The cases read `average` as a total over a count, so {1001, 30} at a scale of 1000 is 1000 ×
    // 30 / 1001 ≈ 29.97, rounded to 30. A mean of zero or below gives 0, a positive one at least
    // 1, and the result is capped at 0x7FFFFFFF.
    struct Case { bool hasVideo; int32_t scale; tarntv::FrameMean average; int64_t fps; const char* what; };
    constexpr Case cases[] = {
        {false, 0, {0, 1}, 30, "no video media"},
        {true, 600, {20, 1}, 30, "30 fps"},
        {true, 30000, {1001, 1}, 30, "29.97 rounds to 30"},
        {true, 1000, {1001, 30}, 30, "29.97 at a scale of 1000"},
        {true, 1000, {1001, 60}, 60, "59.94 at a scale of 1000, where the rounded mean 17 gives 59"},
        {true, 25, {1, 1}, 25, "25 fps"},
        {true, 600, {0, 1}, 0, "no average: nothing to divide by"},
        {true, 600, {-20, 1}, 0, "a negative average"},
        {true, 600, {1300, 1}, 1, "an average over twice the scale would give 0"},
        {true, 30000, {1, 1}, 30000, "very fast: computed in 64 bits beyond here"},
        {true, 0x7FFFFFFF, {1, 1}, 0x7FFFFFFF, "the largest scale"},
        {true, 0x7FFFFFFF, {1, 0x7FFFFFFF}, 0x7FFFFFFF, "beyond the largest count: bounded"},
        {true, -600, {20, 1}, 1, "a negative scale"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inventedFramesPerSecond(c.hasVideo, c.scale, c.average), c.fps) << c.what;
}

TEST(InventedTimecode, NonDropAndDropFrameTexts) {
    struct Case { uint32_t frame; int64_t fps; bool drop; const char* text; };
    // Each text is a space, then hours:minutes:seconds:frames, with ';' before the frames in
    // drop-frame. For example, 90061 at 25 is 3602 s and 11 frames, so 01:00:02:11. Drop-frame
    // skips the numbers 0 and 1 at every minute except each tenth, which puts 1800 at 00:01:00;02
    // and 17982 at 00:10:00;00.
    constexpr Case cases[] = {
        {0, 30, false, " 00:00:00:00"},
        {1800, 30, false, " 00:01:00:00"},
        {2592000, 30, false, " 00:00:00:00"},  // a day wraps
        {2591999, 30, false, " 23:59:59:29"},
        {90061, 25, false, " 01:00:02:11"},
        {1799, 30, true, " 00:00:59;29"},
        {1800, 30, true, " 00:01:00;02"},
        {1828, 30, true, " 00:01:01;00"},
        {17982, 30, true, " 00:10:00;00"},
        {107892, 30, true, " 01:00:00;00"},
        {1500, 25, true, " 00:01:00;02"},  // two numbers dropped whatever the rate
        {0xFFFFFFFF, 30, false, " 00:12:56:15"},  // counted as unsigned, then a day wraps
    };
    for (const auto& c : cases)
        EXPECT_EQ(inventedTimecodeText(c.frame, c.fps, c.drop), c.text) << c.frame << " at " << c.fps;
}

TEST(InventedTimecode, RatesThatCannotCountGiveTheBlankTextAndLargeOnesStaySane) {
    for (const bool drop : {false, true}) {
        EXPECT_EQ(inventedTimecodeText(1234, 0, drop), "--:--:--:--");
        EXPECT_EQ(inventedTimecodeText(1234, -5, drop), "--:--:--:--");
        // 4294967295 / 2147483647 is 2 seconds with 1 frame left, so both modes read 00:00:02 and
        // 01.
        EXPECT_EQ(inventedTimecodeText(0xFFFFFFFF, 0x7FFFFFFF, drop), drop ? " 00:00:02;01" : " 00:00:02:01")
            << "drop " << drop;
        EXPECT_EQ(inventedTimecodeText(59, 1, drop).substr(0, 7), " 00:00:") << "one frame a second";
    }
}
