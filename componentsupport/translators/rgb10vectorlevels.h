// When the 10-bit RGB vector bodies may run: their fixed-point scales must
// fit 16-bit lanes and their sums 32-bit ones, and the bodies that apply no
// table may stand in only for an identity table.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "classes/mavklut.h"

constexpr int kTwelveBitOne = 4096;

inline bool FitsInt16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Keeps (c − black) and black × 4096 (or black) well inside 32 bits.
inline bool VectorLevelOffsetsFit(int srcBlack, int dstBlack) {
    return std::abs(static_cast<int64_t>(srcBlack)) < (1 << 24) && std::abs(static_cast<int64_t>(dstBlack)) < (1 << 17);
}

inline int64_t TwelveBitScale(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    return (static_cast<int64_t>(dstWhite) - dstBlack) * kTwelveBitOne / (static_cast<int64_t>(srcWhite) - srcBlack);
}

// The 12-bit scale of TranslateARGBToRGB10's and ConvertRGB10ToARGB's
// vector bodies.
inline bool TwelveBitLevelsFit(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    return srcWhite != srcBlack && VectorLevelOffsetsFit(srcBlack, dstBlack) &&
           FitsInt16(TwelveBitScale(srcBlack, srcWhite, dstBlack, dstWhite));
}

// TranslateRGB10ToB64A's vector scale: a whole part w and a fraction q / 32768.
struct B64AVectorScale {
    int64_t whole;
    int64_t fraction;
};

inline B64AVectorScale MakeB64AVectorScale(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    const double k = (static_cast<double>(dstWhite) - dstBlack) / (static_cast<double>(srcWhite) - srcBlack);
    const double w = std::floor(k);
    return {static_cast<int64_t>(w), static_cast<int64_t>((k - w) * 32768 + 0.5)};
}

inline bool B64ALevelsFit(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    if (srcWhite == srcBlack || !VectorLevelOffsetsFit(srcBlack, dstBlack)) return false;
    const B64AVectorScale s = MakeB64AVectorScale(srcBlack, srcWhite, dstBlack, dstWhite);
    return FitsInt16(s.whole) && s.fraction <= INT16_MAX;
}

// Entry i is i for 0 … 1023, and the guard entry keeps the top at 1023.
inline bool IsIdentityTable(const LookUpTable& table) {
    for (int i = 0; i < 1024; ++i) {
        if (table[i] != i) return false;
    }
    return table[1024] >= 1023;
}
