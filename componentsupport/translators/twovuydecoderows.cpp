#include "componentsupport/translators/twovuydecoderows.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "componentsupport/translators/b64apixelstores.h"
#include "componentsupport/translators/decodeframebodies.h"
#include "componentsupport/translators/stagedlookup.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorvector.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

namespace {

// Pairs a chunk takes: whole steps at every level.
constexpr int kChunkPairs = 32;
constexpr int kChunkPixels = 2 * kChunkPairs;

// One step's samples: chroma as sums (2 × (C − 128) for a pair's first
// pixel, C + next C − 256 for a filtered second one, so half of it is the
// rule's 0.5 × c + 0.5 × next c exactly) and Y − 16.
template <class L>
struct PairSamples {
    typename L::Int cbSum, luma, crSum;
};

TARN_LANES_INLINE PairSamples<Sse2Lanes> OnePair(const uint8_t* s, bool mixNext) {
    const int cb = s[0], cr = s[2];
    const int nextCb = mixNext ? s[4] : cb, nextCr = mixNext ? s[6] : cr;
    return {Sse2Lanes::Ints(2 * cb - 256, cb + nextCb - 256), Sse2Lanes::Ints(s[1] - 16, s[3] - 16),
            Sse2Lanes::Ints(2 * cr - 256, cr + nextCr - 256)};
}

// Bytes i0 … i3 of v, one to a 32-bit lane.
TARN_TARGET_AVX2 inline __m128i PickBytes(__m128i v, char i0, char i1, char i2, char i3) {
    constexpr char z = -1;
    return _mm_shuffle_epi8(v, _mm_setr_epi8(i0, z, z, z, i1, z, z, z, i2, z, z, z, i3, z, z, z));
}

// Pairs j and j + 1 of a row of `pairs`: shuffled out of one 16-byte load
// while it stays inside the row, else pair by pair.
TARN_TARGET_AVX2 inline PairSamples<Avx2Lanes> TwoPairs(const uint8_t* s, int j, int pairs, bool chromaFilter) {
    const uint8_t* p = s + 4 * j;
    if (j + 4 > pairs) {
        const PairSamples<Sse2Lanes> a = OnePair(p, chromaFilter), b = OnePair(p + 4, chromaFilter && j + 2 < pairs);
        return {_mm_unpacklo_epi64(a.cbSum, b.cbSum), _mm_unpacklo_epi64(a.luma, b.luma),
                _mm_unpacklo_epi64(a.crSum, b.crSum)};
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i bias = _mm_set1_epi32(256);
    const __m128i cbOwn = PickBytes(v, 0, 0, 4, 4), crOwn = PickBytes(v, 2, 2, 6, 6);
    const __m128i cbNext = chromaFilter ? PickBytes(v, 0, 4, 4, 8) : cbOwn;
    const __m128i crNext = chromaFilter ? PickBytes(v, 2, 6, 6, 10) : crOwn;
    return {_mm_sub_epi32(_mm_add_epi32(cbOwn, cbNext), bias),
            _mm_sub_epi32(PickBytes(v, 1, 3, 5, 7), _mm_set1_epi32(16)),
            _mm_sub_epi32(_mm_add_epi32(crOwn, crNext), bias)};
}

// A chunk's look-up positions (stagedlookup.h) for red, green and blue.
struct Positions {
    alignas(32) int32_t index[3][kChunkPixels];
    alignas(32) double fraction[3][kChunkPixels];
};

// The decoding matrix's rows for red, green and blue.
constexpr int kMatrixRow[3] = {6, 3, 0};

// The matrix and the look-up's first pass for the step at pixel i of the
// chunk; 'b64a' looks each result up times 4.
template <class L, bool kB64A>
TARN_LANES_INLINE void Locate(const PairSamples<L>& in, const typename L::Double* m, double top, Positions& out,
                              int i) {
    const typename L::Double half = L::Splat(0.5);
    const typename L::Double cb = L::Mul(L::FromInt(in.cbSum), half);
    const typename L::Double y = L::FromInt(in.luma);
    const typename L::Double cr = L::Mul(L::FromInt(in.crSum), half);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const typename L::Double* row = m + kMatrixRow[c];
        typename L::Double x = L::Add(L::Add(L::Mul(row[0], cb), L::Mul(row[1], y)), L::Mul(row[2], cr));
        if constexpr (kB64A) x = L::Mul(x, L::Splat(4.0));
        StageLookUp<L>(x, top, out.index[c] + i, out.fraction[c] + i);
    }
}

template <bool kB64A>
constexpr int kPixelBytes = kB64A ? 8 : 4;

// The kCount pixels from values rounded before a pack; values below 0
// saturate to 0.
template <class L, bool kB64A>
TARN_LANES_INLINE void StorePixels(uint8_t* d, __m128i red, __m128i green, __m128i blue) {
    if constexpr (kB64A && L::kCount == 4) {
        StoreFourB64APixels(d, red, green, blue);
    } else if constexpr (kB64A) {
        // The two-lane store takes 0 … 65535.
        const __m128i zero = _mm_setzero_si128();
        auto positive = [&](__m128i v) { return _mm_andnot_si128(_mm_cmplt_epi32(v, zero), v); };
        StoreTwoB64APixels(d, positive(red), positive(green), positive(blue));
    } else {
        const __m128i redGreen = _mm_packs_epi32(red, green);
        const __m128i blueAlpha = _mm_packs_epi32(blue, _mm_set1_epi32(255));
        const __m128i argb = LanesArgbOrder(_mm_packus_epi16(redGreen, blueAlpha), L{});
        if constexpr (L::kCount == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), argb);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), argb);
        }
    }
}

