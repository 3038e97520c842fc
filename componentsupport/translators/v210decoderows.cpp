#include "componentsupport/translators/v210decoderows.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "componentsupport/translators/b64apixelstores.h"
#include "componentsupport/translators/decodeframebodies.h"
#include "componentsupport/translators/stagedlookup.h"
#include "componentsupport/translators/tenbitbytecells.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorvector.h"
#include "componentsupport/translators/v210groups.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

namespace {

// Pixels unpacked at once: whole groups, and whole steps at every level.
constexpr int kChunkGroups = 16;
constexpr int kChunkPixels = kChunkGroups * kV210GroupPixels;

// A chunk's pixels as the lanes take them: Y' − 64, and each chroma as a
// sum less 1024 (twice the pair's sample, or for a filtered odd pixel the
// pair's plus its right neighbour's), so that half of it is the rule's
// cb − 512 or 0.5 × cb + 0.5 × (right − 512) exactly.
struct Unpacked {
    alignas(32) int32_t y[kChunkPixels];
    alignas(32) int32_t cbSum[kChunkPixels];
    alignas(32) int32_t crSum[kChunkPixels];
};

constexpr int kTwoChroma = 2 * kV210ChromaOffset;

// One pixel's samples as Unpacked holds them.
struct PixelSamples {
    int32_t y, cbSum, crSum;
};

PixelSamples SamplesAt(const Unpacked& in, int n) { return {in.y[n], in.cbSum[n], in.crSum[n]}; }

// Pixel n of a group of `pixels` unpacked to v. A filtered odd pixel mixes
// with its right neighbour: the next pair, or past the group's end the next
// group's first, unless the row ends with the group.
PixelSamples GroupPixel(const V210Samples& v, const uint8_t* group, int n, int pixels, bool chromaFilter,
                        bool rowEnds) {
    const int chroma = 2 * (n & ~1);
    const ChromaPair own{v[chroma], v[chroma + 2]};
    ChromaPair mix = own;
    if (n % 2 == 1 && chromaFilter && (n + 1 < pixels || !rowEnds)) mix = RightChroma(v, group, n, pixels);
    return {v[2 * n + 1] - kV210LumaOffset, own.cb + mix.cb - kTwoChroma, own.cr + mix.cr - kTwoChroma};
}

// The row's last, partial group of `pixels` from pixel `at` of the chunk.
void UnpackPartialGroup(const uint8_t* group, int pixels, bool chromaFilter, Unpacked& out, int at) {
    const V210Samples v = UnpackV210Group(group, pixels);
    for (int n = 0; n < pixels; ++n) {
        const PixelSamples s = GroupPixel(v, group, n, pixels, chromaFilter, true);
        out.y[at + n] = s.y;
        out.cbSum[at + n] = s.cbSum;
        out.crSum[at + n] = s.crSum;
    }
}

// One whole group from pixel `at` of the chunk. Each word's samples at
// bits 0, 10 and 20 come out in three lanes of four, then are shuffled into
// the pixels' order. Pixel 5 mixes with the next group's first chroma, or at
// the row's end with its own, which keeps it.
template <bool kFilter>
TARN_LANES_INLINE void UnpackWholeGroup(const uint8_t* group, bool rowEnds, Unpacked& out, int at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const __m128i tenBits = _mm_set1_epi32(kV210TenBitMax);
    // Samples 0 3 6 9, 1 4 7 10 and 2 5 8 11 of the '2vuy' order.
    const __m128 s0 = _mm_castsi128_ps(_mm_and_si128(w, tenBits));
    const __m128 s1 = _mm_castsi128_ps(_mm_and_si128(_mm_srli_epi32(w, 10), tenBits));
    const __m128 s2 = _mm_castsi128_ps(_mm_and_si128(_mm_srli_epi32(w, 20), tenBits));
    // Luma: samples 1 3 5 7, then 9 11.
    const __m128 luma = _mm_shuffle_ps(_mm_shuffle_ps(s1, s0, _MM_SHUFFLE(1, 1, 0, 0)),
                                       _mm_shuffle_ps(s2, s1, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i lumaTail = _mm_unpackhi_epi64(_mm_unpackhi_epi32(_mm_castps_si128(s0), _mm_castps_si128(s2)),
                                                _mm_setzero_si128());
    // Each pair's Cb (samples 0 4 8) and Cr (2 6 10), and a fourth: the next
    // group's first, or the third again.
    int32_t nextCb = -1, nextCr = -1;
    if (kFilter && !rowEnds) {
        const uint32_t next = load_le32(group + kV210GroupBytes);
        nextCb = static_cast<int32_t>(next & kV210TenBitMax);
        nextCr = static_cast<int32_t>((next >> 20) & kV210TenBitMax);
    }
    auto withFourth = [](__m128 pairs, int32_t fourth) __attribute__((always_inline)) {
        const __m128 third = _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 last = fourth < 0 ? third : _mm_castsi128_ps(_mm_set1_epi32(fourth));
        return _mm_castps_si128(_mm_shuffle_ps(pairs, _mm_unpacklo_ps(third, last), _MM_SHUFFLE(1, 0, 1, 0)));
    };
    const __m128i cb = withFourth(
        _mm_shuffle_ps(_mm_shuffle_ps(s0, s1, _MM_SHUFFLE(1, 1, 0, 0)), s2, _MM_SHUFFLE(2, 2, 2, 0)), nextCb);
    const __m128i cr = withFourth(
        _mm_shuffle_ps(_mm_shuffle_ps(s2, s0, _MM_SHUFFLE(2, 2, 0, 0)), s1, _MM_SHUFFLE(3, 3, 2, 0)), nextCr);
    const __m128i twoChroma = _mm_set1_epi32(kTwoChroma), lumaOffset = _mm_set1_epi32(kV210LumaOffset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.y + at), _mm_sub_epi32(_mm_castps_si128(luma), lumaOffset));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.y + at + 4), _mm_sub_epi32(lumaTail, lumaOffset));
    // Pixels 0-3 take pairs 0 0 1 1 and mix with 0 1 1 2; pixels 4-5 pair 2
    // and mix with 2 and the fourth (filtered) or their own.
    auto sums = [&](__m128i c, int32_t* to) __attribute__((always_inline)) {
        const __m128i own = _mm_shuffle_epi32(c, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128i mix = kFilter ? _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 1, 1, 0)) : own;
        const __m128i ownTail = _mm_shuffle_epi32(c, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128i mixTail = kFilter ? _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 3, 3, 2)) : ownTail;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_sub_epi32(_mm_add_epi32(own, mix), twoChroma));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at + 4), _mm_sub_epi32(_mm_add_epi32(ownTail, mixTail), twoChroma));
    };
    sums(cb, out.cbSum);
    sums(cr, out.crSum);
}

