// Timecode as the media framework describes it: a definition (rate and
// counting rules) and a record (hours, minutes, seconds, frames).
#pragma once

#include <cstdint>

#include "quicktime/types.h"

constexpr int32_t tcDropFrame = 1 << 0;
constexpr int32_t tc24HourMax = 1 << 1;

#pragma pack(push, 2)
struct TimeCodeDef {
    int32_t flags = 0;
    TimeScale fTimeScale = 0;
    TimeValue frameDuration = 0;
    uint8_t numFrames = 0;
    uint8_t padding = 0;
};
#pragma pack(pop)
static_assert(sizeof(TimeCodeDef) == 14, "the definition's stated size");

struct TimeCodeRecord {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
};
