/*
 * Turns a frame number into HH:MM:SS:FF text by plain division; for drop frame it first splits the
 * count into ten-minute blocks and then into minutes. countedText serves both the timecode, which
 * wraps at a day, and the length, which does not. inventedFramesPerSecond supplies the
 * whole-number rate the two text functions take.
 */
#include "TarnTV/inventedtimecode.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tarntv {

namespace {

// Every field then fits an int, and a day of frames fits 64 bits.
constexpr int64_t kMostFramesPerSecond = std::numeric_limits<int32_t>::max();

// %02d pads to at least two digits, so hours past 99 widen the text; 48 bytes hold five such
// numbers.
std::string format(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, char separator) {
    char text[48];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d%c%02d", int(hours), int(minutes), int(seconds), separator,
                  int(frames));
    return text;
}

// Frame `frame` counted from zero; a timecode wraps at a day, a length does not.
std::string countedText(uint32_t frame, int64_t framesPerSecond, bool dropFrame, bool wrapsAtDay) {
    if (framesPerSecond < 1) return kNoTimecodeText;
    // Clamping the rate keeps products such as 86400 * f within 64 bits.
    const int64_t f = std::min(framesPerSecond, kMostFramesPerSecond);
    if (!dropFrame) {
        // At 30 fps a day is 2,592,000 frames, so frame 2,592,000 shows as 00:00:00:00 again.
        const int64_t n = wrapsAtDay ? int64_t(frame) % (86400 * f) : int64_t(frame);
        const int64_t hours = n / (3600 * f);
        const int64_t rest = n % (3600 * f);
        return format(hours, rest / (60 * f), rest % (60 * f) / f, rest % f, ':');
    }
    // Ten minutes lose 18 frame numbers, two in each of nine minutes: at 30 fps, 17,982 frames,
    // with 1,798 in each dropping minute.
    const int64_t tenMinutes = 600 * f - 18;
    const int64_t droppingMinute = 60 * f - 2;
    // 144 ten-minute blocks make a day.
    const int64_t n = wrapsAtDay ? int64_t(frame) % (144 * tenMinutes) : int64_t(frame);
    const int64_t hours = n / (6 * tenMinutes);
    int64_t r = n % (6 * tenMinutes);
    int64_t minutes = 10 * (r / tenMinutes);
    r %= tenMinutes;
    // The first minute of each ten keeps all its frame numbers.
    if (r >= 60 * f) {
        r -= 60 * f;
        minutes += 1 + r / droppingMinute;
        r %= droppingMinute;
    }
    if (minutes % 10 == 0) return format(hours, minutes, r / f, r % f, ';');
    // Second 0 of a dropping minute holds only f - 2 frames, numbered from 2; every later second
    // holds f. At 30 fps, r = 28 becomes second 1, frame 0.
    if (r >= f - 2) {
        r -= f - 2;
        return format(hours, minutes, 1 + r / f, r % f, ';');
    }
    return format(hours, minutes, 0, r + 2, ';');
}

}  // namespace

int64_t inventedFramesPerSecond(bool hasVideoMedia, int32_t timeScale, const FrameMean& average) {
    if (!hasVideoMedia) return 30;
    if (average.span <= 0 || average.frames <= 0) return 0;
    // Bounded before it becomes an integer.
    const double quotient = double(timeScale) * double(average.frames) / double(average.span) + 0.5;
    // Rates under 1 become 1: scale 600 over a mean of 6000 gives 0.1 + 0.5, which becomes 1.
    if (!(quotient >= 1.0)) return 1;
    return quotient >= double(kMostFramesPerSecond) ? kMostFramesPerSecond : int64_t(quotient);
}

std::string inventedTimecodeText(uint32_t frame, int64_t framesPerSecond, bool dropFrame) {
    // Wrapping at a day makes this a time of day.
    return countedText(frame, framesPerSecond, dropFrame, true);
}

// No wrap, so hours keep climbing past 23.
std::string inventedDurationText(uint32_t frames, int64_t framesPerSecond, bool dropFrame) {
    return countedText(frames, framesPerSecond, dropFrame, false);
}

}  // namespace tarntv
