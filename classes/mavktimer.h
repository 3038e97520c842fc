// Microsecond arithmetic on the platform's split 64-bit counts, and a
// busy-wait for short hardware settling times.
#pragma once

#include <cstdint>

#include "base/types.h"

class CTimer {
public:
    // end - start as a 64-bit unsigned subtraction.
    void MicrosecondUnsignedDelta(const UnsignedWide& start, const UnsignedWide& end, UnsignedWide& result);
    double MicrosecondToDouble(const UnsignedWide& value);
    // Spins until more than `microseconds` have passed.
    void Delay(uint32_t microseconds);
};
