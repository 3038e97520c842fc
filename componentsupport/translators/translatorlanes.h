// Double-precision lanes for the matrix translators. Their rule is written
// for one pixel at a time in double precision; these lanes run two (SSE2),
// four (AVX2) or eight (AVX-512, for the bodies that have that level) pixels
// at once through exactly the same IEEE operations in the same order, with
// nothing fused, so every lane gives the bytes the one-pixel rule gives.
// Table entries are fetched by index, one per lane.
//
// Scalar loads beat the gathers here, so every fetch is one load per lane.
//
// A kernel is a template over Sse2Lanes, Avx2Lanes or Avx512Lanes, marked
// TARN_LANES_INLINE, and is instantiated inside a function of the matching
// target:
//
//   template <class L> TARN_LANES_INLINE void Step(...) { ... L::Mul(a, b) ... }
//   void RowSse2(...) { Step<Sse2Lanes>(...); }
//   TARN_TARGET_AVX2 void RowAvx2(...) { Step<Avx2Lanes>(...); }
//
// Integer lanes are __m128i at the first two levels (two or four int32
// values), __m256i at AVX-512. The AVX2 and AVX-512 operations are plain
// inline functions of their target: GCC refuses to force them into the
// baseline-target templates, and inlines them once a template has been
// inlined into a function of that target.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "componentsupport/media/colormatrix.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translatorvector.h"

#define TARN_LANES_INLINE inline __attribute__((always_inline))

// Kernels over AVX2 lanes pass 256-bit values between inlined functions
// that are compiled for the baseline; they never cross a real call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

struct Sse2Lanes {
    static constexpr int kCount = 2;
    using Double = __m128d;
    using Int = __m128i;

    static TARN_LANES_INLINE Double Splat(double v) { return _mm_set1_pd(v); }
    static TARN_LANES_INLINE Double Add(Double a, Double b) { return _mm_add_pd(a, b); }
    static TARN_LANES_INLINE Double Sub(Double a, Double b) { return _mm_sub_pd(a, b); }
    static TARN_LANES_INLINE Double Mul(Double a, Double b) { return _mm_mul_pd(a, b); }
    static TARN_LANES_INLINE Double Div(Double a, Double b) { return _mm_div_pd(a, b); }
    // b where a is NaN.
    static TARN_LANES_INLINE Double Max(Double a, Double b) { return _mm_max_pd(a, b); }
    static TARN_LANES_INLINE Double Min(Double a, Double b) { return _mm_min_pd(a, b); }
    static TARN_LANES_INLINE Double FromInt(Int i) { return _mm_cvtepi32_pd(i); }
    // Only for values already inside the int32 range.
    static TARN_LANES_INLINE Int Truncate(Double v) { return _mm_cvttpd_epi32(v); }
    static TARN_LANES_INLINE Int Ints(int32_t a, int32_t b) { return _mm_setr_epi32(a, b, 0, 0); }
    // base[i] of each lane (i ≥ 0).
    static TARN_LANES_INLINE Double Fetch(const double* base, Int index) {
        const auto i0 = static_cast<uint32_t>(_mm_cvtsi128_si32(index));
        const auto i1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(index, 4)));
        return _mm_loadh_pd(_mm_load_sd(base + i0), base + i1);
    }
    // base[i] and base[i + 1] of each lane (i ≥ 0): one 16-byte load per lane.
    static TARN_LANES_INLINE void FetchPairs(const double* base, Int index, Double& low, Double& high) {
        const __m128d a = _mm_loadu_pd(base + static_cast<uint32_t>(_mm_cvtsi128_si32(index)));
        const __m128d b = _mm_loadu_pd(base + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(index, 4))));
        low = _mm_unpacklo_pd(a, b);
        high = _mm_unpackhi_pd(a, b);
    }
};

struct Avx2Lanes {
    static constexpr int kCount = 4;
    using Double = __m256d;
    using Int = __m128i;