// The samples at bit `shift` of word `index`, for eight lanes of the eight
// words of two groups.
TARN_TARGET_AVX2 inline __m256i Samples(__m256i words, __m256i index, __m256i shift) {
    return _mm256_and_si256(_mm256_srlv_epi32(_mm256_permutevar8x32_epi32(words, index), shift),
                            _mm256_set1_epi32(kV210TenBitMax));
}

TARN_TARGET_AVX2 inline __m256i Lanes8(int a, int b, int c, int d, int e, int f, int g, int h) {
    return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
}

// Two whole groups (twelve pixels) from pixel `at` of the chunk. Word w of
// the pair holds samples 3w … 3w + 2 of the '2vuy' order at bits 0, 10, 20.
template <bool kFilter>
TARN_TARGET_AVX2 inline void UnpackGroupPair(const uint8_t* groups, bool rowEnds, Unpacked& out, int at) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(groups));
    const __m256i luma = _mm256_set1_epi32(kV210LumaOffset), twoChroma = _mm256_set1_epi32(kTwoChroma);
    const __m256i y = Samples(w, Lanes8(0, 1, 1, 2, 3, 3, 4, 5), Lanes8(10, 0, 20, 10, 0, 20, 10, 0));
    const __m256i yTail = Samples(w, Lanes8(5, 6, 7, 7, 0, 0, 0, 0), Lanes8(20, 10, 0, 20, 0, 0, 0, 0));
    // Pixels 0-7 take their pair's chroma; pixels 8-11 hold Cb in the low
    // half and Cr in the high.
    const __m256i cbOwn = Samples(w, Lanes8(0, 0, 1, 1, 2, 2, 4, 4), Lanes8(0, 0, 10, 10, 20, 20, 0, 0));
    const __m256i crOwn = Samples(w, Lanes8(0, 0, 2, 2, 3, 3, 4, 4), Lanes8(20, 20, 0, 0, 10, 10, 20, 20));
    const __m256i tailOwn = Samples(w, Lanes8(5, 5, 6, 6, 6, 6, 7, 7), Lanes8(10, 10, 20, 20, 0, 0, 10, 10));
    __m256i cbMix = cbOwn, crMix = crOwn, tailMix = tailOwn;
    if constexpr (kFilter) {
        // Odd pixels take their right neighbour's; pixel 11 its own at the
        // row's end, else the next group's first.
        cbMix = Samples(w, Lanes8(0, 1, 1, 2, 2, 4, 4, 5), Lanes8(0, 10, 10, 20, 20, 0, 0, 10));
        crMix = Samples(w, Lanes8(0, 2, 2, 3, 3, 4, 4, 6), Lanes8(20, 0, 0, 10, 10, 20, 20, 0));
        tailMix = Samples(w, Lanes8(5, 6, 6, 6, 6, 7, 7, 7), Lanes8(10, 20, 20, 20, 0, 10, 10, 10));
        if (!rowEnds) {
            const uint32_t next = load_le32(groups + 2 * kV210GroupBytes);
            const __m256i nextCb = _mm256_set1_epi32(static_cast<int>(next & kV210TenBitMax)),
                          nextCr = _mm256_set1_epi32(static_cast<int>((next >> 20) & kV210TenBitMax));
            tailMix = _mm256_blend_epi32(_mm256_blend_epi32(tailMix, nextCb, 0x08), nextCr, 0x80);
        }
    }
    const __m256i tail = _mm256_sub_epi32(_mm256_add_epi32(tailOwn, tailMix), twoChroma);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.y + at), _mm256_sub_epi32(y, luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.y + at + 8), _mm256_castsi256_si128(_mm256_sub_epi32(yTail, luma)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.cbSum + at),
                       _mm256_sub_epi32(_mm256_add_epi32(cbOwn, cbMix), twoChroma));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.crSum + at),
                       _mm256_sub_epi32(_mm256_add_epi32(crOwn, crMix), twoChroma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.cbSum + at + 8), _mm256_castsi256_si128(tail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.crSum + at + 8), _mm256_extracti128_si256(tail, 1));
}

// The samples at bit `shift` of word `index` for sixteen lanes of the
// sixteen words of four groups; index 16 is `next`'s word.
// (Maybe unused: the fuzzing build runs the AVX2 lanes at the AVX-512 level.)
[[maybe_unused]] TARN_TARGET_AVX512 inline __m512i Samples(__m512i words, __m512i next, __m512i index, __m512i shift) {
    return _mm512_and_si512(_mm512_srlv_epi32(_mm512_permutex2var_epi32(words, index, next), shift),
                            _mm512_set1_epi32(kV210TenBitMax));
}

#define TARN_LANES16(...) _mm512_setr_epi32(__VA_ARGS__)