// Component c of the step at pixel i, looked up and rounded before a pack.
template <class L, bool kB64A>
TARN_LANES_INLINE __m128i Component(const Positions& p, int c, int i, const InterpolationTable& table) {
    const typename L::Double v = FinishLookUp<L>(table, p.index[c] + i, p.fraction[c] + i);
    if constexpr (kB64A) {
        return LanesRound16BeforePack<L>(v);
    } else {
        return LanesRound8BeforePack<L>(v);
    }
}

// The second pass for the step at pixel i of the chunk.
template <class L, bool kB64A>
TARN_LANES_INLINE void Finish(const Positions& p, int i, const InterpolationTable& table, uint8_t* d) {
    const __m128i red = Component<L, kB64A>(p, 0, i, table), green = Component<L, kB64A>(p, 1, i, table),
                  blue = Component<L, kB64A>(p, 2, i, table);
    StorePixels<L, kB64A>(d + i * kPixelBytes<kB64A>, red, green, blue);
}

// ARGB when the look-up may be left out (RoundsWithoutLookUp): the matrix
// and the rounding of one step in registers, with no staging.
template <class L>
TARN_LANES_INLINE void DecodeUnlookedStep(const PairSamples<L>& in, const typename L::Double* m, uint8_t* d) {
    const typename L::Double half = L::Splat(0.5);
    const typename L::Double cb = L::Mul(L::FromInt(in.cbSum), half);
    const typename L::Double y = L::FromInt(in.luma);
    const typename L::Double cr = L::Mul(L::FromInt(in.crSum), half);
    __m128i rgb[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const typename L::Double* row = m + kMatrixRow[c];
        rgb[c] = LanesRound8BeforePack<L>(L::Add(L::Add(L::Mul(row[0], cb), L::Mul(row[1], y)), L::Mul(row[2], cr)));
    }
    StorePixels<L, false>(d, rgb[0], rgb[1], rgb[2]);
}

