// Sixteen bytes at a time in SSE2: both rows widened to 16 bits, weighted,
// summed with half a step and narrowed; the sums stay under 2^15.
#include "quicktime/pictures/rowstretch.h"

#include <emmintrin.h>

#include <cstring>

namespace quicktime::pictures {

namespace {

constexpr int kWeightBits = 7;
constexpr int kWhole = 1 << kWeightBits;

void MixRows(const uint8_t* upper, const uint8_t* lower, int lowerWeight, int bytes, uint8_t* out) {
    const __m128i wu = _mm_set1_epi16(static_cast<int16_t>(kWhole - lowerWeight));
    const __m128i wl = _mm_set1_epi16(static_cast<int16_t>(lowerWeight));
    const __m128i half = _mm_set1_epi16(kWhole / 2);
    const __m128i zero = _mm_setzero_si128();
    const auto mix = [&](__m128i u, __m128i l) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(u, wu), _mm_mullo_epi16(l, wl)), half),
                              kWeightBits);
    };
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
        const __m128i lo = mix(_mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(l, zero));
        const __m128i hi = mix(_mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(l, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>((upper[i] * (kWhole - lowerWeight) + lower[i] * lowerWeight + kWhole / 2) >>
                                      kWeightBits);
    }
}

}  // namespace

void StretchRowsDown(const uint8_t* from, int fromRowBytes, int fromHeight, const DecompressDestination& to) {
    const int bytes = to.width * 4;
    const int64_t rows = to.height;
    for (int64_t y = 0; y < rows; ++y) {
        // The row's centre on the source in 128ths of a row from the first
        // row's centre, (y + 1/2) × from / to − 1/2, rounded; whatever lies
        // above the first centre is held at it.
        const int64_t at = (((2 * y + 1) * fromHeight - rows) * kWhole + rows) / (2 * rows);
        int64_t upper = at >> kWeightBits;
        int weight = static_cast<int>(at & (kWhole - 1));
        if (upper < 0) upper = 0, weight = 0;
        if (upper >= fromHeight - 1) upper = fromHeight - 1, weight = 0;
        const uint8_t* u = from + upper * fromRowBytes;
        uint8_t* out = to.base + y * to.rowBytes;
        if (weight == 0) {
            std::memcpy(out, u, static_cast<size_t>(bytes));
        } else {
            MixRows(u, u + fromRowBytes, weight, bytes, out);
        }
    }
}

}  // namespace quicktime::pictures
