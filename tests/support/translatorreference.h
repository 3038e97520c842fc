// Literal one-value transcriptions of the translators' transfer-table
// look-ups and roundings, for reference models in tests: each line follows
// the written rule, with no regard for speed, so a model built from them
// checks the library's lane code rather than repeating it.
//
//   const double blue = reference::LookUp8Interpolated(table, m[0] * cb + m[1] * y + m[2] * cr);
//   out[3] = reference::Round8(blue);
//
// Only finite values are expected; NaN is taken as 0 so a stray one fails a
// comparison instead of being undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "classes/mavklut.h"

namespace testsupport::reference {

// i = x truncated toward zero; i below 0 gives T[0], i above top − 1 gives
// T[top], otherwise T[i] × (1 − f) + T[i + 1] × f with f = x − i.
inline double LookUpInterpolated(const LookUpTable& table, double x, int top) {
    if (std::isnan(x)) x = 0;
    const double truncated = std::trunc(x);
    if (truncated < 0) return table[0];
    if (truncated > top - 1) return table[top];
    const int i = static_cast<int>(truncated);
    const double f = x - i;
    return table[i] * (1 - f) + table[i + 1] * f;
}

inline double LookUp8Interpolated(const LookUpTable& table, double x) { return LookUpInterpolated(table, x, 256); }
inline double LookUp10Interpolated(const LookUpTable& table, double x) { return LookUpInterpolated(table, x, 1024); }

inline double LookUp8Direct(const LookUpTable& table, uint8_t b) { return table[b]; }

// i = v / 64, f = (v mod 64) / 64, the interpolation times 0.25.
inline double LookUp16Through10(const LookUpTable& table, uint16_t v) {
    const int i = v / 64;
    const double f = (v % 64) / 64.0;
    return (table[i] * (1 - f) + table[i + 1] * f) * 0.25;
}

// Add 0.5, clamp to 0 … 255, truncate.
inline int Round8(double v) {
    double w = v + 0.5;
    if (std::isnan(w) || w < 0) w = 0;
    if (w > 255) w = 255;
    return static_cast<int>(w);
}

// Multiply by 64, add 0.5, clamp to 0 … 65535, truncate.
inline int Round16(double v) {
    double w = v * 64 + 0.5;
    if (std::isnan(w) || w < 0) w = 0;
    if (w > 65535) w = 65535;
    return static_cast<int>(w);
}

// A table with entries 0 … top (top = 256 or 1024) drawn around the identity
// and spilling past both ends of the code range, so the look-ups, the
// clamps of the roundings and the guard entry all matter. Entries past top
// repeat entry top.
inline LookUpTable RandomTable(uint32_t seed, int top) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> wobble(-12.0, 12.0);
    const double scale = top == 256 ? 1.0 : 4.0;
    LookUpTable table{};
    for (int i = 0; i <= top; ++i) table[i] = i + wobble(random) * scale;
    for (int i = top + 1; i < kLookUpTableSize; ++i) table[i] = table[top];
    return table;
}

}  // namespace testsupport::reference