    static TARN_TARGET_AVX2 inline Double Splat(double v) { return _mm256_set1_pd(v); }
    static TARN_TARGET_AVX2 inline Double Add(Double a, Double b) { return _mm256_add_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double Sub(Double a, Double b) { return _mm256_sub_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double Mul(Double a, Double b) { return _mm256_mul_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double Div(Double a, Double b) { return _mm256_div_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double Max(Double a, Double b) { return _mm256_max_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double Min(Double a, Double b) { return _mm256_min_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double FromInt(Int i) { return _mm256_cvtepi32_pd(i); }
    static TARN_TARGET_AVX2 inline Int Truncate(Double v) { return _mm256_cvttpd_epi32(v); }
    static TARN_TARGET_AVX2 inline Int Ints(int32_t a, int32_t b, int32_t c, int32_t d) {
        return _mm_setr_epi32(a, b, c, d);
    }
    static TARN_TARGET_AVX2 inline Double Fetch(const double* base, Int index) {
        const __m128d low = _mm_loadh_pd(_mm_load_sd(base + static_cast<uint32_t>(_mm_cvtsi128_si32(index))),
                                         base + static_cast<uint32_t>(_mm_extract_epi32(index, 1)));
        const __m128d high = _mm_loadh_pd(_mm_load_sd(base + static_cast<uint32_t>(_mm_extract_epi32(index, 2))),
                                          base + static_cast<uint32_t>(_mm_extract_epi32(index, 3)));
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
    }
    template <int kLane>
    static TARN_TARGET_AVX2 inline __m128d PairAt(const double* base, Int index) {
        return _mm_loadu_pd(base + static_cast<uint32_t>(_mm_extract_epi32(index, kLane)));
    }
    static TARN_TARGET_AVX2 inline void FetchPairs(const double* base, Int index, Double& low, Double& high) {
        const __m256d ac =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(PairAt<0>(base, index)), PairAt<2>(base, index), 1);
        const __m256d bd =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(PairAt<1>(base, index)), PairAt<3>(base, index), 1);
        low = _mm256_unpacklo_pd(ac, bd);
        high = _mm256_unpackhi_pd(ac, bd);
    }
};

// Eight lanes at AVX-512, for the bodies that have that level; their
// integer lanes are __m256i.
struct Avx512Lanes {
    static constexpr int kCount = 8;
    using Double = __m512d;
    using Int = __m256i;

    static TARN_TARGET_AVX512 inline Double Splat(double v) { return _mm512_set1_pd(v); }
    static TARN_TARGET_AVX512 inline Double Add(Double a, Double b) { return _mm512_add_pd(a, b); }
    static TARN_TARGET_AVX512 inline Double Sub(Double a, Double b) { return _mm512_sub_pd(a, b); }
    static TARN_TARGET_AVX512 inline Double Mul(Double a, Double b) { return _mm512_mul_pd(a, b); }
    static TARN_TARGET_AVX512 inline Double Max(Double a, Double b) { return _mm512_max_pd(a, b); }
    static TARN_TARGET_AVX512 inline Double Min(Double a, Double b) { return _mm512_min_pd(a, b); }
    static TARN_TARGET_AVX512 inline Double FromInt(Int i) { return _mm512_cvtepi32_pd(i); }
    static TARN_TARGET_AVX512 inline Int Truncate(Double v) { return _mm512_cvttpd_epi32(v); }
};

// A colour matrix with every entry in all lanes.
template <class L>
struct LanesMatrix {
    typename L::Double m[9];

    static TARN_LANES_INLINE LanesMatrix Splat(const ColorMatrix& matrix) {
        LanesMatrix lanes;
        for (int i = 0; i < 9; ++i) lanes.m[i] = L::Splat(matrix[i]);
        return lanes;
    }
    // Row r · (a, b, c), summed left to right as ApplyColorMatrix sums.
    TARN_LANES_INLINE typename L::Double Row(int r, typename L::Double a, typename L::Double b,
                                             typename L::Double c) const {
        return L::Add(L::Add(L::Mul(m[3 * r], a), L::Mul(m[3 * r + 1], b)), L::Mul(m[3 * r + 2], c));
    }
};

// The interpolating look-ups (8- or 10-bit by the table's top).
template <class L>
TARN_LANES_INLINE typename L::Double LanesLookUpInterpolated(const InterpolationTable& table, typename L::Double x) {
    x = L::Min(L::Max(x, L::Splat(-1.0)), L::Splat(table.top));
    const typename L::Int i = L::Truncate(x);
    const typename L::Double f = L::Sub(x, L::FromInt(i));
    // Entry i of the table is element i + 1 of its padded form, so the
    // index is never negative.
    typename L::Double low, high;
    L::FetchPairs(table.padded, _mm_add_epi32(i, _mm_set1_epi32(1)), low, high);
    return L::Add(L::Mul(low, L::Sub(L::Splat(1.0), f)), L::Mul(high, f));
}

// 16-bit samples (0 … 65535 in the int lanes) through a 10-bit table of
// 1025 entries, on the table's own scale: T[v / 64] × (1 − f) +
// T[v / 64 + 1] × f, f = (v mod 64) / 64.
template <class L>
TARN_LANES_INLINE typename L::Double LanesLookUp16(const double* table, typename L::Int v) {
    const typename L::Int i = _mm_srli_epi32(v, 6);
    const typename L::Double f = L::Mul(L::FromInt(_mm_and_si128(v, _mm_set1_epi32(63))), L::Splat(1.0 / 64));
    typename L::Double low, high;
    L::FetchPairs(table, i, low, high);
    return L::Add(L::Mul(low, L::Sub(L::Splat(1.0), f)), L::Mul(high, f));
}

// The same back on the 8-bit scale.
template <class L>
TARN_LANES_INLINE typename L::Double LanesLookUp16Through10(const InterpolationTable& table, typename L::Int v) {
    return L::Mul(LanesLookUp16<L>(table.at(), v), L::Splat(0.25));
}

// kCount 'b64a' pixels' big-endian red, green and blue, one to a 32-bit lane.
template <class L>
TARN_LANES_INLINE void LanesLoadB64A(const uint8_t* s, __m128i& red, __m128i& green, __m128i& blue) {
    const auto swapped = [](const uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    };
    // Per 32-bit lane of a swapped pixel: A | R << 16, then G | B << 16.
    __m128i alphaRed, greenBlue;
    const __m128i first = swapped(s);
    if constexpr (L::kCount == 2) {
        alphaRed = _mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 2, 0));
        greenBlue = _mm_shuffle_epi32(first, _MM_SHUFFLE(2, 0, 3, 1));
    } else {
        const __m128 a = _mm_castsi128_ps(first);
        const __m128 b = _mm_castsi128_ps(swapped(s + 16));
        alphaRed = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        greenBlue = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    red = _mm_srli_epi32(alphaRed, 16);
    green = _mm_and_si128(greenBlue, _mm_set1_epi32(0xFFFF));
    blue = _mm_srli_epi32(greenBlue, 16);
}

template <class L>
TARN_LANES_INLINE typename L::Int LanesClampTruncate(typename L::Double v, double top) {
    return L::Truncate(L::Min(L::Max(v, L::Splat(0.0)), L::Splat(top)));
}

template <class L>
TARN_LANES_INLINE typename L::Int LanesRound8(typename L::Double v) {
    return LanesClampTruncate<L>(L::Add(v, L::Splat(0.5)), 255);
}

template <class L>
TARN_LANES_INLINE typename L::Int LanesRound16(typename L::Double v) {
    return LanesClampTruncate<L>(L::Add(L::Mul(v, L::Splat(64.0)), L::Splat(0.5)), 65535);
}

// The bytes of each 32-bit lane reversed (big-endian words to and from
// little-endian ones).
TARN_LANES_INLINE __m128i LanesSwapWordBytes(__m128i v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
}

// 4:2:2 chroma of pixel pairs from per-pixel lanes of Cb and Cr: each
// pair's first pixel's (Cb, Cr), in pair order, and its second pixel's.
TARN_LANES_INLINE void LanesSplitPairs(__m128d cb, __m128d cr, __m128d& first, __m128d& second) {
    first = _mm_unpacklo_pd(cb, cr);
    second = _mm_unpackhi_pd(cb, cr);
}
TARN_TARGET_AVX2 inline void LanesSplitPairs(__m256d cb, __m256d cr, __m256d& first, __m256d& second) {
    first = _mm256_unpacklo_pd(cb, cr);
    second = _mm256_unpackhi_pd(cb, cr);
}

// The previous pair's second-pixel (Cb, Cr) for each pair of a step;
// `carry` holds the one before the step and takes the step's last.
TARN_LANES_INLINE __m128d LanesPreviousSeconds(__m128d& carry, __m128d second) {
    const __m128d previous = carry;
    carry = second;
    return previous;
}
TARN_TARGET_AVX2 inline __m256d LanesPreviousSeconds(__m128d& carry, __m256d second) {
    const __m256d previous = _mm256_set_m128d(_mm256_castpd256_pd128(second), carry);
    carry = _mm256_extractf128_pd(second, 1);
    return previous;
}

// ARGB at AVX2 can run a matrix rule with one pixel's (Cb, Y', Cr, Y') in
// four lanes. The table holds each 8-bit component's products with its
// matrix column, the very products the rule forms, so summing them in the
// rule's order gives its sums bit for bit; Y' sits in two lanes so a pair's
// two luma values land where the 4:2:2 sample order wants them.
struct ArgbColumnProducts {
    // values[c] is what the rule multiplies the matrix by for the byte c.
    ArgbColumnProducts(const ColorMatrix& matrix, const double* values) {
        auto fill = [&](double (&column)[256][4], int k) {
            for (int c = 0; c < 256; ++c) {
                const double luma = matrix[3 + k] * values[c];
                column[c][0] = matrix[k] * values[c];
                column[c][1] = luma;
                column[c][2] = matrix[6 + k] * values[c];
                column[c][3] = luma;
            }
        };
        fill(blue, 0);
        fill(green, 1);
        fill(red, 2);
    }
    alignas(32) double blue[256][4], green[256][4], red[256][4];
};

// One ARGB pixel's (Cb, Y', Cr, Y') plus `offsets`.
TARN_TARGET_AVX2 inline __m256d SumArgbProducts(const ArgbColumnProducts& products, const uint8_t* s,
                                                __m256d offsets) {
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_load_pd(products.blue[s[3]]), _mm256_load_pd(products.green[s[2]])),
        _mm256_load_pd(products.red[s[1]]));
    return _mm256_add_pd(sum, offsets);
}

// base[i[k]] in lane k.
TARN_LANES_INLINE __m128d LanesFetchAt(const double* base, const uint32_t* i, Sse2Lanes) {
    return _mm_loadh_pd(_mm_load_sd(base + i[0]), base + i[1]);
}
TARN_TARGET_AVX2 inline __m256d LanesFetchAt(const double* base, const uint32_t* i, Avx2Lanes) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(base + i[0]), base + i[1])),
                                _mm_loadh_pd(_mm_load_sd(base + i[2]), base + i[3]), 1);
}

