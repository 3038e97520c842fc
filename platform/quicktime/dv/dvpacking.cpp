/*
 * Converts between '2vuy' rows, where each pixel pair is four bytes Cb Y' Cr Y', and separate Y',
 * Cb and Cr planes, one line at a time. PackedToPlanes picks a row splitter by the planes'
 * sampling, and PlanesToPacked picks a PackRow variant. Each row function handles 16 pixels per
 * SSE2 step and finishes the row in plain code that writes the same bytes. For 4:2:0, luma is
 * split on every line, but chroma is built from two lines two apart, so it is written only on the
 * first two lines of each group of four.
 */
#include "quicktime/dv/dvpacking.h"

#include <emmintrin.h>

namespace quicktime::dv {

namespace {

// Rows run 16 pixels at a time in SSE2 (every x86-64 processor has it); the
// rest of a row, if any, one pair or one quad at a time, with the same
// rounding: averages are (a + b + 1) / 2 either way.

inline uint8_t Average(unsigned a, unsigned b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

// Keeps the low byte of each 16-bit lane, which in a little-endian load of '2vuy' is the chroma
// byte; a shift right by 8 gives the luma byte instead.
const __m128i kLowBytes = _mm_set1_epi16(0x00FF);

// 16 pixels of '2vuy' as 16 luma bytes and 16 bytes of Cb Cr pairs.
inline void Split16(const uint8_t* s, __m128i* y, __m128i* uv) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    *y = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    *uv = _mm_packus_epi16(_mm_and_si128(a, kLowBytes), _mm_and_si128(b, kLowBytes));
}

// Cb Cr pairs to 8 Cb and 8 Cr (low halves).
inline void SplitChroma(__m128i uv, __m128i* cb, __m128i* cr) {
    *cb = _mm_packus_epi16(_mm_and_si128(uv, kLowBytes), _mm_setzero_si128());
    *cr = _mm_packus_epi16(_mm_srli_epi16(uv, 8), _mm_setzero_si128());
}

// 8 chroma bytes to 4, each the rounded average of a neighbouring two.
inline __m128i AveragePairs(__m128i c) {
    // Even and odd bytes are the Cb (or Cr) of neighbouring pairs; they are widened to 16 bits and
    // averaged with rounding, e.g. 10 and 13 give 12. Only the low four result bytes come from
    // data, because the input's upper half is zero.
    return _mm_packus_epi16(_mm_avg_epu16(_mm_and_si128(c, kLowBytes), _mm_srli_epi16(c, 8)), _mm_setzero_si128());
}

inline void Store8(uint8_t* d, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v); }
inline void Store4(uint8_t* d, __m128i v) {
    // Writes exactly the four 4:1:1 chroma bytes of 16 pixels, through memcpy so the destination
    // needs no alignment.
    const int word = _mm_cvtsi128_si32(v);
    __builtin_memcpy(d, &word, 4);
}

void Row422(const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr, int width) {
    int x = 0;
    // Example with width 20: one SIMD step covers pixels 0 to 15 and chroma 0 to 7, then the pair
    // loop takes x = 16 and 18 for chroma 8 and 9.
    for (; x + 16 <= width; x += 16) {
        __m128i luma, uv, u, v;
        Split16(s + 2 * x, &luma, &uv);
        SplitChroma(uv, &u, &v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), luma);
        Store8(cb + x / 2, u);
        Store8(cr + x / 2, v);
    }
    for (; x + 2 <= width; x += 2) {
        cb[x / 2] = s[2 * x];
        y[x] = s[2 * x + 1];
        cr[x / 2] = s[2 * x + 2];
        y[x + 1] = s[2 * x + 3];
    }
}

void Row411(const uint8_t* s, uint8_t* y, uint8_t* cb, uint8_t* cr, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i luma, uv, u, v;
        Split16(s + 2 * x, &luma, &uv);
        SplitChroma(uv, &u, &v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), luma);
        Store4(cb + x / 4, AveragePairs(u));
        Store4(cr + x / 4, AveragePairs(v));
    }
    // Each group of four pixels gives one Cb, the average of p[0] and p[4], and one Cr, the
    // average of p[2] and p[6].
    for (; x + 4 <= width; x += 4) {
        const uint8_t* p = s + 2 * x;
        cb[x / 4] = Average(p[0], p[4]);
        cr[x / 4] = Average(p[2], p[6]);
        y[x] = p[1];
        y[x + 1] = p[3];
        y[x + 2] = p[5];
        y[x + 3] = p[7];
    }
}

