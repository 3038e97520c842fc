// Reading and writing single pixels of every pixel format the components
// use, in their stored layouts, for building test frames and checking what a
// routine wrote. `row` is the start of a row; x counts pixels, `pair` pixel
// pairs and `n` samples.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "base/byteorder.h"

namespace testsupport {

// '2vuy', '2Vuy' and 'Qrez': a pair of pixels in four bytes, Cb Y0 Cr Y1.
struct Pair8 {
    uint8_t cb, y0, cr, y1;
    friend bool operator==(const Pair8&, const Pair8&) = default;
};

inline void Put2vuyPair(uint8_t* row, size_t pair, Pair8 p) {
    uint8_t* at = row + pair * 4;
    at[0] = p.cb;
    at[1] = p.y0;
    at[2] = p.cr;
    at[3] = p.y1;
}
inline Pair8 Get2vuyPair(const uint8_t* row, size_t pair) {
    const uint8_t* at = row + pair * 4;
    return {at[0], at[1], at[2], at[3]};
}
inline uint8_t Get2vuyLuma(const uint8_t* row, size_t x) { return row[x * 2 + 1]; }

// 'v210': groups of 6 pixels in four little-endian words of three 10-bit
// samples (bits 0-9, 10-19, 20-29). Read in order, a group's twelve samples
// are Cb0 Y0 Cr0 Y1 Cb2 Y2 Cr2 Y3 Cb4 Y4 Cr4 Y5, the '2vuy' order, so sample
// n of a row is sample n % 12 of group n / 12 and pixel pair p owns samples
// 4p to 4p + 3.
struct Pair10 {
    uint16_t cb, y0, cr, y1;
    friend bool operator==(const Pair10&, const Pair10&) = default;
};

inline uint16_t GetV210Sample(const uint8_t* row, size_t n) {
    const uint8_t* word = row + n / 12 * 16 + n % 12 / 3 * 4;
    return static_cast<uint16_t>((load_le32(word) >> (n % 3 * 10)) & 0x3FF);
}
// Changes only the sample's ten bits.
inline void PutV210Sample(uint8_t* row, size_t n, uint16_t value) {
    uint8_t* word = row + n / 12 * 16 + n % 12 / 3 * 4;
    const unsigned shift = n % 3 * 10;
    const uint32_t old = load_le32(word);
    store_le32(word, (old & ~(0x3FFu << shift)) | (uint32_t{value} & 0x3FF) << shift);
}
inline void PutV210Pair(uint8_t* row, size_t pair, Pair10 p) {
    PutV210Sample(row, pair * 4, p.cb);
    PutV210Sample(row, pair * 4 + 1, p.y0);
    PutV210Sample(row, pair * 4 + 2, p.cr);
    PutV210Sample(row, pair * 4 + 3, p.y1);
}
inline Pair10 GetV210Pair(const uint8_t* row, size_t pair) {
    return {GetV210Sample(row, pair * 4), GetV210Sample(row, pair * 4 + 1), GetV210Sample(row, pair * 4 + 2),
            GetV210Sample(row, pair * 4 + 3)};
}
inline uint16_t GetV210Luma(const uint8_t* row, size_t x) { return GetV210Sample(row, x * 2 + 1); }

// Four 8-bit components: ARGB (32 and 'raw ') stores A R G B, 'RGBA' R G B A.
struct Argb8 {
    uint8_t a, r, g, b;
    friend bool operator==(const Argb8&, const Argb8&) = default;
};

inline void PutARGB(uint8_t* row, size_t x, Argb8 p) {
    uint8_t* at = row + x * 4;
    at[0] = p.a;
    at[1] = p.r;
    at[2] = p.g;
    at[3] = p.b;
}
inline Argb8 GetARGB(const uint8_t* row, size_t x) {
    const uint8_t* at = row + x * 4;
    return {at[0], at[1], at[2], at[3]};
}
inline void PutRGBA(uint8_t* row, size_t x, Argb8 p) {
    uint8_t* at = row + x * 4;
    at[0] = p.r;
    at[1] = p.g;
    at[2] = p.b;
    at[3] = p.a;
}
inline Argb8 GetRGBA(const uint8_t* row, size_t x) {
    const uint8_t* at = row + x * 4;
    return {at[3], at[0], at[1], at[2]};
}

// 'r408': A, zero-based Y', Cb, Cr in four bytes.
struct Ayuv8 {
    uint8_t a, y, cb, cr;
    friend bool operator==(const Ayuv8&, const Ayuv8&) = default;
};

inline void PutR408(uint8_t* row, size_t x, Ayuv8 p) {
    uint8_t* at = row + x * 4;
    at[0] = p.a;
    at[1] = p.y;
    at[2] = p.cb;
    at[3] = p.cr;
}
inline Ayuv8 GetR408(const uint8_t* row, size_t x) {
    const uint8_t* at = row + x * 4;
    return {at[0], at[1], at[2], at[3]};
}

// 'r4fl': A, Y', Cb, Cr as big-endian single-precision floats.
struct AyuvF {
    float a, y, cb, cr;
    friend bool operator==(const AyuvF&, const AyuvF&) = default;
};

inline void PutBigFloat(uint8_t* at, float value) { store_be32(at, std::bit_cast<uint32_t>(value)); }
inline float GetBigFloat(const uint8_t* at) { return std::bit_cast<float>(load_be32(at)); }

inline void PutR4fl(uint8_t* row, size_t x, AyuvF p) {
    uint8_t* at = row + x * 16;
    PutBigFloat(at, p.a);
    PutBigFloat(at + 4, p.y);
    PutBigFloat(at + 8, p.cb);
    PutBigFloat(at + 12, p.cr);
}
inline AyuvF GetR4fl(const uint8_t* row, size_t x) {
    const uint8_t* at = row + x * 16;
    return {GetBigFloat(at), GetBigFloat(at + 4), GetBigFloat(at + 8), GetBigFloat(at + 12)};
}

// 'b64a': A, R, G, B as big-endian 16-bit words.
struct Argb16 {
    uint16_t a, r, g, b;
    friend bool operator==(const Argb16&, const Argb16&) = default;
};

inline void PutB64A(uint8_t* row, size_t x, Argb16 p) {
    uint8_t* at = row + x * 8;
    store_be16(at, p.a);
    store_be16(at + 2, p.r);
    store_be16(at + 4, p.g);
    store_be16(at + 6, p.b);
}
inline Argb16 GetB64A(const uint8_t* row, size_t x) {
    const uint8_t* at = row + x * 8;
    return {load_be16(at), load_be16(at + 2), load_be16(at + 4), load_be16(at + 6)};
}

// 'R10k' and 'R10g': red in bits 22-31, green 12-21, blue 2-11 of a word
// stored most significant byte first when bigEndian, else least first.
struct Rgb10 {
    uint16_t r, g, b;
    friend bool operator==(const Rgb10&, const Rgb10&) = default;
};

inline uint32_t RGB10Word(Rgb10 p) {
    return (uint32_t{p.r} & 0x3FF) << 22 | (uint32_t{p.g} & 0x3FF) << 12 | (uint32_t{p.b} & 0x3FF) << 2;
}
inline void PutRGB10(uint8_t* row, size_t x, Rgb10 p, bool bigEndian) {
    uint8_t* at = row + x * 4;
    if (bigEndian) {
        store_be32(at, RGB10Word(p));
    } else {
        store_le32(at, RGB10Word(p));
    }
}
inline Rgb10 GetRGB10(const uint8_t* row, size_t x, bool bigEndian) {
    const uint8_t* at = row + x * 4;
    const uint32_t word = bigEndian ? load_be32(at) : load_le32(at);
    return {static_cast<uint16_t>(word >> 22 & 0x3FF), static_cast<uint16_t>(word >> 12 & 0x3FF),
            static_cast<uint16_t>(word >> 2 & 0x3FF)};
}

// Readable failure messages.
inline void PrintTo(const Pair8& p, std::ostream* os) {
    *os << "{Cb " << int{p.cb} << ", Y0 " << int{p.y0} << ", Cr " << int{p.cr} << ", Y1 " << int{p.y1} << "}";
}
inline void PrintTo(const Pair10& p, std::ostream* os) {
    *os << "{Cb " << p.cb << ", Y0 " << p.y0 << ", Cr " << p.cr << ", Y1 " << p.y1 << "}";
}
inline void PrintTo(const Argb8& p, std::ostream* os) {
    *os << "{A " << int{p.a} << ", R " << int{p.r} << ", G " << int{p.g} << ", B " << int{p.b} << "}";
}
inline void PrintTo(const Ayuv8& p, std::ostream* os) {
    *os << "{A " << int{p.a} << ", Y " << int{p.y} << ", Cb " << int{p.cb} << ", Cr " << int{p.cr} << "}";
}
inline void PrintTo(const AyuvF& p, std::ostream* os) {
    *os << "{A " << p.a << ", Y " << p.y << ", Cb " << p.cb << ", Cr " << p.cr << "}";
}
inline void PrintTo(const Argb16& p, std::ostream* os) {
    *os << "{A " << p.a << ", R " << p.r << ", G " << p.g << ", B " << p.b << "}";
}
inline void PrintTo(const Rgb10& p, std::ostream* os) { *os << "{R " << p.r << ", G " << p.g << ", B " << p.b << "}"; }

}  // namespace testsupport
