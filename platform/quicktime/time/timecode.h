// Timecode as the media framework describes it: a definition (rate and
// counting rules) and a record (hours, minutes, seconds, frames).
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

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

// Definition flags beyond drop frame and the 24-hour wrap.
constexpr int32_t tcNegTimesOK = 1 << 2;
// Timecode media flags: the handler shows the timecode.
constexpr int32_t tcdfShowTimeCode = 1 << 0;
// In a record's minutes: the time is negative.
constexpr uint8_t tctNegFlag = 0x80;

// A timecode media's sample description: the common description fields,
// the media's flags, the definition and a source reference.
#pragma pack(push, 2)
struct TimeCodeDescription {
    int32_t descSize;
    OSType dataFormat;
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int32_t flags;
    TimeCodeDef timeCodeDef;
    int32_t srcRef[1];
};
#pragma pack(pop)
static_assert(sizeof(TimeCodeDescription) == 38, "the description's stored size");
using TimeCodeDescriptionHandle = TimeCodeDescription**;
