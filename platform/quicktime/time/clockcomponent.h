// Clock components: the client calls of the clock selectors the system uses,
// and the platform's microsecond clock ('clok'/'micr'/'appl'), which the
// card's clock delegates to and which a program registers at start.
#pragma once

#include "quicktime/components/components.h"
#include "quicktime/time/timebase.h"

constexpr OSType clockComponentType = 'clok';
constexpr OSType systemMicrosecondClock = 'micr';
constexpr OSType kAppleManufacturer = 'appl';

// The microsecond clock's time scale, which time bases without a clock of
// their own keep too.
constexpr TimeScale kMicrosecondScale = 1000000;

enum : int16_t {
    kClockGetTimeSelect = 1,
    kClockGetTimesForRateChangeSelect = 11,
    kClockGetRateChangeConstraintsSelect = 12,
};

ComponentResult ClockGetTime(ComponentInstance aClock, TimeRecord* out);
ComponentResult ClockGetTimesForRateChange(ComponentInstance aClock, Fixed fromRate, Fixed toRate,
                                           TimeRecord* currentTime, TimeRecord* preferredTime,
                                           TimeRecord* safeIncrementForPreferredTime);
ComponentResult ClockGetRateChangeConstraints(ComponentInstance aClock, TimeRecord* minimumDelay,
                                              TimeRecord* maximumDelay);

namespace quicktime {

// Registers the microsecond clock: its time is the microsecond counter at
// scale 1000000, a rate change may happen at once (preferred = current, safe
// increment 0) and has no delay constraints (0 and 0).
Component RegisterMicrosecondClock();

}  // namespace quicktime
