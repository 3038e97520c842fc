#include "componentsupport/translators/twovuydecoderows.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// ARGB without the look-up, in single precision: each component's
// t = x + 0.5 as a value of the raw bytes,
// t = a × Y + b × (Cb + next Cb) + c × (Cr + next Cr) + k, with a, b, c, k
// the rule's matrix entries (halved for the sums, offsets folded into k)
// rounded to single; a pixel whose chroma is its pair's own takes b and c
// doubled (the whole entries) times its own Cb and Cr, which are the same
// products. Every term of t meets at most five roundings of 2^-24 (the
// coefficient's, the product's and three sums'), so t lies within
// 5.0001 × 2^-24 × Σ|term| of the exact value, and the rule's double value
// within 1e-12 of it: within the bound e below. The lanes form t + e and
// t − 1.5e (each k moved by the margin) and truncate both toward 0; the
// packs saturate both to a byte. Where the two bytes agree, the rule's
// value lies between the two and gives that byte too: between 1 and 255
// truncation is the rule's floor, values in (−1, 1) truncate to 0 as the
// rule's below 0.5 round to 0, and below 0 and above 255 both saturate as
// the rule clamps. A step where they differ for some component (t within
// about e of an integer) is decoded by the double rule instead (a few
// steps in a thousand).
//
// Red's Cb entry and blue's Cr entry are 0 in the matrices this path takes
// (MatricesRoundingWithoutLookUp), so red and blue leave those terms out;
// their rows share one luma entry, so a pixel's a × Y serves all three.
struct SingleRows {
    __m128 luma;
    // Red, green, blue.
    __m128 cbHalf[3], crHalf[3], cbWhole[3], crWhole[3];
    __m128 above[3], below[3];  // k + e and k − 1.5e

    explicit SingleRows(const ColorMatrix& m) {
        double bound = 0, k[3];
        luma = _mm_set1_ps(static_cast<float>(m[kMatrixRow[0] + 1]));
        for (int c = 0; c < 3; ++c) {
            const double* row = &m[kMatrixRow[c]];
            k[c] = 0.5 - 16 * row[1] - 128 * row[0] - 128 * row[2];
            cbHalf[c] = _mm_set1_ps(static_cast<float>(0.5 * row[0]));
            crHalf[c] = _mm_set1_ps(static_cast<float>(0.5 * row[2]));
            cbWhole[c] = _mm_set1_ps(static_cast<float>(row[0]));
            crWhole[c] = _mm_set1_ps(static_cast<float>(row[2]));
            const double terms = 255 * std::abs(row[1]) + 255 * std::abs(row[0]) + 255 * std::abs(row[2]) + std::abs(k[c]);
            bound = std::max(bound, 6 * 0x1p-24 * (terms + 1));
        }
        for (int c = 0; c < 3; ++c) {
            above[c] = _mm_set1_ps(static_cast<float>(k[c] + bound));
            below[c] = _mm_set1_ps(static_cast<float>(k[c] - 1.5 * bound));
        }
    }
};

bool SingleRowsApply(const ColorMatrix& m) { return m[6] == 0 && m[2] == 0 && m[1] == m[4] && m[4] == m[7]; }

// Four pixels' red, green and blue from their a × Y and their chroma times
// the entries given, truncated above and below t.
struct FourTruncations {
    __m128i above[3], below[3];
};

TARN_LANES_INLINE void FourSingles(__m128 lumaTerm, __m128 cb, __m128 cr, const __m128 (&cbEntry)[3],
                                   const __m128 (&crEntry)[3], const SingleRows& k, FourTruncations& out) {
    const __m128 sums[3] = {
        _mm_add_ps(lumaTerm, _mm_mul_ps(crEntry[0], cr)),
        _mm_add_ps(_mm_add_ps(lumaTerm, _mm_mul_ps(cbEntry[1], cb)), _mm_mul_ps(crEntry[1], cr)),
        _mm_add_ps(lumaTerm, _mm_mul_ps(cbEntry[2], cb)),
    };
    for (int c = 0; c < 3; ++c) {
        out.above[c] = _mm_cvttps_epi32(_mm_add_ps(sums[c], k.above[c]));
        out.below[c] = _mm_cvttps_epi32(_mm_add_ps(sums[c], k.below[c]));
    }
}

// Eight pixels' components as bytes, saturated: red and green of pixels
// 0, 2, 4, 6, 1, 3, 5, 7 from the components of the even pixels and of the
// odd ones, then blue in the same order, twice.
struct EightPixelBytes {
    __m128i redGreen, blue;
};

TARN_LANES_INLINE EightPixelBytes PackEvenAndOdd(const __m128i (&even)[3], const __m128i (&odd)[3]) {
    const __m128i red = _mm_packs_epi32(even[0], odd[0]);
    const __m128i green = _mm_packs_epi32(even[1], odd[1]);
    const __m128i blue = _mm_packs_epi32(even[2], odd[2]);
    return {_mm_packus_epi16(red, green), _mm_packus_epi16(blue, blue)};
}

// The eight ARGB pixels in order at d.
TARN_LANES_INLINE void StoreEvenAndOddPixels(EightPixelBytes bytes, uint8_t* d) {
    const __m128i alphaRed = _mm_unpacklo_epi8(_mm_set1_epi8(-1), bytes.redGreen);
    const __m128i greenBlue = _mm_unpacklo_epi8(_mm_srli_si128(bytes.redGreen, 8), bytes.blue);
    const __m128i evenPixels = _mm_unpacklo_epi16(alphaRed, greenBlue);
    const __m128i oddPixels = _mm_unpackhi_epi16(alphaRed, greenBlue);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi32(evenPixels, oddPixels));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi32(evenPixels, oddPixels));
}