// Four whole groups (24 pixels) from pixel `at` of the chunk, as
// UnpackGroupPair does two.
template <bool kFilter>
TARN_TARGET_AVX512 inline void UnpackGroupQuad(const uint8_t* groups, bool rowEnds, Unpacked& out, int at) {
    const __m512i w = _mm512_loadu_si512(groups);
    const __m512i luma = _mm512_set1_epi32(kV210LumaOffset), twoChroma = _mm512_set1_epi32(kTwoChroma);
    // Pixel 23 mixes with the next group's first chroma, or at the row's end
    // with its own (Cb at bit 20 of word 14, Cr at bit 10 of word 15).
    uint32_t nextWord = 0;
    if (kFilter) {
        nextWord = rowEnds ? ((load_le32(groups + 56) >> 20) & kV210TenBitMax) |
                                 ((load_le32(groups + 60) >> 10) & kV210TenBitMax) << 20
                           : load_le32(groups + 4 * kV210GroupBytes);
    }
    const __m512i next = _mm512_set1_epi32(static_cast<int>(nextWord));
    const __m512i y = Samples(w, next, TARN_LANES16(0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8, 9, 9, 10),
                              TARN_LANES16(10, 0, 20, 10, 0, 20, 10, 0, 20, 10, 0, 20, 10, 0, 20, 10));
    const __m512i yTail = Samples(w, next, TARN_LANES16(11, 11, 12, 13, 13, 14, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0),
                                  TARN_LANES16(0, 20, 10, 0, 20, 10, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0));
    // Pixels 0-15 take their pair's chroma; pixels 16-23 hold Cb in the low
    // half and Cr in the high.
    const __m512i cbOwn = Samples(w, next, TARN_LANES16(0, 0, 1, 1, 2, 2, 4, 4, 5, 5, 6, 6, 8, 8, 9, 9),
                                  TARN_LANES16(0, 0, 10, 10, 20, 20, 0, 0, 10, 10, 20, 20, 0, 0, 10, 10));
    const __m512i crOwn = Samples(w, next, TARN_LANES16(0, 0, 2, 2, 3, 3, 4, 4, 6, 6, 7, 7, 8, 8, 10, 10),
                                  TARN_LANES16(20, 20, 0, 0, 10, 10, 20, 20, 0, 0, 10, 10, 20, 20, 0, 0));
    const __m512i tailOwn = Samples(w, next, TARN_LANES16(10, 10, 12, 12, 13, 13, 14, 14, 11, 11, 12, 12, 14, 14, 15, 15),
                                    TARN_LANES16(20, 20, 0, 0, 10, 10, 20, 20, 10, 10, 20, 20, 0, 0, 10, 10));
    __m512i cbMix = cbOwn, crMix = crOwn, tailMix = tailOwn;
    if constexpr (kFilter) {
        // Odd pixels take their right neighbour's.
        cbMix = Samples(w, next, TARN_LANES16(0, 1, 1, 2, 2, 4, 4, 5, 5, 6, 6, 8, 8, 9, 9, 10),
                        TARN_LANES16(0, 10, 10, 20, 20, 0, 0, 10, 10, 20, 20, 0, 0, 10, 10, 20));
        crMix = Samples(w, next, TARN_LANES16(0, 2, 2, 3, 3, 4, 4, 6, 6, 7, 7, 8, 8, 10, 10, 11),
                        TARN_LANES16(20, 0, 0, 10, 10, 20, 20, 0, 0, 10, 10, 20, 20, 0, 0, 10));
        tailMix = Samples(w, next, TARN_LANES16(10, 12, 12, 13, 13, 14, 14, 16, 11, 12, 12, 14, 14, 15, 15, 16),
                          TARN_LANES16(20, 0, 0, 10, 10, 20, 20, 0, 10, 20, 20, 0, 0, 10, 10, 20));
    }
    const __m512i tail = _mm512_sub_epi32(_mm512_add_epi32(tailOwn, tailMix), twoChroma);
    _mm512_storeu_si512(out.y + at, _mm512_sub_epi32(y, luma));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.y + at + 16),
                        _mm512_castsi512_si256(_mm512_sub_epi32(yTail, luma)));
    _mm512_storeu_si512(out.cbSum + at, _mm512_sub_epi32(_mm512_add_epi32(cbOwn, cbMix), twoChroma));
    _mm512_storeu_si512(out.crSum + at, _mm512_sub_epi32(_mm512_add_epi32(crOwn, crMix), twoChroma));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.cbSum + at + 16), _mm512_castsi512_si256(tail));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.crSum + at + 16), _mm512_extracti64x4_epi64(tail, 1));
}

#undef TARN_LANES16

// `pixels` pixels of a chunk starting at group `s`, `left` pixels before
// the row's end.
template <class L, bool kFilter>
TARN_LANES_INLINE void UnpackChunk(const uint8_t* s, int pixels, int left, Unpacked& out) {
    int n = 0;
    if constexpr (L::kCount == 8) {
        for (; n + 4 * kV210GroupPixels <= pixels; n += 4 * kV210GroupPixels, s += 4 * kV210GroupBytes) {
            UnpackGroupQuad<kFilter>(s, n + 4 * kV210GroupPixels >= left, out, n);
        }
    }
    if constexpr (L::kCount >= 4) {
        for (; n + 2 * kV210GroupPixels <= pixels; n += 2 * kV210GroupPixels, s += 2 * kV210GroupBytes) {
            UnpackGroupPair<kFilter>(s, n + 2 * kV210GroupPixels >= left, out, n);
        }
    }
    for (; n + kV210GroupPixels <= pixels; n += kV210GroupPixels, s += kV210GroupBytes) {
        UnpackWholeGroup<kFilter>(s, n + kV210GroupPixels >= left, out, n);
    }
    if (n < pixels) UnpackPartialGroup(s, pixels - n, kFilter, out, n);
}

[[maybe_unused]] TARN_TARGET_AVX512 inline __m256i LoadEightInts(const int32_t* at) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
}

template <class L>
TARN_LANES_INLINE typename L::Int LoadInts(const int32_t* at) {
    if constexpr (L::kCount == 8) {
        return LoadEightInts(at);
    } else if constexpr (L::kCount == 4) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    }
}

template <bool kB64A>
constexpr int kPixelBytes = kB64A ? 8 : 4;

// A chunk's look-up positions (stagedlookup.h) for red, green and blue.
// The indices are 64-bit words (one addition in the double lanes) where
// that is quicker, at AVX2 and AVX-512, and 32-bit at SSE2.
template <class L>
struct Positions {
    using Index = std::conditional_t<L::kCount == 2, int32_t, int64_t>;
    alignas(64) Index index[3][kChunkPixels];
    alignas(64) double fraction[3][kChunkPixels];
};

// The decoding matrix's rows for red, green and blue.
constexpr int kMatrixRow[3] = {6, 3, 0};

// The matrix and the look-up's first pass for the step at pixel i.
template <class L>
TARN_LANES_INLINE void Locate(const Unpacked& in, int i, const typename L::Double* m, double top,
                              Positions<L>& out) {
    const typename L::Double half = L::Splat(0.5);
    const typename L::Double y = L::FromInt(LoadInts<L>(in.y + i));
    const typename L::Double cb = L::Mul(L::FromInt(LoadInts<L>(in.cbSum + i)), half);
    const typename L::Double cr = L::Mul(L::FromInt(LoadInts<L>(in.crSum + i)), half);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const typename L::Double* row = m + kMatrixRow[c];
        StageLookUp<L>(L::Add(L::Add(L::Mul(row[0], cb), L::Mul(row[1], y)), L::Mul(row[2], cr)), top,
                       out.index[c] + i, out.fraction[c] + i);
    }
}

// A looked-up value truncated: (int)(v + 2) for ARGB, (int)(v × 64 + 0.5)
// for 'b64a', clamped only above (the tops 1023 and 65535); below 0, and
// for NaN, the truncation gives a negative value that the saturating packs
// of the stores make 0.
template <class L, bool kB64A>
TARN_LANES_INLINE typename L::Int Truncated(typename L::Double v) {
    // Min answers its second operand when either is NaN, so NaN stays NaN.
    if constexpr (kB64A) {
        return L::Truncate(L::Min(L::Splat(65535.0), L::Add(L::Mul(v, L::Splat(64.0)), L::Splat(0.5))));
    } else {
        return L::Truncate(L::Min(L::Splat(1023.0), L::Add(v, L::Splat(2.0))));
    }
}

// Component c of the step at pixel i, looked up and truncated.
template <class L, bool kB64A>
TARN_LANES_INLINE typename L::Int Finished(const Positions<L>& p, int c, int i, const InterpolationTable& table) {
    return Truncated<L, kB64A>(FinishLookUp<L>(table, p.index[c] + i, p.fraction[c] + i));
}

// A truncated 10-bit value's top eight bits moved to bit `shift`; below 0
// (and NaN's INT32_MIN) made 0.
[[maybe_unused]] TARN_TARGET_AVX512 inline __m256i EightBitsAt(__m256i v, int shift) {
    return _mm256_slli_epi32(_mm256_srli_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), 2), shift);
}

