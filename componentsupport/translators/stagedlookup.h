// The interpolating look-up of translatorlookup.h in two passes over a
// run of pixels: a first pass clamps each x to −1 … top and stores the
// entry index i and the fraction f = x − i in memory, a second reads the
// indices back with scalar loads (which beat extracting them from the
// lanes), fetches entries i and i + 1 and interpolates. Splitting the long
// chain of one look-up into two short loops lets the processor overlap far
// more of them.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "componentsupport/translators/translatorlanes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

// x truncated toward zero, as a double. The AVX2 form rounds in place and
// gives −0 where the conversions give +0 (for −1 < x ≤ −0), so a fraction
// of −0 for +0 or +0 for −0: the look-up's value then differs at most in
// the sign of a zero, which every rounding after it turns into the same
// code.
TARN_LANES_INLINE __m128d LanesTruncatedToDouble(__m128d x, Sse2Lanes) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)); }
TARN_TARGET_AVX2 inline __m256d LanesTruncatedToDouble(__m256d x, Avx2Lanes) {
    return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}
TARN_TARGET_AVX512 inline __m512d LanesTruncatedToDouble(__m512d x, Avx512Lanes) {
    return _mm512_roundscale_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

TARN_LANES_INLINE void StoreStagedFractions(double* at, __m128d v) { _mm_store_pd(at, v); }
TARN_TARGET_AVX2 inline void StoreStagedFractions(double* at, __m256d v) { _mm256_store_pd(at, v); }
TARN_TARGET_AVX512 inline void StoreStagedFractions(double* at, __m512d v) { _mm512_store_pd(at, v); }
TARN_LANES_INLINE __m128d LoadStagedFractions(const double* at, Sse2Lanes) { return _mm_load_pd(at); }
TARN_TARGET_AVX2 inline __m256d LoadStagedFractions(const double* at, Avx2Lanes) { return _mm256_load_pd(at); }
TARN_TARGET_AVX512 inline __m512d LoadStagedFractions(const double* at, Avx512Lanes) { return _mm512_load_pd(at); }

TARN_TARGET_AVX512 inline void StoreEightStagedIndices(int32_t* at, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), v);
}

template <class L>
TARN_LANES_INLINE void StoreStagedIndices(int32_t* at, typename L::Int v) {
    if constexpr (L::kCount == 8) {
        StoreEightStagedIndices(at, v);
    } else if constexpr (L::kCount == 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
    }
}

// First pass for kCount lanes: index (16-byte aligned) and fraction
// (aligned to the lanes' width) of x.
template <class L>
TARN_LANES_INLINE void StageLookUp(typename L::Double x, double top, int32_t* index, double* fraction) {
    x = L::Min(L::Max(x, L::Splat(-1.0)), L::Splat(top));
    StoreStagedIndices<L>(index, L::Truncate(x));
    StoreStagedFractions(fraction, L::Sub(x, LanesTruncatedToDouble(x, L{})));
}

// The same with each index in 64 bits (aligned to the lanes' width): the
// truncated x + 1.5 × 2^52, whose low 32 bits are the index. One addition
// in the double lanes is far cheaper than packing them to 32-bit integers.
template <class L>
TARN_LANES_INLINE void StageLookUp(typename L::Double x, double top, int64_t* index, double* fraction) {
    x = L::Min(L::Max(x, L::Splat(-1.0)), L::Splat(top));
    const typename L::Double truncated = LanesTruncatedToDouble(x, L{});
    StoreStagedFractions(reinterpret_cast<double*>(index), L::Add(truncated, L::Splat(0x1.8p52)));
    StoreStagedFractions(fraction, L::Sub(x, truncated));
}

// Entries index[k] and index[k] + 1 of each lane k, from entry 0 of the
// padded table (so index −1 reads its copy of T[0]).
template <class Index>
TARN_LANES_INLINE const double* StagedEntry(const double* entry0, Index index) {
    return entry0 + static_cast<int32_t>(index);
}
template <class Index>
TARN_LANES_INLINE void FetchStagedPairs(const double* entry0, const Index* index, __m128d& low, __m128d& high,
                                        Sse2Lanes) {
    const __m128d a = _mm_loadu_pd(StagedEntry(entry0, index[0])), b = _mm_loadu_pd(StagedEntry(entry0, index[1]));
    low = _mm_unpacklo_pd(a, b);
    high = _mm_unpackhi_pd(a, b);
}
template <class Index>
TARN_TARGET_AVX2 inline void FetchStagedPairs(const double* entry0, const Index* index, __m256d& low,
                                              __m256d& high, Avx2Lanes) {
    const __m256d ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(StagedEntry(entry0, index[0]))),
                                            _mm_loadu_pd(StagedEntry(entry0, index[2])), 1);
    const __m256d bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(StagedEntry(entry0, index[1]))),
                                            _mm_loadu_pd(StagedEntry(entry0, index[3])), 1);
    low = _mm256_unpacklo_pd(ac, bd);
    high = _mm256_unpackhi_pd(ac, bd);
}

// The pairs at entries index[first], index[first + 2], index[first + 4]
// and index[first + 6], one to a 128-bit lane.
template <class Index>
TARN_TARGET_AVX512 inline __m512d StagedPairsOfAlternateLanes(const double* entry0, const Index* index, int first) {
    const __m256d low = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(StagedEntry(entry0, index[first]))),
                                             _mm_loadu_pd(StagedEntry(entry0, index[first + 2])), 1);
    const __m256d high =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(StagedEntry(entry0, index[first + 4]))),
                             _mm_loadu_pd(StagedEntry(entry0, index[first + 6])), 1);
    return _mm512_insertf64x4(_mm512_castpd256_pd512(low), high, 1);
}
template <class Index>
TARN_TARGET_AVX512 inline void FetchStagedPairs(const double* entry0, const Index* index, __m512d& low,
                                                __m512d& high, Avx512Lanes) {
    const __m512d even = StagedPairsOfAlternateLanes(entry0, index, 0),
                  odd = StagedPairsOfAlternateLanes(entry0, index, 1);
    low = _mm512_unpacklo_pd(even, odd);
    high = _mm512_unpackhi_pd(even, odd);
}

// Second pass: entry i × (1 − f) + entry i + 1 × f for kCount lanes.
template <class L, class Index>
TARN_LANES_INLINE typename L::Double FinishLookUp(const InterpolationTable& table, const Index* index,
                                                  const double* fraction) {
    typename L::Double low, high;
    FetchStagedPairs(table.at(), index, low, high, L{});
    const typename L::Double f = LoadStagedFractions(fraction, L{});
    return L::Add(L::Mul(low, L::Sub(L::Splat(1.0), f)), L::Mul(high, f));
}

#pragma GCC diagnostic pop
