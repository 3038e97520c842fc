// A 'v210' group as twelve samples in '2vuy' order (Cb0 Y0 Cr0 Y1 Cb2 Y2
// Cr2 Y3 Cb4 Y4 Cr4 Y5): pixel n owns sample 2n (its chroma) and 2n + 1
// (its luma). Only the words holding the pixels asked for are read.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/byteorder.h"

constexpr int kV210GroupPixels = 6;
constexpr int kV210GroupBytes = 16;
constexpr int kV210TenBitMax = 1023;
constexpr int kV210LumaOffset = 64;
constexpr int kV210ChromaOffset = 512;

using V210Samples = std::array<int, 12>;

// Pixels of the group starting at pixel `first` of a row `width` wide.
constexpr int PixelsInGroup(int width, int first) { return std::min(kV210GroupPixels, width - first); }

// Words holding the first `pixels` pixels with their pair's chroma: a last
// even pixel needs its Cr, sample 2 × pixels.
constexpr int V210WordsFor(int pixels) { return ((pixels % 2 ? 2 * pixels : 2 * pixels - 1) / 3) + 1; }

inline V210Samples UnpackV210Group(const uint8_t* group, int pixels) {
    V210Samples s{};
    const int words = V210WordsFor(pixels);
    for (int w = 0; w < words; ++w) {
        const uint32_t word = load_le32(group + 4 * w);
        s[3 * w] = static_cast<int>(word & 0x3FF);
        s[3 * w + 1] = static_cast<int>((word >> 10) & 0x3FF);
        s[3 * w + 2] = static_cast<int>((word >> 20) & 0x3FF);
    }
    return s;
}

inline void PackV210Group(uint8_t* group, const V210Samples& s) {
    for (int w = 0; w < 4; ++w) {
        store_le32(group + 4 * w, static_cast<uint32_t>(s[3 * w]) | static_cast<uint32_t>(s[3 * w + 1]) << 10 |
                                      static_cast<uint32_t>(s[3 * w + 2]) << 20);
    }
}

// The 10-bit rounding: + 0.5, clamped to 0 … 1023, truncated (NaN gives 0).
inline int Round10(double v) {
    v += 0.5;
    if (!(v > 0)) return 0;
    return v >= kV210TenBitMax ? kV210TenBitMax : static_cast<int>(v);
}

// 10 bits to 8 for 'r408' and '2vuy': (s + 2) >> 2, at most 255.
inline uint8_t TenToEight(int s) { return static_cast<uint8_t>(std::min((s + 2) >> 2, 255)); }

// Puts a ten-bit sample at bit `shift` (0, 10 or 20) of the word at `word`;
// writing bits 20-29 clears bits 30-31 too.
inline void SetV210Sample(uint8_t* word, int shift, int sample) {
    const uint32_t mask = shift == 20 ? 0xFFF00000u : 0x3FFu << shift;
    const uint32_t value = (static_cast<uint32_t>(sample) & 0x3FF) << shift;
    store_le32(word, (load_le32(word) & ~mask) | value);
}

struct ChromaPair {
    int cb, cr;
};

// The chroma of odd pixel n's right neighbour: the next pair's in the
// group, or for pixel 5 the next group's first.
inline ChromaPair RightChroma(const V210Samples& v, const uint8_t* group, int n, int pixels) {
    if (n + 1 < pixels) return {v[2 * n + 2], v[2 * n + 4]};
    const uint32_t word = load_le32(group + kV210GroupBytes);
    return {static_cast<int>(word & 0x3FF), static_cast<int>((word >> 20) & 0x3FF)};
}