// The AVX-512 step's eight pixels, as the four-lane stores give them.
template <bool kB64A>
TARN_TARGET_AVX512 inline void StoreEightPixels(uint8_t* d, __m256i red, __m256i green, __m256i blue) {
    if constexpr (kB64A) {
        StoreFourB64APixels(d, _mm256_castsi256_si128(red), _mm256_castsi256_si128(green),
                            _mm256_castsi256_si128(blue));
        StoreFourB64APixels(d + 32, _mm256_extracti128_si256(red, 1), _mm256_extracti128_si256(green, 1),
                            _mm256_extracti128_si256(blue, 1));
    } else {
        const __m256i argb = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(0xFF), EightBitsAt(red, 8)),
                                             _mm256_or_si256(EightBitsAt(green, 16), EightBitsAt(blue, 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), argb);
    }
}

// A step's pixels from the truncated values: (255, R, G, B) with each value
// shifted right by 2, or 16-bit (65535, R, G, B) big-endian; negative
// values saturate to 0.
template <class L, bool kB64A>
TARN_LANES_INLINE void StorePixels(uint8_t* d, typename L::Int red, typename L::Int green, typename L::Int blue) {
    if constexpr (L::kCount == 8) {
        StoreEightPixels<kB64A>(d, red, green, blue);
    } else if constexpr (kB64A && L::kCount == 4) {
        StoreFourB64APixels(d, red, green, blue);
    } else if constexpr (kB64A) {
        // Below 0 made 0 for the two-lane store, which takes 0 … 65535.
        const __m128i zero = _mm_setzero_si128();
        auto positive = [&](__m128i v) { return _mm_andnot_si128(_mm_cmplt_epi32(v, zero), v); };
        StoreTwoB64APixels(d, positive(red), positive(green), positive(blue));
    } else {
        // 16-bit R R R R G G G G and B B B B A A A A (1023 for 255), then bytes.
        const __m128i redGreen = _mm_srai_epi16(_mm_packs_epi32(red, green), 2);
        const __m128i blueAlpha = _mm_srai_epi16(_mm_packs_epi32(blue, _mm_set1_epi32(kV210TenBitMax)), 2);
        const __m128i argb = LanesArgbOrder(_mm_packus_epi16(redGreen, blueAlpha), L{});
        if constexpr (L::kCount == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), argb);
        } else {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), argb);
        }
    }
}

// ---- ARGB in single precision through byte cells (tenbitbytecells.h) ----

// The matrix rows on the unpacked samples (Y' − 64, chroma sums less 1024)
// in single precision, scaled to cell positions: q = 4096 × (x + 2). Every
// term meets at most five roundings of 2^-24 (its coefficient's, the
// product's, three sums'), so q / 4096 is within 5.0001 × 2^-24 × Σ|term|
// of the exact x + 2, and the rule's double x within 1e-12 of the exact.
//
// The decode matrices share one luma entry and have no Cb term in red and
// no Cr term in blue; for them the luma term and the offset are formed once
// and each row adds its chroma terms to it, again at most five roundings a
// term.
struct SingleRows {
    float luma[3], cb[3], cr[3];
    // What the rows add, and the largest position.
    float offset = 2 << TenBitByteCells::kFractionBits, top = TenBitByteCells::kLastPosition;
    double error = 0;  // in cells
    bool decodeShaped;

    explicit SingleRows(const ColorMatrix& m) {
        constexpr double kUnit = 1 << TenBitByteCells::kFractionBits;
        for (int c = 0; c < 3; ++c) {
            const double* row = &m[kMatrixRow[c]];
            luma[c] = static_cast<float>(kUnit * row[1]);
            cb[c] = static_cast<float>(kUnit * 0.5 * row[0]);
            cr[c] = static_cast<float>(kUnit * 0.5 * row[2]);
            const double terms = 959 * std::abs(row[1]) + 512 * std::abs(row[0]) + 512 * std::abs(row[2]) + 2;
            error = std::max(error, 6 * 0x1p-24 * (terms + 1) + 1e-9);
        }
        decodeShaped = m[1] == m[4] && m[4] == m[7] && m[6] == 0 && m[2] == 0;
    }

    // The rows scaled to keys, q >> kKeyShift: each value is the position's
    // divided by a power of two, exactly, so its truncation is the key.
    SingleRows Keys() const {
        constexpr float kScale = 1.0f / (1 << TenBitByteCells::kKeyShift);
        SingleRows keys = *this;
        for (int c = 0; c < 3; ++c) {
            keys.luma[c] *= kScale;
            keys.cb[c] *= kScale;
            keys.cr[c] *= kScale;
        }
        keys.offset *= kScale;
        keys.top *= kScale;
        return keys;
    }

    // The rows for a pixel whose chroma sums are twice one sample, taking
    // the sample less 512: doubling is exact, so each position is the same.
    SingleRows ChromaDoubled() const {
        SingleRows doubled = *this;
        for (int c = 0; c < 3; ++c) {
            doubled.cb[c] *= 2;
            doubled.cr[c] *= 2;
        }
        return doubled;
    }
};

// Channel c's byte of a pixel by the rule, as the one-pixel transcription
// runs it.
int ExactByte(PixelSamples s, int c, const ColorMatrix& m, const double* t) {
    const double y = s.y, cb = 0.5 * s.cbSum, cr = 0.5 * s.crSum;
    const double* row = &m[kMatrixRow[c]];
    const double x = row[0] * cb + row[1] * y + row[2] * cr;
    double v;
    if (!(x > -1.0)) {
        v = t[0];
    } else if (x >= kTenBitTableTop) {
        v = t[kTenBitTableTop];
    } else {
        const int i = static_cast<int>(x);
        const double f = x - i;
        v = t[i] * (1 - f) + t[i + 1] * f;
    }
    return TenBitLookUpByte(v);
}

// Where channel c's byte lies in an ARGB pixel word.
constexpr int ArgbShift(int c) { return 8 * (c + 1); }

// A chunk's keys q >> kKeyShift for red, green and blue (SSE2).
struct CellKeys {
    alignas(16) int32_t key[3][kChunkPixels];
};

// Single-precision lanes for the matrix, four at SSE2 and eight above; the
// bytes come from the keys.
struct Sse2Singles {
    static constexpr int kCount = 4;
    using F = __m128;
    using I = __m128i;
    static TARN_LANES_INLINE F Splat(float v) { return _mm_set1_ps(v); }
    static TARN_LANES_INLINE I Load(const int32_t* at) { return _mm_load_si128(reinterpret_cast<const __m128i*>(at)); }
    static TARN_LANES_INLINE void Store(int32_t* at, I v) { _mm_store_si128(reinterpret_cast<__m128i*>(at), v); }
    static TARN_LANES_INLINE F Floats(I v) { return _mm_cvtepi32_ps(v); }
    static TARN_LANES_INLINE F Add(F a, F b) { return _mm_add_ps(a, b); }
    static TARN_LANES_INLINE F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static TARN_LANES_INLINE F Clamp(F v, F low, F high) { return _mm_min_ps(_mm_max_ps(v, low), high); }
    static TARN_LANES_INLINE I Truncate(F v) { return _mm_cvttps_epi32(v); }
};

