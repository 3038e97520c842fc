// Rounded 16-bit red, green and blue in int lanes (0 … 65535 each) stored
// as 'b64a' pixels (65535, R, G, B), big-endian: four pixels of the AVX2
// lanes, two of the SSE2 ones.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "componentsupport/translators/translatorvector.h"

TARN_TARGET_AVX2 inline void StoreFourB64APixels(uint8_t* d, __m128i red, __m128i green, __m128i blue) {
    const __m128i alphaBlue = _mm_packus_epi32(_mm_set1_epi32(0xFFFF), blue);  // A A A A B0 B1 B2 B3
    const __m128i redGreen = _mm_packus_epi32(red, green);                    // R0 R1 R2 R3 G0 G1 G2 G3
    const __m128i alphaRed = _mm_unpacklo_epi16(alphaBlue, redGreen);
    const __m128i greenBlue = _mm_unpackhi_epi16(redGreen, alphaBlue);
    const __m128i swap = _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(_mm_unpacklo_epi32(alphaRed, greenBlue), swap));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16),
                     _mm_shuffle_epi8(_mm_unpackhi_epi32(alphaRed, greenBlue), swap));
}

// The low two lanes of each.
inline void StoreTwoB64APixels(uint8_t* d, __m128i red, __m128i green, __m128i blue) {
    // Each value's two bytes swapped inside its 32-bit lane.
    auto swapped = [](__m128i v) {
        return _mm_or_si128(_mm_srli_epi32(v, 8), _mm_and_si128(_mm_slli_epi32(v, 8), _mm_set1_epi32(0xFF00)));
    };
    const __m128i first = _mm_or_si128(_mm_set1_epi32(0xFFFF), _mm_slli_epi32(swapped(red), 16));
    const __m128i second = _mm_or_si128(swapped(green), _mm_slli_epi32(swapped(blue), 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi32(first, second));
}
