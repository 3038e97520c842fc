// The 10-bit RGB word (red bits 22-31, green 12-21, blue 2-11) in either
// byte order, and the level checks its translators share.
#pragma once

#include <cstdint>

#include "base/byteorder.h"

struct Rgb10Components {
    int red, green, blue;
};

inline uint32_t LoadRgb10Word(const uint8_t* p, int byteOrder) { return byteOrder ? load_be32(p) : load_le32(p); }
inline void StoreRgb10Word(uint8_t* p, uint32_t word, int byteOrder) {
    byteOrder ? store_be32(p, word) : store_le32(p, word);
}

inline Rgb10Components UnpackRgb10(uint32_t word) {
    return {static_cast<int>(word >> 22), static_cast<int>((word >> 12) & 0x3FF),
            static_cast<int>((word >> 2) & 0x3FF)};
}
inline uint32_t PackRgb10(int red, int green, int blue) {
    return static_cast<uint32_t>(red) << 22 | static_cast<uint32_t>(green) << 12 | static_cast<uint32_t>(blue) << 2;
}

// The level translators' pixel walks: ARGB's red, green and blue, or a
// 10-bit RGB word's, through a table of their level map (256 or 1024
// entries) into 10-bit RGB words or 'b64a' pixels (alpha 65535).
void ArgbToRgb10ThroughTable(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const uint16_t table[256], int byteOrder);
void Rgb10ToB64AThroughTable(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const uint16_t table[1024], int byteOrder);

// Integer scale (destination range × one) / source range, truncating, in
// 64 bits so narrow source ranges cannot overflow. The caller has refused
// an empty source range.
inline int64_t LevelScale(int srcBlack, int srcWhite, int dstBlack, int dstWhite, int64_t one) {
    return (static_cast<int64_t>(dstWhite) - dstBlack) * one / (static_cast<int64_t>(srcWhite) - srcBlack);
}

// ((i − black) × scale + dstBlack × one + one / 2, clamped to 0 … top × one) / one.
inline int LevelEntry(int64_t i, int64_t black, int64_t scale, int dstBlack, int64_t one, int top) {
    int64_t v = (i - black) * scale + dstBlack * one + one / 2;
    if (v < 0) v = 0;
    if (v > top * one) v = top * one;
    return static_cast<int>(v / one);
}