struct Avx2Singles {
    [[maybe_unused]] static constexpr int kCount = 8;
    using F = __m256;
    using I = __m256i;
    static TARN_TARGET_AVX2 inline F Splat(float v) { return _mm256_set1_ps(v); }
    static TARN_TARGET_AVX2 inline void Store(int32_t* at, I v) { _mm256_store_si256(reinterpret_cast<__m256i*>(at), v); }
    static TARN_TARGET_AVX2 inline F Floats(I v) { return _mm256_cvtepi32_ps(v); }
    static TARN_TARGET_AVX2 inline F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static TARN_TARGET_AVX2 inline F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static TARN_TARGET_AVX2 inline F Clamp(F v, F low, F high) { return _mm256_min_ps(_mm256_max_ps(v, low), high); }
    static TARN_TARGET_AVX2 inline I Truncate(F v) { return _mm256_cvttps_epi32(v); }
};

// First pass: a step's samples through the matrix to their positions q
// (their keys, for rows scaled to keys), handed to each(c, q); the chroma
// coefficients are `chroma`'s, k's own or its doubled rows'. `shaped` is
// k.decodeShaped, or a constant of it.
template <class S, class Each, class Shaped>
TARN_LANES_INLINE void RowPositions(typename S::F y, typename S::F cb, typename S::F cr, const SingleRows& k,
                                    const SingleRows& chroma, Shaped shaped, Each each) {
    const auto offset = S::Splat(k.offset);
    decltype(S::Add(y, y)) rows[3];
    if (shaped) {
        const auto base = S::Add(S::Mul(S::Splat(k.luma[0]), y), offset);
        rows[0] = S::Add(base, S::Mul(S::Splat(chroma.cr[0]), cr));
        rows[1] = S::Add(S::Add(base, S::Mul(S::Splat(chroma.cb[1]), cb)), S::Mul(S::Splat(chroma.cr[1]), cr));
        rows[2] = S::Add(base, S::Mul(S::Splat(chroma.cb[2]), cb));
    } else {
        for (int c = 0; c < 3; ++c) {
            rows[c] = S::Add(S::Add(S::Add(S::Mul(S::Splat(k.luma[c]), y), S::Mul(S::Splat(chroma.cb[c]), cb)),
                                    S::Mul(S::Splat(chroma.cr[c]), cr)),
                             offset);
        }
    }
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        each(c, S::Truncate(
                    S::Clamp(rows[c], S::Splat(0.0f), S::Splat(k.top))));
    }
}

// The keys of the step at pixel i of a chunk, from rows scaled to keys.
TARN_LANES_INLINE void LocateKeys(const Unpacked& in, int i, const SingleRows& k, CellKeys& out) {
    using S = Sse2Singles;
    RowPositions<S>(S::Floats(S::Load(in.y + i)), S::Floats(S::Load(in.cbSum + i)), S::Floats(S::Load(in.crSum + i)),
                    k, k, k.decodeShaped,
                    [&](int c, S::I q) __attribute__((always_inline)) { S::Store(out.key[c] + i, q); });
}

// The bytes' pass finishes eight pixels a step and marks the doubtful
// ones, which are then decoded by the rule after the steps, whose loop then
// holds no call.
constexpr int kFinishStep = 8;
static_assert(kChunkPixels % kFinishStep == 0);

// The doubtful pixels among a chunk's first `pixels`, at d, from
// decode(n): pixel n's mark is bit 2 × (n % 8) + 1 of marks[n / 8].
template <class Decode>
TARN_LANES_INLINE void DecodeDoubtful(const int* marks, int pixels, uint8_t* d, Decode decode) {
    for (int i = 0; i < pixels; i += kFinishStep) {
        const int count = std::min(kFinishStep, pixels - i);
        for (int mask = marks[i / kFinishStep] & ((1 << (2 * count)) - 1); mask != 0; mask &= mask - 1) {
            const int n = i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
            const uint32_t pixel = decode(n);
            std::memcpy(d + 4 * n, &pixel, 4);
        }
    }
}

// The entries of eight keys in 16-bit lanes, lane j's key keys[slot(j)].
template <class Slot>
TARN_LANES_INLINE __m128i KeyBytes(const int32_t* keys, const uint16_t* bytes, Slot slot) {
    __m128i v = _mm_cvtsi32_si128(bytes[keys[slot(0)]]);
    v = _mm_insert_epi16(v, bytes[keys[slot(1)]], 1);
    v = _mm_insert_epi16(v, bytes[keys[slot(2)]], 2);
    v = _mm_insert_epi16(v, bytes[keys[slot(3)]], 3);
    v = _mm_insert_epi16(v, bytes[keys[slot(4)]], 4);
    v = _mm_insert_epi16(v, bytes[keys[slot(5)]], 5);
    v = _mm_insert_epi16(v, bytes[keys[slot(6)]], 6);
    return _mm_insert_epi16(v, bytes[keys[slot(7)]], 7);
}

// Eight pixels' entries as ARGB at d; answers the marks of the doubtful
// ones, lane n's at bit 2n + 1.
TARN_LANES_INLINE int PairArgb(__m128i red, __m128i green, __m128i blue, uint8_t* d) {
    // 16-bit (255, R) and (G, B), interleaved into the pixels.
    const __m128i alphaRed = _mm_or_si128(_mm_slli_epi16(red, 8), _mm_set1_epi16(0xFF));
    const __m128i greenBlue = _mm_or_si128(green, _mm_slli_epi16(blue, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(alphaRed, greenBlue));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(alphaRed, greenBlue));
    // kDoubtful's bit 15 is the sign bit of each lane's high byte.
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(red, green), blue)) & 0xAAAA;
}

// The eight pixels from pixel i of a chunk as ARGB at d, as PairArgb.
TARN_LANES_INLINE int FinishKeys(const CellKeys& p, int i, const uint16_t* bytes, uint8_t* d) {
    auto inOrder = [i](int j) __attribute__((always_inline)) { return i + j; };
    return PairArgb(KeyBytes(p.key[0], bytes, inOrder), KeyBytes(p.key[1], bytes, inOrder),
                    KeyBytes(p.key[2], bytes, inOrder), d);
}

// ---- 'v210' → ARGB by keys, four groups at once at SSE2, eight above ----
//
// The groups' words are transposed so that each of a group's twelve
// samples fills one vector, a lane a group: pixel k of group g sits in lane
// g of pixel k's vectors, straight from the words without a shuffle of the
// pixels. The keys keep that order, and each finished pixel reads its own
// from slot k × (groups) + g.