// ARGB without the look-up at SSE2, eight pixels (four pairs, one load) a
// step in single precision, four lanes at a time: each component's
// t = x + 0.5 as a value of the raw bytes,
// t = a × Y + b × (Cb + next Cb) + c × (Cr + next Cr) + k, with a, b, c, k
// the rule's matrix entries (halved for the sums, offsets folded into k)
// rounded to single. Every term of t meets at most five roundings of 2^-24
// (the coefficient's, the product's and three sums'), so t lies within
// 5.0001 × 2^-24 × Σ|term| of the exact value, and the rule's double value
// within 1e-12 of it: within the bound e below. The lanes form u = t + e
// (e folded into k) and take u's truncation i where u − i ≥ 2e: the rule's
// value then lies in [i, i + 1) and truncates to i too. A step with some
// u − i < 2e (t within e of an integer) is decoded by the double rule
// instead (a few steps in a thousand). Values below 0.5 are raised to
// it, so they truncate to 0 as the rule's do and are never near an edge.
//
// Red's Cb entry and blue's Cr entry are 0 in the matrices this path takes
// (MatricesRoundingWithoutLookUp), so red and blue leave those terms out.
struct SingleRows {
    // Red, green, blue.
    __m128 luma[3], cb[3], cr[3], constant[3];
    __m128 nearInteger;  // 2e and more

    explicit SingleRows(const ColorMatrix& m) {
        double bound = 0, k[3];
        for (int c = 0; c < 3; ++c) {
            const double* row = &m[kMatrixRow[c]];
            k[c] = 0.5 - 16 * row[1] - 128 * row[0] - 128 * row[2];
            luma[c] = _mm_set1_ps(static_cast<float>(row[1]));
            cb[c] = _mm_set1_ps(static_cast<float>(0.5 * row[0]));
            cr[c] = _mm_set1_ps(static_cast<float>(0.5 * row[2]));
            const double terms = 255 * std::abs(row[1]) + 255 * std::abs(row[0]) + 255 * std::abs(row[2]) + std::abs(k[c]);
            bound = std::max(bound, 6 * 0x1p-24 * (terms + 1));
        }
        for (int c = 0; c < 3; ++c) constant[c] = _mm_set1_ps(static_cast<float>(k[c] + bound));
        nearInteger = _mm_set1_ps(static_cast<float>(2.5 * bound));
    }
};

bool SingleRowsApply(const ColorMatrix& m) { return m[6] == 0 && m[2] == 0; }

// u = t + e truncated, and the running minimum of u's fraction.
TARN_LANES_INLINE __m128i TruncateSingles(__m128 u, __m128& nearest) {
    u = _mm_max_ps(u, _mm_set1_ps(0.5f));
    const __m128i i = _mm_cvttps_epi32(u);
    nearest = _mm_min_ps(nearest, _mm_sub_ps(u, _mm_cvtepi32_ps(i)));
    return i;
}

// Four pixels' ARGB from their samples (Y − 16 and the chroma sums),
// packed; the running minimum of their u's fractions goes to `nearest`.
TARN_LANES_INLINE __m128i FourSingles(__m128 luma, __m128i cbSum, __m128i crSum, const SingleRows& k, __m128& nearest) {
    const __m128 cb = _mm_cvtepi32_ps(cbSum), cr = _mm_cvtepi32_ps(crSum);
    const __m128i red = TruncateSingles(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.luma[0], luma), _mm_mul_ps(k.cr[0], cr)), k.constant[0]), nearest);
    const __m128i green = TruncateSingles(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.luma[1], luma), _mm_mul_ps(k.cb[1], cb)), _mm_mul_ps(k.cr[1], cr)),
                   k.constant[1]),
        nearest);
    const __m128i blue = TruncateSingles(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.luma[2], luma), _mm_mul_ps(k.cb[2], cb)), k.constant[2]), nearest);
    const __m128i redGreen = _mm_packs_epi32(red, green);
    const __m128i blueAlpha = _mm_packs_epi32(blue, _mm_set1_epi32(255));
    return LanesArgbOrder(_mm_packus_epi16(redGreen, blueAlpha), Sse2Lanes{});
}

