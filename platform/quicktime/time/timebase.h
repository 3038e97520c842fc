// Time records and time bases. A time base's time is
//     value at anchor + (clock now - clock at anchor) x rate,
// read from its master clock: a clock component through its get-time
// selector, or the microsecond counter when it has none. When the rate is
// set and the master clock implements the rate-change selector, the change
// waits for the time that clock prefers; until then it is a pending change
// that GetTimeBaseRateChangeStatus reports.
#pragma once

#include <cstdint>

#include "quicktime/components/components.h"
#include "quicktime/toolbox/types.h"

struct TimeBaseRecord;
using TimeBase = TimeBaseRecord*;

struct TimeRecord {
    CompTimeValue value;
    TimeScale scale = 0;
    TimeBase base = nullptr;
};

// Rate-change status: a change toward a positive, or a negative, rate is pending.
using TimeBaseStatus = int32_t;
constexpr TimeBaseStatus kTimeBaseRateChangePendingForward = 1;
constexpr TimeBaseStatus kTimeBaseRateChangePendingReverse = 2;

// A stopped time base at 0, on the microsecond counter (scale 1000000); null
// when memory is short.
TimeBase NewTimeBase();
void DisposeTimeBase(TimeBase tb);

// Moves the time base onto a clock instance, which stays the caller's; its
// time and rate carry on from where they were (a rate change still pending
// takes effect at once). A clock that cannot be read holds the time where it
// was last read. Null returns it to the microsecond counter.
void SetTimeBaseMasterClock(TimeBase tb, ComponentInstance clock);
ComponentInstance GetTimeBaseMasterClock(TimeBase tb);

// Sets the time; its scale becomes the time base's own.
void SetTimeBaseTime(TimeBase tb, const TimeRecord* tr);
// The time in scale s, or in the time base's own scale when s is 0; the
// record, when given, receives value, scale and base. A null time base
// answers 0.
TimeValue GetTimeBaseTime(TimeBase tb, TimeScale s, TimeRecord* tr);

void SetTimeBaseRate(TimeBase tb, Fixed r);
Fixed GetTimeBaseRate(TimeBase tb);           // the rate last set
Fixed GetTimeBaseEffectiveRate(TimeBase tb);  // the rate it runs at now

// The rate changed to and, for a pending change, its status flag, the time
// base's time and the clock's time when it happens, and how long until then
// (0 without a pending change). Times are in `scale`, or the time base's own
// when 0; the clock's time in the clock's scale. Any output may be null.
OSErr GetTimeBaseRateChangeStatus(TimeBase tb, TimeScale scale, Fixed* rateChangedTo, TimeBaseStatus* flags,
                                  TimeRecord* rateChangeTimeBaseTime, TimeRecord* rateChangeWallTime,
                                  TimeRecord* rateChangeTimeBaseDuration);

// 64-bit, truncating; a record or a new scale of 0 (or below) is left unchanged.
void ConvertTimeScale(TimeRecord* theTime, TimeScale newScale);
// dst plus or minus src, src taken into dst's scale (dst takes src's scale
// when it has none).
void AddTime(TimeRecord* dst, const TimeRecord* src);
void SubtractTime(TimeRecord* dst, const TimeRecord* src);