// Four groups in the single-precision lanes of SSE2.
struct QuadLanes {
    using S = Sse2Singles;
    using I = __m128i;
    static constexpr int kGroups = 4;

    // Group g.
    static TARN_LANES_INLINE I Load(const uint8_t* groups, int g) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups + g * kV210GroupBytes));
    }
    static TARN_LANES_INLINE I Low32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
    static TARN_LANES_INLINE I High32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
    static TARN_LANES_INLINE I Low64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
    static TARN_LANES_INLINE I High64(I a, I b) { return _mm_unpackhi_epi64(a, b); }
    static TARN_LANES_INLINE I Sample(I word, int shift) {
        return _mm_and_si128(_mm_srli_epi32(word, shift), _mm_set1_epi32(kV210TenBitMax));
    }
    // Each lane's next group's sample from `first`, the last lane's `last`.
    static TARN_LANES_INLINE I NextGroups(I first, I last) {
        return _mm_or_si128(_mm_srli_si128(first, 4), _mm_and_si128(last, _mm_setr_epi32(0, 0, 0, -1)));
    }
    static TARN_LANES_INLINE I Splat(int v) { return _mm_set1_epi32(v); }
    static TARN_LANES_INLINE S::F Less(I v, int offset) { return S::Floats(_mm_sub_epi32(v, _mm_set1_epi32(offset))); }
};

// Eight groups in the single-precision lanes of AVX2: groups 0-3 in the
// low halves and 4-7 in the high, which SSE2's transpose takes half by
// half.
struct OctetLanes {
    using S = Avx2Singles;
    using I = __m256i;
    static constexpr int kGroups = 8;

    // Groups g and g + 4.
    static TARN_TARGET_AVX2 inline I Load(const uint8_t* groups, int g) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(groups + (g + 4) * kV210GroupBytes),
                                   reinterpret_cast<const __m128i*>(groups + g * kV210GroupBytes));
    }
    static TARN_TARGET_AVX2 inline I Low32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
    static TARN_TARGET_AVX2 inline I High32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
    static TARN_TARGET_AVX2 inline I Low64(I a, I b) { return _mm256_unpacklo_epi64(a, b); }
    static TARN_TARGET_AVX2 inline I High64(I a, I b) { return _mm256_unpackhi_epi64(a, b); }
    static TARN_TARGET_AVX2 inline I Sample(I word, int shift) {
        return _mm256_and_si256(_mm256_srli_epi32(word, shift), _mm256_set1_epi32(kV210TenBitMax));
    }
    static TARN_TARGET_AVX2 inline I NextGroups(I first, I last) {
        return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(first, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)), last,
                                  0x80);
    }
    static TARN_TARGET_AVX2 inline I Splat(int v) { return _mm256_set1_epi32(v); }
    static TARN_TARGET_AVX2 inline S::F Less(I v, int offset) {
        return S::Floats(_mm256_sub_epi32(v, _mm256_set1_epi32(offset)));
    }
};

// The set's words transposed (within each 128-bit half): words[w] holds
// word w of each group.
template <class P>
TARN_LANES_INLINE void LoadWords(const uint8_t* groups, typename P::I (&words)[4]) {
    using I = typename P::I;
    const I g0 = P::Load(groups, 0), g1 = P::Load(groups, 1), g2 = P::Load(groups, 2), g3 = P::Load(groups, 3);
    const I low01 = P::Low32(g0, g1), low23 = P::Low32(g2, g3);
    const I high01 = P::High32(g0, g1), high23 = P::High32(g2, g3);
    words[0] = P::Low64(low01, low23);
    words[1] = P::High64(low01, low23);
    words[2] = P::Low64(high01, high23);
    words[3] = P::High64(high01, high23);
}

template <int kGroups>
constexpr int kSetPixels = kGroups * kV210GroupPixels;
static_assert(kSetPixels<4> % kFinishStep == 0);

template <int kGroups>
struct GroupKeys {
    alignas(32) int32_t key[3][kSetPixels<kGroups>];
};

// Pixels whose keys are made before their bytes are read: eight sets of
// four groups, four of eight.
constexpr int kBatchPixels = 192;

template <int kGroups>
constexpr int GroupSlot(int n) {
    return (n % kV210GroupPixels) * kGroups + n / kV210GroupPixels;
}

// The keys of the set's pixels; the last group's pixel 5 mixes with the
// next group's first chroma, or at the row's end with its own.
template <class P, bool kFilter, bool kShaped>
TARN_LANES_INLINE void LocateGroups(const uint8_t* groups, bool rowEnds, const SingleRows& k,
                                    const SingleRows& doubled, GroupKeys<P::kGroups>& out) {
    using S = typename P::S;
    using I = typename P::I;
    I words[4];
    LoadWords<P>(groups, words);
    auto sample = [&](int w, int shift) __attribute__((always_inline)) { return P::Sample(words[w], shift); };
    // Words: Cb0 Y0 Cr0, Y1 Cb2 Y2, Cr2 Y3 Cb4, Y4 Cr4 Y5 at bits 0, 10, 20.
    const I luma[6] = {sample(0, 10), sample(1, 0), sample(1, 20), sample(2, 10), sample(3, 0), sample(3, 20)};
    const I cb[3] = {sample(0, 0), sample(1, 10), sample(2, 20)};
    const I cr[3] = {sample(0, 20), sample(2, 0), sample(3, 10)};
    // The pairs' right neighbours for odd pixels: the next pair, or for
    // pixel 5 the next group's first.
    uint32_t next = 0;
    if (kFilter && !rowEnds) next = load_le32(groups + P::kGroups * kV210GroupBytes);
    auto following = [&](const I* c, int nextSample) __attribute__((always_inline)) {
        return P::NextGroups(c[0], rowEnds ? c[2] : P::Splat(nextSample));
    };
    const I cbNext = kFilter ? following(cb, static_cast<int>(next & kV210TenBitMax)) : cb[2];
    const I crNext = kFilter ? following(cr, static_cast<int>((next >> 20) & kV210TenBitMax)) : cr[2];
    // Each chroma less 512 in single precision, where the pairs' sums are
    // exact; a pixel that takes its own pair's twice uses the doubled rows.
    auto centred = [&](I c) __attribute__((always_inline)) { return P::Less(c, kV210ChromaOffset); };
    const typename S::F cbF[4] = {centred(cb[0]), centred(cb[1]), centred(cb[2]), centred(cbNext)};
    const typename S::F crF[4] = {centred(cr[0]), centred(cr[1]), centred(cr[2]), centred(crNext)};
#pragma GCC unroll 6
    for (int p = 0; p < kV210GroupPixels; ++p) {
        const int pair = p / 2, mix = kFilter && p % 2 == 1 ? pair + 1 : pair;
        const typename S::F y = P::Less(luma[p], kV210LumaOffset);
        auto store = [&](int c, typename S::I q) __attribute__((always_inline)) {
            S::Store(out.key[c] + p * P::kGroups, q);
        };
        if (pair == mix) {
            RowPositions<S>(y, cbF[pair], crF[pair], k, doubled, std::bool_constant<kShaped>{}, store);
        } else {
            RowPositions<S>(y, S::Add(cbF[pair], cbF[mix]), S::Add(crF[pair], crF[mix]), k, k,
                            std::bool_constant<kShaped>{}, store);
        }
    }
}