// Each pixel's chroma sum from four pairs' samples c0 … c3 and the next
// pair's c4 (a filtered odd pixel mixes with its right neighbour's): lanes
// 2c0, c0 + c1, 2c1, c1 + c2 and 2c2, c2 + c3, 2c3, c3 + c4 (unfiltered, the
// second of each pair is its own twice).
template <bool kFilter>
TARN_LANES_INLINE void ChromaSums(__m128i c, int c4, __m128i& first, __m128i& second) {
    const __m128i high = _mm_castpd_si128(  // c2 c3 c4 0
        _mm_shuffle_pd(_mm_castsi128_pd(c), _mm_castsi128_pd(_mm_cvtsi32_si128(c4)), 1));
    const __m128i ownFirst = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i ownSecond = _mm_shuffle_epi32(high, _MM_SHUFFLE(1, 1, 0, 0));
    first = _mm_add_epi32(ownFirst, kFilter ? _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 1, 1, 0)) : ownFirst);
    second = _mm_add_epi32(ownSecond, kFilter ? _mm_shuffle_epi32(high, _MM_SHUFFLE(2, 1, 1, 0)) : ownSecond);
}

// Pairs j … j + 3 of a row as eight ARGB pixels at d; `next` points at the
// pair whose chroma the last pixel mixes with under the filter (the next,
// or at the row's end its own). False, with nothing stored, when a t lies
// near an integer.
template <bool kFilter>
TARN_LANES_INLINE bool DecodeEightSingles(const uint8_t* p, const uint8_t* next, const SingleRows& k, uint8_t* d) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128(), low16 = _mm_set1_epi32(0xFFFF);
    const __m128i first = _mm_unpacklo_epi8(v, zero), second = _mm_unpackhi_epi8(v, zero);  // Cb Y Cr Y …
    const __m128 a = _mm_castsi128_ps(_mm_and_si128(first, low16)), b = _mm_castsi128_ps(_mm_and_si128(second, low16));
    const __m128i cbs = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));  // Cb0 … Cb3
    const __m128i crs = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    __m128i cbFirst, cbSecond, crFirst, crSecond;
    ChromaSums<kFilter>(cbs, next[0], cbFirst, cbSecond);
    ChromaSums<kFilter>(crs, next[2], crFirst, crSecond);
    __m128 nearest = _mm_set1_ps(1.0f);
    const __m128i low = FourSingles(_mm_cvtepi32_ps(_mm_srli_epi32(first, 16)), cbFirst, crFirst, k, nearest);
    const __m128i high = FourSingles(_mm_cvtepi32_ps(_mm_srli_epi32(second, 16)), cbSecond, crSecond, k, nearest);
    if (_mm_movemask_ps(_mm_cmplt_ps(nearest, k.nearInteger)) != 0) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), high);
    return true;
}

// The same rows eight lanes wide: eight pixels (four pairs) a step at
// AVX2, each lane with the operations of FourSingles in the same order, so
// the same bound holds.
struct WideSingleRows {
    __m256 luma[3], cb[3], cr[3], constant[3];
    __m256 nearInteger;

    TARN_TARGET_AVX2 static __m256 wide(__m128 v) { return _mm256_set_m128(v, v); }
    TARN_TARGET_AVX2 explicit WideSingleRows(const SingleRows& k) {
        for (int c = 0; c < 3; ++c) {
            luma[c] = wide(k.luma[c]);
            cb[c] = wide(k.cb[c]);
            cr[c] = wide(k.cr[c]);
            constant[c] = wide(k.constant[c]);
        }
        nearInteger = wide(k.nearInteger);
    }
};

TARN_TARGET_AVX2 inline __m256i TruncateWideSingles(__m256 u, __m256& nearest) {
    u = _mm256_max_ps(u, _mm256_set1_ps(0.5f));
    const __m256i i = _mm256_cvttps_epi32(u);
    nearest = _mm256_min_ps(nearest, _mm256_sub_ps(u, _mm256_cvtepi32_ps(i)));
    return i;
}

