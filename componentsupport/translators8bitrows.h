// One row of each scalar body of translators8bit.h. The vector bodies run
// whole blocks and finish each row through these, so both bodies write the
// same pixels. A row segment always ends at the row's end, so its last pair
// is the row's last pair.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/byteorder.h"
#include "componentsupport/translatorconvention.h"

// `width` pixels from the start of a six-pixel group.
void V210RowTo2vuy(const uint8_t* src, uint8_t* dst, int width);
void TwoVuyRowToV210(const uint8_t* src, uint8_t* dst, int width);

void TwoVuyRowToR408(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter);
void R408RowTo2vuy(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter);
void TwoVuyRowToR4fl(const uint8_t* src, uint8_t* dst, int pairs, bool chromaFilter);
void AlphaRowToRGB(const uint8_t* src, uint8_t* dst, int pixels);

// The vector bodies' own rules, one value at a time.
uint8_t R4flLumaByVectorRule(float y);
uint8_t R4flChromaByVectorRule(float c0, float c1);  // c1 = c0 without the filter
uint8_t AlphaLumaByVectorRule(uint8_t alpha);

// 1/255 rounded to single precision.
constexpr float kR4flStep = 1.0f / 255.0f;

inline void StoreBigFloat(uint8_t* at, float value) { store_be32(at, std::bit_cast<uint32_t>(value)); }
inline float LoadBigFloat(const uint8_t* at) { return std::bit_cast<float>(load_be32(at)); }

// Walks the rows of a frame: `row(source, destination)` once per row, the
// addresses advancing by their rounded row bytes.
template <typename RowFunction>
void ForEachRow(const char* src, char* dst, int height, int srcRowBytes, int dstRowBytes, int srcMultiple,
                int dstMultiple, RowFunction row) {
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes, srcMultiple);
    const ptrdiff_t dstStep = RowAdvance(dstRowBytes, dstMultiple);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < height; ++y, s += srcStep, d += dstStep) row(s, d);
}
