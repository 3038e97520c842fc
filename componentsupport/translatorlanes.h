// Double-precision lanes for the matrix translators. Their rule is written
// for one pixel at a time in double precision; these lanes run two (SSE2)
// or four (AVX2) pixels at once through exactly the same IEEE operations in
// the same order, with nothing fused, so every lane gives the bytes the
// one-pixel rule gives. Table entries are fetched by index, one per lane.
//
// A kernel is a template over Sse2Lanes or Avx2Lanes, marked
// TARN_LANES_INLINE, and is instantiated inside a function of the matching
// target:
//
//   template <class L> TARN_LANES_INLINE void Step(...) { ... L::Mul(a, b) ... }
//   void RowSse2(...) { Step<Sse2Lanes>(...); }
//   TARN_TARGET_AVX2 void RowAvx2(...) { Step<Avx2Lanes>(...); }
//
// Integer lanes are __m128i at both levels (two or four int32 values).
// The AVX2 operations are plain inline functions of the AVX2 target: GCC
// refuses to force them into the baseline-target templates, and inlines them
// once a template has been inlined into an AVX2 function.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "componentsupport/translatorlookup.h"
#include "componentsupport/translatorvector.h"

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
    // b where a is NaN.
    static TARN_LANES_INLINE Double Max(Double a, Double b) { return _mm_max_pd(a, b); }
    static TARN_LANES_INLINE Double Min(Double a, Double b) { return _mm_min_pd(a, b); }
    static TARN_LANES_INLINE Double FromInt(Int i) { return _mm_cvtepi32_pd(i); }
    // Only for values already inside the int32 range.
    static TARN_LANES_INLINE Int Truncate(Double v) { return _mm_cvttpd_epi32(v); }
    static TARN_LANES_INLINE Int Ints(int32_t a, int32_t b) { return _mm_setr_epi32(a, b, 0, 0); }
    static TARN_LANES_INLINE Double Fetch(const double* base, Int index) {
        const int i0 = _mm_cvtsi128_si32(index);
        const int i1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
        return _mm_loadh_pd(_mm_load_sd(base + i0), base + i1);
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
    static TARN_TARGET_AVX2 inline Double Max(Double a, Double b) { return _mm256_max_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double Min(Double a, Double b) { return _mm256_min_pd(a, b); }
    static TARN_TARGET_AVX2 inline Double FromInt(Int i) { return _mm256_cvtepi32_pd(i); }
    static TARN_TARGET_AVX2 inline Int Truncate(Double v) { return _mm256_cvttpd_epi32(v); }
    static TARN_TARGET_AVX2 inline Int Ints(int32_t a, int32_t b, int32_t c, int32_t d) {
        return _mm_setr_epi32(a, b, c, d);
    }
    static TARN_TARGET_AVX2 inline Double Fetch(const double* base, Int index) {
        // The masked form with every lane on: the plain one reads an
        // uninitialised source operand inside the compiler's header.
        const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, index, all, 8);
    }
};

// The interpolating look-ups (8- or 10-bit by the table's top).
template <class L>
TARN_LANES_INLINE typename L::Double LanesLookUpInterpolated(const InterpolationTable& table,
                                                             typename L::Double x) {
    x = L::Min(L::Max(x, L::Splat(-1.0)), L::Splat(table.top));
    const typename L::Int i = L::Truncate(x);
    const typename L::Double f = L::Sub(x, L::FromInt(i));
    const typename L::Double low = L::Fetch(table.at(), i);
    const typename L::Double high = L::Fetch(table.at() + 1, i);
    return L::Add(L::Mul(low, L::Sub(L::Splat(1.0), f)), L::Mul(high, f));
}

// 16-bit samples (0 … 65535 in the int lanes) through a 10-bit table.
template <class L>
TARN_LANES_INLINE typename L::Double LanesLookUp16Through10(const InterpolationTable& table,
                                                            typename L::Int v) {
    const typename L::Int i = _mm_srli_epi32(v, 6);
    const typename L::Double f = L::Mul(L::FromInt(_mm_and_si128(v, _mm_set1_epi32(63))), L::Splat(1.0 / 64));
    const typename L::Double low = L::Fetch(table.at(), i);
    const typename L::Double high = L::Fetch(table.at() + 1, i);
    return L::Mul(L::Add(L::Mul(low, L::Sub(L::Splat(1.0), f)), L::Mul(high, f)), L::Splat(0.25));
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

#pragma GCC diagnostic pop