// Pairs j … j + 3 of a row, at p, as eight ARGB pixels at d; the pair
// after them must lie in the row (its chroma is read whether the filter
// mixes it or not). False, with nothing stored, when a t lies near an
// integer.
template <bool kFilter>
TARN_TARGET_AVX2 inline bool DecodeEightWideSingles(const uint8_t* p, const WideSingleRows& k, uint8_t* d) {
    constexpr char z = -1;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i chroma = _mm_setr_epi8(0, z, 4, z, 8, z, 12, z, 2, z, 6, z, 10, z, 14, z);
    const __m128i own = _mm_shuffle_epi8(v, chroma);  // Cb0 … Cb3, Cr0 … Cr3 as 16 bits
    // Cb1 … Cb4, Cr1 … Cr4: the right neighbours a filtered second pixel mixes with.
    const __m128i next =
        kFilter ? _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), chroma) : own;
    const __m128i twice = _mm_add_epi16(own, own), mixed = _mm_add_epi16(own, next);
    const __m256 cb = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_unpacklo_epi16(twice, mixed)));
    const __m256 cr = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_unpackhi_epi16(twice, mixed)));
    const __m256 luma = _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, z, z, z, z, z, z, z, z))));

    __m256 nearest = _mm256_set1_ps(1.0f);
    const __m256i red = TruncateWideSingles(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.luma[0], luma), _mm256_mul_ps(k.cr[0], cr)), k.constant[0]),
        nearest);
    const __m256i green = TruncateWideSingles(
        _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.luma[1], luma), _mm256_mul_ps(k.cb[1], cb)),
                                    _mm256_mul_ps(k.cr[1], cr)),
                      k.constant[1]),
        nearest);
    const __m256i blue = TruncateWideSingles(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.luma[2], luma), _mm256_mul_ps(k.cb[2], cb)), k.constant[2]),
        nearest);
    if (_mm256_movemask_ps(_mm256_cmp_ps(nearest, k.nearInteger, _CMP_LT_OQ)) != 0) return false;
    // Each 128-bit half packs its four pixels as FourSingles does.
    const __m256i redGreen = _mm256_packs_epi32(red, green);
    const __m256i blueAlpha = _mm256_packs_epi32(blue, _mm256_set1_epi32(255));
    const __m256i bytes = _mm256_packus_epi16(redGreen, blueAlpha);
    const __m128i order = _mm_setr_epi8(12, 0, 4, 8, 13, 1, 5, 9, 14, 2, 6, 10, 15, 3, 7, 11);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_shuffle_epi8(bytes, _mm256_set_m128i(order, order)));
    return true;
}

struct FrameArgs {
    const char* src;
    char* dst;
    int width, height, srcRowBytes, dstRowBytes;
    const ColorMatrix& matrix;
    const InterpolationTable& table;
    bool withoutLookUp;
};

