/*
 * Computes 16.16 products and quotients in 64 bits, then clamps them to the int32 range, so an
 * overflow saturates rather than wraps.
 */
#include "quicktime/toolbox/fixmath.h"

namespace {
Fixed SaturateFixed(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<Fixed>(v);
}
}  // namespace

Fixed FixMul(Fixed a, Fixed b) {
    const int64_t product = static_cast<int64_t>(a) * b;
    // Adding half of one unit, 0x8000, before the shift rounds to the nearest value instead of
    // truncating.
    return SaturateFixed((product + 0x8000) >> 16);
}

Fixed FixRatio(int16_t numer, int16_t denom) {
    if (denom == 0) return numer >= 0 ? INT32_MAX : INT32_MIN;
    const int64_t scaled = static_cast<int64_t>(numer) * 65536;
    const int64_t absScaled = scaled < 0 ? -scaled : scaled;
    const int64_t absDenom = denom < 0 ? -int64_t{denom} : int64_t{denom};
    // Rounded half away from zero, whatever the signs.
    const int64_t magnitude = (absScaled + absDenom / 2) / absDenom;
    // The sign is put back afterwards. FixRatio(-1, 3) gives (65536 + 1) / 3 = 21845, then -21845.
    const int64_t quotient = (scaled < 0) != (denom < 0) ? -magnitude : magnitude;
    return SaturateFixed(quotient);
}
