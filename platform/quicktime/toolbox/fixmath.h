// 16.16 fixed-point arithmetic as the platform's math routines give it:
// results rounded to the nearest value and saturated rather than wrapped.
#pragma once

#include <cstdint>

#include "base/types.h"

// The product of two Fixed values (or of a Fixed and a whole number taken as
// a Fixed, the way frame rates are scaled by durations).
Fixed FixMul(Fixed a, Fixed b);

// numer / denom as a Fixed. A zero denominator answers the largest value of
// the quotient's sign, which callers use as the mark of "no valid rate".
Fixed FixRatio(int16_t numer, int16_t denom);

// NaN gives 0; values out of range saturate.
inline Fixed X2Fix(double x) { return DoubleToFixed(x); }
