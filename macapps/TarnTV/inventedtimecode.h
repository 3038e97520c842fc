// Timecode text for a movie without a timecode track, invented from its
// frame rate: frame n counted from 00:00:00:00, wrapping at a day; and
// lengths in the same form, which do not wrap.
#pragma once

#include <cstdint>
#include <string>

#include "TarnTV/framewalk.h"

namespace tarntv {

// What is shown when no timecode can be worked out.
inline constexpr const char* kNoTimecodeText = "--:--:--:--";

// Whole frames a second: 30 without a video media, else the media's time
// scale over the exact average frame duration, rounded, and at least 1. 0
// when the average is not positive (a movie without video samples): no
// timecode can be invented.
int64_t inventedFramesPerSecond(bool hasVideoMedia, int32_t timeScale, const FrameMean& average);

// " HH:MM:SS:FF", or in drop frame " HH:MM:SS;FF" (two frame numbers left
// out at the start of every minute but each tenth); kNoTimecodeText for a
// rate below 1.
std::string inventedTimecodeText(uint32_t frame, int64_t framesPerSecond, bool dropFrame);
// The same for a span of `frames` frames: a length, whose hours go on past a
// day (" 138:53:25:00").
std::string inventedDurationText(uint32_t frames, int64_t framesPerSecond, bool dropFrame);

}  // namespace tarntv
