// The heavy half of the 'v210', '2vuy' and 'r4fl' decoders, the colour matrix, the 10-bit
// interpolated look-up and the rounding, on a run of pixels at once in
// double lanes (translatorlanes.h): the same operations in the same order
// as one pixel at a time, so the same values.
#pragma once

#include <cstdint>

#include "componentsupport/colormatrix.h"
#include "componentsupport/translatorlookup.h"

// Pixels handed to the lanes at once; the arrays hold a multiple of four.
constexpr int kDecodeRun = 48;

// A run of decoded pixels: Y' − 64 and the pixel's Cb − 512, Cr − 512.
struct DecodedRun {
    alignas(32) double y[kDecodeRun];
    alignas(32) double cb[kDecodeRun];
    alignas(32) double cr[kDecodeRun];
};

// Red, green, blue of `count` pixels as (int)(v + 2) clamped to 0 … 1023
// (the ARGB step before its shift), as 16-bit samples (v × 64 + 0.5
// clamped to 0 … 65535), or as 10-bit RGB: the matrix result v first
// becomes v × range / sourceRange + black, and the look-up is rounded by
// + 0.5 clamped to 0 … 1023.
enum class DecodeRounding { kArgb, kB64A, kTenBit };
struct DecodeLevels {
    double range = 1, sourceRange = 1, black = 0;
};
void DecodeRunToRgb(const DecodedRun& run, int count, const ColorMatrix& matrix, const InterpolationTable& table,
                    DecodeRounding rounding, int32_t red[kDecodeRun], int32_t green[kDecodeRun],
                    int32_t blue[kDecodeRun], const DecodeLevels& levels = {});