template <class L, bool kB64A, bool kFilter>
TARN_LANES_INLINE void DecodeFrameIn(const FrameArgs& a) {
    const InterpolationTable& table = a.table;
    const double top = table.top;
    typename L::Double wide[9];
    Sse2Lanes::Double narrow[9];
    for (int i = 0; i < 9; ++i) {
        wide[i] = L::Splat(a.matrix[i]);
        narrow[i] = Sse2Lanes::Splat(a.matrix[i]);
    }
    const int pairs = a.width / 2;
    const ptrdiff_t srcStep = RowAdvance(a.srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(a.dstRowBytes, kB64A ? kB64aRowMultiple : kRowMultiple);
    if (!kB64A && a.withoutLookUp) {
        const bool singles = SingleRowsApply(a.matrix);
        const SingleRows single(a.matrix);
        for (int row = 0; row < a.height; ++row) {
            const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
            auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
            int j = 0;
            if constexpr (L::kCount == 4) {
                if (singles) {
                    const WideSingleRows wideSingle(single);
                    // Pair j + 4 lies in the row, so its neighbours' too.
                    for (; j + 5 <= pairs; j += 4) {
                        if (DecodeEightWideSingles<kFilter>(s + 4 * j, wideSingle, d + 8 * j)) continue;
                        for (int n = j; n < j + 4; ++n) {
                            DecodeUnlookedStep<Sse2Lanes>(OnePair(s + 4 * n, kFilter), narrow, d + 8 * n);
                        }
                    }
                } else {
                    for (; j + 2 <= pairs; j += 2) {
                        DecodeUnlookedStep<L>(TwoPairs(s, j, pairs, kFilter), wide, d + 8 * j);
                    }
                }
            }
            if (singles) {
                for (; j + 4 <= pairs; j += 4) {
                    const uint8_t* next = s + 4 * (j + 4 < pairs ? j + 4 : j + 3);
                    if (DecodeEightSingles<kFilter>(s + 4 * j, next, single, d + 8 * j)) continue;
                    for (int n = j; n < j + 4; ++n) {
                        DecodeUnlookedStep<Sse2Lanes>(OnePair(s + 4 * n, kFilter && n + 1 < pairs), narrow, d + 8 * n);
                    }
                }
            }
            for (; j < pairs; ++j) {
                DecodeUnlookedStep<Sse2Lanes>(OnePair(s + 4 * j, kFilter && j + 1 < pairs), narrow, d + 8 * j);
            }
        }
        return;
    }
    Positions positions;
    for (int row = 0; row < a.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
        for (int first = 0; first < pairs; first += kChunkPairs) {
            const int end = std::min(pairs, first + kChunkPairs);
            int j = first;
            if constexpr (L::kCount == 4) {
                for (; j + 2 <= end; j += 2) {
                    Locate<L, kB64A>(TwoPairs(s, j, pairs, kFilter), wide, top, positions, 2 * (j - first));
                }
            }
            for (; j < end; ++j) {
                Locate<Sse2Lanes, kB64A>(OnePair(s + 4 * j, kFilter && j + 1 < pairs), narrow, top, positions,
                                         2 * (j - first));
            }
            const int pixels = 2 * (end - first);
            uint8_t* out = d + 2 * first * kPixelBytes<kB64A>;
            int i = 0;
            for (; i + L::kCount <= pixels; i += L::kCount) Finish<L, kB64A>(positions, i, table, out);
            for (; i < pixels; i += 2) Finish<Sse2Lanes, kB64A>(positions, i, table, out);
        }
    }
}

// The frame body for DecodeFrameBodies.
struct Decoder {
    static constexpr bool kAvx512 = false;
    template <class L, bool kB64A, bool kFilter>
    static TARN_LANES_INLINE void Frame(const FrameArgs& a) {
        DecodeFrameIn<L, kB64A, kFilter>(a);
    }
};

bool IsIdentity(const InterpolationTable& table) {
    for (int k = 0; k <= static_cast<int>(table.top); ++k) {
        if (table.at()[k] != k) return false;
    }
    return true;
}

}  // namespace

std::array<ColorMatrix, 2> MatricesRoundingWithoutLookUp() {
    std::array<ColorMatrix, 2> matrices;
    MakeRec601DecodeColorMatrix(matrices[0]);
    MakeRec709DecodeColorMatrix(matrices[1]);
    return matrices;
}

bool RoundsWithoutLookUp(const ColorMatrix& matrix, const InterpolationTable& table) {
    static const std::array<ColorMatrix, 2> matrices = MatricesRoundingWithoutLookUp();
    return table.top == kEightBitTableTop && std::find(matrices.begin(), matrices.end(), matrix) != matrices.end() &&
           IsIdentity(table);
}

void DecodeTwoVuyFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       const ColorMatrix& matrix, const InterpolationTable& table, bool chromaFilter,
                       TwoVuyDecodedPixels pixels) {
    if (width < 2 || height <= 0) return;
    const bool withoutLookUp = pixels == TwoVuyDecodedPixels::kArgb && RoundsWithoutLookUp(matrix, table);
    const FrameArgs frame{src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, withoutLookUp};
    DecodeFrameBodies<Decoder, FrameArgs>::RunInBands(frame, pixels == TwoVuyDecodedPixels::kB64A, chromaFilter);
}