void LumaOnly(const uint8_t* s, uint8_t* y, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i luma, uv;
        Split16(s + 2 * x, &luma, &uv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), luma);
    }
    // Luma is the odd byte of each pixel, so this tail can finish any number of pixels, even one.
    for (; x < width; ++x) y[x] = s[2 * x + 1];
}

void Chroma420(const uint8_t* a, const uint8_t* b, uint8_t* cb, uint8_t* cr, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i la, uva, lb, uvb, u, v;
        Split16(a + 2 * x, &la, &uva);
        Split16(b + 2 * x, &lb, &uvb);
        // The two lines' chroma bytes are averaged byte by byte, with the same rounding, before Cb
        // and Cr are separated.
        SplitChroma(_mm_avg_epu8(uva, uvb), &u, &v);
        Store8(cb + x / 2, u);
        Store8(cr + x / 2, v);
    }
    for (; x + 2 <= width; x += 2) {
        cb[x / 2] = Average(a[2 * x], b[2 * x]);
        cr[x / 2] = Average(a[2 * x + 2], b[2 * x + 2]);
    }
}

// One row of '2vuy' from planes whose chroma has one sample per pair
// (4:2:2, 4:2:0) or per two pairs (4:1:1).
template <bool kChromaPerTwoPairs>
void PackRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* d, int width) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i u, v;
        if constexpr (kChromaPerTwoPairs) {
            // For 4:1:1, 16 pixels use only 4 Cb and 4 Cr, and each value is doubled so both pairs
            // it covers carry it.
            u = _mm_cvtsi32_si128(__builtin_bit_cast(int, *reinterpret_cast<const uint8_t(*)[4]>(cb + x / 4)));
            v = _mm_cvtsi32_si128(__builtin_bit_cast(int, *reinterpret_cast<const uint8_t(*)[4]>(cr + x / 4)));
            u = _mm_unpacklo_epi8(u, u);
            v = _mm_unpacklo_epi8(v, v);
        } else {
            u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
            v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
        }
        const __m128i uv = _mm_unpacklo_epi8(u, v);
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // Interleaving Cb Cr with luma byte by byte gives Cb Y' Cr Y' order: the low halves make
        // pixels 0 to 7 and the high halves pixels 8 to 15.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), _mm_unpacklo_epi8(uv, luma));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x + 16), _mm_unpackhi_epi8(uv, luma));
    }
    for (; x + 2 <= width; x += 2) {
        // For 4:1:1, the pairs at x = 4k and 4k + 2 both read chroma sample k.
        const int c = kChromaPerTwoPairs ? x / 4 : x / 2;
        d[2 * x] = cb[c];
        d[2 * x + 1] = y[x];
        d[2 * x + 2] = cr[c];
        d[2 * x + 3] = y[x + 1];
    }
}

}  // namespace

void PackedToPlanes(const uint8_t* src, ptrdiff_t srcRowBytes, const Planes& dst) {
    for (int line = 0; line < dst.height; ++line) {
        const uint8_t* s = src + line * srcRowBytes;
        uint8_t* y = dst.y + line * dst.yStride;
        switch (dst.sampling) {
        case Sampling::k422:
            Row422(s, y, dst.cb + line * dst.cStride, dst.cr + line * dst.cStride, dst.width);
            break;
        case Sampling::k411:
            Row411(s, y, dst.cb + line * dst.cStride, dst.cr + line * dst.cStride, dst.width);
            break;
        case Sampling::k420:
            LumaOnly(s, y, dst.width);
            if (line % 4 < 2) {
                const int chromaLine = line / 4 * 2 + line % 4;
                Chroma420(s, s + 2 * srcRowBytes, dst.cb + chromaLine * dst.cStride,
                          dst.cr + chromaLine * dst.cStride, dst.width);
            }
            break;
        }
    }
}

void PlanesToPacked(const Planes& src, uint8_t* dst, ptrdiff_t dstRowBytes) {
    for (int line = 0; line < src.height; ++line) {
        const int chromaLine = src.sampling == Sampling::k420 ? line / 4 * 2 + line % 2 : line;
        const uint8_t* y = src.y + line * src.yStride;
        const uint8_t* cb = src.cb + chromaLine * src.cStride;
        const uint8_t* cr = src.cr + chromaLine * src.cStride;
        uint8_t* d = dst + line * dstRowBytes;
        if (src.sampling == Sampling::k411) {
            PackRow<true>(y, cb, cr, d, src.width);
        } else {
            PackRow<false>(y, cb, cr, d, src.width);
        }
    }
}

}  // namespace quicktime::dv