// The set's pixels from kFirst, eight, as ARGB at d; answers their marks
// as PairArgb.
template <int kGroups, int kFirst>
TARN_LANES_INLINE int FinishGroupStep(const GroupKeys<kGroups>& p, const uint16_t* bytes, uint8_t* d) {
    auto slot = [](int j) __attribute__((always_inline)) { return GroupSlot<kGroups>(kFirst + j); };
    return PairArgb(KeyBytes(p.key[0], bytes, slot), KeyBytes(p.key[1], bytes, slot),
                    KeyBytes(p.key[2], bytes, slot), d + 4 * kFirst);
}

struct FrameArgs {
    const char* src;
    char* dst;
    int width, height, srcRowBytes, dstRowBytes;
    const ColorMatrix& matrix;
    const InterpolationTable& table;
    // ARGB's bytes by key (tenbitbytecells.h), where the table allows them.
    const uint16_t* cellBytes;
};

// Unpacks the frame a chunk at a time and hands each to
// decode(pixels, out), out its first destination pixel.
template <class L, bool kB64A, bool kFilter, class Decode>
TARN_LANES_INLINE void ForEachChunk(const FrameArgs& a, Unpacked& unpacked, Decode decode) {
    const ptrdiff_t srcStep = RowAdvance(a.srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(a.dstRowBytes, kB64A ? kB64aRowMultiple : kRowMultiple);
    for (int row = 0; row < a.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
        for (int first = 0; first < a.width; first += kChunkPixels, s += kChunkGroups * kV210GroupBytes) {
            const int left = a.width - first;
            const int pixels = std::min(kChunkPixels, left);
            UnpackChunk<L, kFilter>(s, pixels, left, unpacked);
            decode(pixels, d + first * kPixelBytes<kB64A>);
        }
    }
}

// Stores a step of kBytes through store(at) at out, or its first `bytes`
// where the row ends inside it.
template <int kBytes, class Store>
TARN_LANES_INLINE void StoreStep(uint8_t* out, int bytes, Store store) {
    if (bytes == kBytes) {
        store(out);
    } else {
        alignas(32) uint8_t step[kBytes];
        store(step);
        std::memcpy(out, step, static_cast<size_t>(bytes));
    }
}

// What the rows of sets of kGroups read and keep between them.
template <int kGroups>
struct GroupRows {
    explicit GroupRows(const FrameArgs& a)
        : frame(a), keyRows(SingleRows(a.matrix).Keys()), doubledKeyRows(keyRows.ChromaDoubled()), bytes(a.cellBytes) {}

    // A pixel some of whose entries, read through key[c][slot] for channel
    // c, were doubtful: the sure ones' bytes, and the rule's for the others.
    template <size_t kPixels>
    uint32_t Rechecked(PixelSamples s, const int32_t (&key)[3][kPixels], int slot) const {
        uint32_t pixel = 0xFF;
        for (int c = 0; c < 3; ++c) {
            const int entry = bytes[key[c][slot]];
            const int byte =
                entry & TenBitByteCells::kDoubtful ? ExactByte(s, c, frame.matrix, frame.table.at()) : entry;
            pixel |= static_cast<uint32_t>(byte) << ArgbShift(c);
        }
        return pixel;
    }

    static constexpr int kBatch = kBatchPixels / kSetPixels<kGroups>;
    const FrameArgs& frame;
    const SingleRows keyRows, doubledKeyRows;
    // Held apart from the frame, so that the pixels' stores do not make the
    // loop read them again.
    const uint16_t* bytes;
    GroupKeys<kGroups> batch[kBatch];
    CellKeys tail;
    Unpacked unpacked{};
};

// The doubtful pixels of a set at d, each from its group's words. About
// one pixel in three hundred has one, so this stays out of line and cold.
template <bool kFilter, int kGroups>
[[gnu::noinline, gnu::cold]] void DecodeDoubtfulInSet(const GroupRows<kGroups>& r, const GroupKeys<kGroups>& keys,
                                                      const uint8_t* groups, bool rowEnds, const int* marks,
                                                      uint8_t* d) {
    for (int step = 0; step < kSetPixels<kGroups> / kFinishStep; ++step) {
        // A pixel's mark is bit 2j + 1 of its step's, j its place in the step.
        for (int mask = marks[step] & 0xAAAA; mask != 0; mask &= mask - 1) {
            const int n = step * kFinishStep + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
            const int group = n / kV210GroupPixels;
            const uint8_t* words = groups + group * kV210GroupBytes;
            const PixelSamples s = GroupPixel(UnpackV210Group(words, kV210GroupPixels), words, n % kV210GroupPixels,
                                              kV210GroupPixels, kFilter, rowEnds && group == kGroups - 1);
            const uint32_t pixel = r.Rechecked(s, keys.key, GroupSlot<kGroups>(n));
            std::memcpy(d + 4 * n, &pixel, 4);
        }
    }
}

// The steps of a set's pixels, as ARGB at d; answers each step's marks.
template <int kGroups, size_t... kSteps>
TARN_LANES_INLINE int FinishSet(const GroupKeys<kGroups>& keys, const uint16_t* bytes, uint8_t* d, int* marks,
                                std::index_sequence<kSteps...>) {
    return ((marks[kSteps] = FinishGroupStep<kGroups, kSteps * kFinishStep>(keys, bytes, d)) | ...);
}

// `count` sets of a row from `groups`, their first pixel `at` of the
// row, to ARGB at d. The keys of all come first and the bytes after: the
// reads of a set's keys then no longer wait on their stores. Their doubtful
// pixels come last, so that the bytes' loop holds no branch whose rare
// turn throws away the work begun behind it.
template <class P, bool kFilter>
TARN_LANES_INLINE void DecodeSets(GroupRows<P::kGroups>& r, const uint8_t* groups, int at, int count, uint8_t* d) {
    constexpr int kGroups = P::kGroups, kPixels = kSetPixels<kGroups>;
    const int width = r.frame.width;
    auto rowEnds = [&](int q) __attribute__((always_inline)) { return at + (q + 1) * kPixels == width; };
    const SingleRows keyRows = r.keyRows, doubledKeyRows = r.doubledKeyRows;  // held apart, as the bytes are
    auto locate = [&](auto shaped) __attribute__((always_inline)) {
        for (int q = 0; q < count; ++q) {
            LocateGroups<P, kFilter, decltype(shaped)::value>(groups + q * kGroups * kV210GroupBytes, rowEnds(q),
                                                              keyRows, doubledKeyRows, r.batch[q]);
        }
    };
    if (keyRows.decodeShaped) {
        locate(std::true_type{});
    } else {
        locate(std::false_type{});
    }
    int marks[GroupRows<kGroups>::kBatch][kPixels / kFinishStep];
    int any[GroupRows<kGroups>::kBatch];
    for (int q = 0; q < count; ++q) {
        any[q] = FinishSet(r.batch[q], r.bytes, d + 4 * (at + q * kPixels), marks[q],
                           std::make_index_sequence<kPixels / kFinishStep>{});
    }
    for (int q = 0; q < count; ++q) {
        if (any[q]) {
            DecodeDoubtfulInSet<kFilter>(r, r.batch[q], groups + q * kGroups * kV210GroupBytes, rowEnds(q), marks[q],
                                         d + 4 * (at + q * kPixels));
        }
    }
}

// The row's last `pixels` (fewer than a set) from `groups` to ARGB at d,
// a chunk as the other paths take it.
template <bool kFilter, int kGroups>
TARN_LANES_INLINE void DecodeRowTail(GroupRows<kGroups>& r, const uint8_t* groups, int pixels, uint8_t* d) {
    UnpackChunk<Sse2Lanes, kFilter>(groups, pixels, pixels, r.unpacked);
    // Whole steps of keys: the samples past the row's end are an earlier
    // chunk's, or zero.
    for (int i = 0; i < pixels; i += kFinishStep) {
        LocateKeys(r.unpacked, i, r.keyRows, r.tail);
        LocateKeys(r.unpacked, i + Sse2Singles::kCount, r.keyRows, r.tail);
    }
    int marks[kChunkPixels / kFinishStep], any = 0;
    for (int i = 0; i < pixels; i += kFinishStep) {
        StoreStep<kFinishStep * 4>(d + 4 * i, std::min(kFinishStep, pixels - i) * 4,
                                   [&](uint8_t* out) __attribute__((always_inline)) {
                                       any |= marks[i / kFinishStep] = FinishKeys(r.tail, i, r.bytes, out);
                                   });
    }
    if (any) {
        DecodeDoubtful(marks, pixels, d, [&](int n) { return r.Rechecked(SamplesAt(r.unpacked, n), r.tail.key, n); });
    }
}

// 'v210' → ARGB by keys: each row's sets of groups in batches, then its
// last pixels. A read of the key's byte is quicker than the cell's compare
// and choice.
template <class P, bool kFilter>
TARN_LANES_INLINE void DecodeArgbSets(const FrameArgs& a) {
    constexpr int kGroups = P::kGroups, kPixels = kSetPixels<kGroups>;
    GroupRows<kGroups> r(a);
    const ptrdiff_t srcStep = RowAdvance(a.srcRowBytes), dstStep = RowAdvance(a.dstRowBytes, kRowMultiple);
    const int sets = a.width / kPixels;
    for (int row = 0; row < a.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
        for (int first = 0; first < sets; first += r.kBatch) {
            DecodeSets<P, kFilter>(r, s + first * kGroups * kV210GroupBytes, first * kPixels,
                                   std::min(r.kBatch, sets - first), d);
        }
        const int done = sets * kPixels;
        if (done < a.width) {
            DecodeRowTail<kFilter>(r, s + sets * kGroups * kV210GroupBytes, a.width - done, d + 4 * done);
        }
    }
}

template <class L, bool kB64A, bool kFilter>
TARN_LANES_INLINE void DecodeFrameIn(const FrameArgs& a) {
    constexpr int kBytes = kPixelBytes<kB64A>;
    Unpacked unpacked{};
    if constexpr (!kB64A) {
        if (a.cellBytes) {
            DecodeArgbSets<std::conditional_t<L::kCount == 2, QuadLanes, OctetLanes>, kFilter>(a);
            return;
        }
    }
    typename L::Double m[9];
    for (int i = 0; i < 9; ++i) m[i] = L::Splat(a.matrix[i]);
    Positions<L> positions;
    ForEachChunk<L, kB64A, kFilter>(a, unpacked, [&](int pixels, uint8_t* d) __attribute__((always_inline)) {
        for (int i = 0; i < pixels; i += L::kCount) Locate<L>(unpacked, i, m, a.table.top, positions);
        for (int i = 0; i < pixels; i += L::kCount) {
            const typename L::Int red = Finished<L, kB64A>(positions, 0, i, a.table);
            const typename L::Int green = Finished<L, kB64A>(positions, 1, i, a.table);
            const typename L::Int blue = Finished<L, kB64A>(positions, 2, i, a.table);
            StoreStep<L::kCount * kBytes>(d + i * kBytes, std::min(L::kCount, pixels - i) * kBytes,
                                          [&](uint8_t* out) __attribute__((always_inline)) {
                                              StorePixels<L, kB64A>(out, red, green, blue);
                                          });
        }
    });
}

// The frame body for DecodeFrameBodies.
struct Decoder {
    static constexpr bool kAvx512 = true;
    template <class L, bool kB64A, bool kFilter>
    static TARN_LANES_INLINE void Frame(const FrameArgs& a) {
        DecodeFrameIn<L, kB64A, kFilter>(a);
    }
};

// The cells' bytes for a table and error; kept from this thread's last
// call, as a stream's frames share them, and made again when the table or
// the error differs.
const uint16_t* CellBytesFor(const double* table, double error) {
    struct Made {
        std::array<double, kTenBitTableTop + 1> table;
        double error;
        std::optional<TenBitByteCells> cells;
    };
    thread_local std::optional<Made> last;
    if (!last || last->error != error || std::memcmp(last->table.data(), table, sizeof last->table) != 0) {
        last.emplace();
        std::copy(table, table + last->table.size(), last->table.begin());
        last->error = error;
        last->cells = TenBitByteCells::Make(table, error);
    }
    if (!last->cells) return nullptr;
    if (!last->cells->bytes()) last->cells->MakeBytes();
    return last->cells->bytes();
}

}  // namespace

void DecodeV210Frame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                     const ColorMatrix& matrix, const InterpolationTable& table, bool chromaFilter,
                     V210DecodedPixels pixels) {
    if (width <= 0 || height <= 0) return;
    const uint16_t* cellBytes = nullptr;
    if (pixels == V210DecodedPixels::kArgb && table.top == kTenBitTableTop) {
        cellBytes = CellBytesFor(table.at(), SingleRows(matrix).error);
    }
    const FrameArgs frame{src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, cellBytes};
    DecodeFrameBodies<Decoder, FrameArgs>::RunInBands(frame, pixels == V210DecodedPixels::kB64A, chromaFilter);
}
