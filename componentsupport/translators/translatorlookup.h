// The transfer-table look-ups and the roundings of the colour-converting
// translators. T is a LookUpTable of 1025 doubles: 256 entries and a guard
// for the 8-bit kinds, 1024 and a guard for the 10- and 16-bit kinds.
//
//   8-bit interpolated   i = x truncated; i < 0 gives T[0], i > 255 T[256],
//                        else T[i] × (1 − f) + T[i + 1] × f with f = x − i
//   10-bit interpolated  the same with 1024 for 256
//   16 through 10 bits   (T[v / 64] × (1 − f) + T[v / 64 + 1] × f) × 0.25,
//                        f = (v mod 64) / 64, back on the 8-bit scale
//   8-bit direct         T[b]
//   round8               + 0.5, clamped to 0 … 255, truncated
//   round16              × 64, + 0.5, clamped to 0 … 65535, truncated
//
// The bounds are tested in double before any conversion, so no value can
// make a conversion undefined; NaN takes T[0] and rounds to 0.
#pragma once

#include <cstdint>

#include "classes/mavklut.h"

constexpr int kEightBitTableTop = 256;  // index of the 8-bit kinds' guard entry
constexpr int kTenBitTableTop = 1024;

inline double LookUpInterpolated(const LookUpTable& table, double x, int top) {
    if (!(x > -1.0)) return table[0];  // truncates below 0
    if (x >= top) return table[top];   // truncates above top - 1
    const int i = static_cast<int>(x);
    const double f = x - i;
    return table[i] * (1 - f) + table[i + 1] * f;
}

inline double LookUp8Interpolated(const LookUpTable& table, double x) {
    return LookUpInterpolated(table, x, kEightBitTableTop);
}
inline double LookUp10Interpolated(const LookUpTable& table, double x) {
    return LookUpInterpolated(table, x, kTenBitTableTop);
}

inline double LookUp16Through10(const LookUpTable& table, uint16_t v) {
    const int i = v / 64;
    const double f = (v % 64) / 64.0;
    return (table[i] * (1 - f) + table[i + 1] * f) * 0.25;
}

inline int ClampTruncate(double v, double top) {
    if (!(v > 0)) return 0;
    if (v >= top) return static_cast<int>(top);
    return static_cast<int>(v);
}

inline int Round8(double v) { return ClampTruncate(v + 0.5, 255); }
inline int Round16(double v) { return ClampTruncate(v * 64 + 0.5, 65535); }

// The table laid out for the vector look-ups: one copy of T[0] before it
// and a zero after the guard entry. An interpolating look-up clamps x to
// -1 … top, so x ≤ -1 reads entries -1 and 0 with f = 0 and gets T[0]
// exactly, and x ≥ top reads top and top + 1 with f = 0 and gets T[top]:
// the bounds need no compare and blend.
struct InterpolationTable {
    InterpolationTable(const LookUpTable& table, int tableTop) : top(tableTop) {
        padded[0] = table[0];
        for (int i = 0; i <= tableTop; ++i) padded[i + 1] = table[i];
        padded[tableTop + 2] = 0.0;
    }
    const double* at() const { return padded + 1; }  // entry 0

    double top;  // a double, as the look-ups clamp to it
    alignas(64) double padded[kLookUpTableSize + 2];
};
