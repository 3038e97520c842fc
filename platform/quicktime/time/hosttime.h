// Host time: one monotonic nanosecond clock behind the platform's up-time and
// the audio host time, so that frame stamps and waits compare directly.
#pragma once

#include <cstdint>

#include "base/clock.h"

// UpTime already counts nanoseconds.
inline uint64_t AbsoluteToNanoseconds(uint64_t upTime) { return upTime; }

inline uint64_t AudioGetCurrentHostTime() { return UpTime(); }
inline uint64_t AudioConvertHostTimeToNanos(uint64_t hostTime) { return hostTime; }