// Pairs j … j + 3 of a row, at p, as eight ARGB pixels at d, at SSE2: the
// even pixels in one set of lanes, the odd ones in another, so each lane
// takes one pair's samples as they lie in its word. `next` points at the
// pair whose chroma the last pixel mixes with under the filter (the next,
// or at the row's end its own). False, with nothing stored, when the two
// truncations of some t give different bytes.
template <bool kFilter>
TARN_LANES_INLINE bool DecodeEightSingles(const uint8_t* p, const uint8_t* next, const SingleRows& k, uint8_t* d) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));  // a pair a lane: Cb Y Cr Y
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i cbOwn = _mm_and_si128(v, byte), crOwn = _mm_and_si128(_mm_srli_epi32(v, 16), byte);
    const __m128 cb = _mm_cvtepi32_ps(cbOwn), cr = _mm_cvtepi32_ps(crOwn);
    const __m128 evenLuma = _mm_mul_ps(k.luma, _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), byte)));
    const __m128 oddLuma = _mm_mul_ps(k.luma, _mm_cvtepi32_ps(_mm_srli_epi32(v, 24)));
    FourTruncations even, odd;
    FourSingles(evenLuma, cb, cr, k.cbWhole, k.crWhole, k, even);
    if constexpr (kFilter) {
        uint32_t nextPair;
        std::memcpy(&nextPair, next, sizeof nextPair);
        const __m128i right =  // pairs j + 1 … j + 3 and next
            _mm_or_si128(_mm_srli_si128(v, 4), _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(nextPair)), 12));
        const __m128 cbSum = _mm_cvtepi32_ps(_mm_add_epi32(cbOwn, _mm_and_si128(right, byte)));
        const __m128 crSum = _mm_cvtepi32_ps(_mm_add_epi32(crOwn, _mm_and_si128(_mm_srli_epi32(right, 16), byte)));
        FourSingles(oddLuma, cbSum, crSum, k.cbHalf, k.crHalf, k, odd);
    } else {
        FourSingles(oddLuma, cb, cr, k.cbWhole, k.crWhole, k, odd);
    }
    const EightPixelBytes above = PackEvenAndOdd(even.above, odd.above);
    const EightPixelBytes below = PackEvenAndOdd(even.below, odd.below);
    const __m128i agree =
        _mm_and_si128(_mm_cmpeq_epi8(above.redGreen, below.redGreen), _mm_cmpeq_epi8(above.blue, below.blue));
    if (_mm_movemask_epi8(agree) != 0xFFFF) return false;
    StoreEvenAndOddPixels(above, d);
    return true;
}

// The same rows eight lanes wide: eight pixels (four pairs) a step at
// AVX2, in order, each lane with the operations of FourSingles on its
// chroma sums, so the same bound holds.
struct WideSingleRows {
    __m256 luma, cb[3], cr[3], above[3], below[3];

    TARN_TARGET_AVX2 static __m256 wide(__m128 v) { return _mm256_set_m128(v, v); }
    TARN_TARGET_AVX2 explicit WideSingleRows(const SingleRows& k) {
        luma = wide(k.luma);
        for (int c = 0; c < 3; ++c) {
            cb[c] = wide(k.cbHalf[c]);
            cr[c] = wide(k.crHalf[c]);
            above[c] = wide(k.above[c]);
            below[c] = wide(k.below[c]);
        }
    }
};

// Eight pixels' components from their sums before k, truncated with the
// k's given and packed to saturated bytes: in each 128-bit half four
// pixels' red, green, blue and alpha.
TARN_TARGET_AVX2 inline __m256i WideBytes(const __m256 (&sums)[3], const __m256 (&k)[3]) {
    __m256i rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = _mm256_cvttps_epi32(_mm256_add_ps(sums[c], k[c]));
    const __m256i redGreen = _mm256_packs_epi32(rgb[0], rgb[1]);
    const __m256i blueAlpha = _mm256_packs_epi32(rgb[2], _mm256_set1_epi32(255));
    return _mm256_packus_epi16(redGreen, blueAlpha);
}

// Pairs j … j + 3 of a row, at p, as eight ARGB pixels at d; the pair
// after them must lie in the row (its chroma is read whether the filter
// mixes it or not). False, with nothing stored, when the two truncations
// of some t give different bytes.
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
    const __m256 lumaTerm = _mm256_mul_ps(
        k.luma, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(
                    _mm_shuffle_epi8(v, _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, z, z, z, z, z, z, z, z)))));

    const __m256 sums[3] = {
        _mm256_add_ps(lumaTerm, _mm256_mul_ps(k.cr[0], cr)),
        _mm256_add_ps(_mm256_add_ps(lumaTerm, _mm256_mul_ps(k.cb[1], cb)), _mm256_mul_ps(k.cr[1], cr)),
        _mm256_add_ps(lumaTerm, _mm256_mul_ps(k.cb[2], cb)),
    };
    const __m256i bytes = WideBytes(sums, k.above);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, WideBytes(sums, k.below))) != -1) return false;
    // Each half's four pixels into ARGB order.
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
                    // Pair j + 4, whose chroma each step reads, lies in the row.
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