// Bytes R0-3 G0-3 B0-3 A0-3 as pixels A R G B.
TARN_LANES_INLINE __m128i LanesArgbOrder(__m128i bytes, Sse2Lanes) {
    const __m128i alphaRed = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 12), bytes);
    const __m128i greenBlue = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 4), _mm_srli_si128(bytes, 8));
    return _mm_unpacklo_epi16(alphaRed, greenBlue);
}
TARN_TARGET_AVX2 inline __m128i LanesArgbOrder(__m128i bytes, Avx2Lanes) {
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(12, 0, 4, 8, 13, 1, 5, 9, 14, 2, 6, 10, 15, 3, 7, 11));
}

// round8 and round16 clamped only above, for stores whose saturating packs
// then make every value below 0, and NaN's, 0 as the full clamps do (Min
// answers its second operand when either is NaN, so NaN stays NaN and
// truncates to INT32_MIN).
template <class L>
TARN_LANES_INLINE typename L::Int LanesRound8BeforePack(typename L::Double v) {
    return L::Truncate(L::Min(L::Splat(255.0), L::Add(v, L::Splat(0.5))));
}
template <class L>
TARN_LANES_INLINE typename L::Int LanesRound16BeforePack(typename L::Double v) {
    return L::Truncate(L::Min(L::Splat(65535.0), L::Add(L::Mul(v, L::Splat(64.0)), L::Splat(0.5))));
}

#pragma GCC diagnostic pop
