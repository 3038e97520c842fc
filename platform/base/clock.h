// The old platform's clocks, all monotonic and counted from the first call
// in the process.
#pragma once

#include <cstdint>

#include "base/types.h"

// Ticks of 1/60 second.
uint32_t TickCount();

// Microseconds as a 64-bit count split in two halves.
void Microseconds(UnsignedWide* microTickCount);
uint64_t MicrosecondsNow();

// Nanoseconds since start-up, as the platform's absolute time.
uint64_t UpTime();
