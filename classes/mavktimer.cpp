/*
 * Finds microsecond differences between split 64-bit counts by borrowing between the halves by
 * hand, turns them into doubles, and busy-waits by polling Microseconds until a span has passed.
 */
#include "classes/mavktimer.h"

#include "base/clock.h"

void CTimer::MicrosecondUnsignedDelta(const UnsignedWide& start, const UnsignedWide& end, UnsignedWide& result) {
    // A low word that wraps takes one from the high word; for example, lo 0xFFFFFFF0 to 0x10 gives
    // lo 0x20 with a borrow.
    const uint32_t borrow = end.lo < start.lo ? 1 : 0;
    result.lo = end.lo - start.lo;
    result.hi = end.hi - start.hi - borrow;
}

double CTimer::MicrosecondToDouble(const UnsignedWide& value) {
    return static_cast<double>(value.hi) * 4294967296.0 + static_cast<double>(value.lo);
}

void CTimer::Delay(uint32_t microseconds) {
    // The whole elapsed count is compared, so even the largest count ends.
    UnsignedWide start;
    Microseconds(&start);
    UnsignedWide now;
    UnsignedWide elapsed;
    do {
        Microseconds(&now);
        MicrosecondUnsignedDelta(start, now, elapsed);
    } while (elapsed.value() <= microseconds);
}
