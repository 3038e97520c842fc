#include "componentsupport/translators/v210decoderows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "componentsupport/translators/b64apixelstores.h"
#include "componentsupport/translators/decodeframebodies.h"
#include "componentsupport/translators/stagedlookup.h"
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

// The row's last, partial group of `pixels` from pixel `at` of the chunk.
void UnpackPartialGroup(const uint8_t* group, int pixels, bool chromaFilter, Unpacked& out, int at) {
    const V210Samples v = UnpackV210Group(group, pixels);
    for (int n = 0; n < pixels; ++n) {
        const int chroma = 2 * (n & ~1);
        const ChromaPair own{v[chroma], v[chroma + 2]};
        ChromaPair mix = own;
        if (n % 2 == 1 && chromaFilter && n + 1 < pixels) mix = RightChroma(v, group, n, pixels);
        out.y[at + n] = v[2 * n + 1] - kV210LumaOffset;
        out.cbSum[at + n] = own.cb + mix.cb - kTwoChroma;
        out.crSum[at + n] = own.cr + mix.cr - kTwoChroma;
    }
}

// One whole group from pixel `at` of the chunk, in straight-line code.
// Pixel 5 mixes with the next group's first chroma, or at the row's end
// with its own, which keeps it.
template <bool kFilter>
TARN_LANES_INLINE void UnpackWholeGroup(const uint8_t* group, bool rowEnds, Unpacked& out, int at) {
    uint32_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = load_le32(group + 4 * k);
    auto sample = [](uint32_t word, int shift) { return static_cast<int32_t>((word >> shift) & kV210TenBitMax); };
    const int32_t y[6] = {sample(w[0], 10), sample(w[1], 0), sample(w[1], 20),
                          sample(w[2], 10), sample(w[3], 0), sample(w[3], 20)};
    // Each pair's chroma, and a fourth pair's: the next group's first.
    int32_t cb[4] = {sample(w[0], 0), sample(w[1], 10), sample(w[2], 20), 0};
    int32_t cr[4] = {sample(w[0], 20), sample(w[2], 0), sample(w[3], 10), 0};
    cb[3] = cb[2];
    cr[3] = cr[2];
    if (kFilter && !rowEnds) {
        const uint32_t next = load_le32(group + kV210GroupBytes);
        cb[3] = sample(next, 0);
        cr[3] = sample(next, 20);
    }
    for (int p = 0; p < 3; ++p) {
        const int n = at + 2 * p;
        const int right = kFilter ? p + 1 : p;
        out.y[n] = y[2 * p] - kV210LumaOffset;
        out.y[n + 1] = y[2 * p + 1] - kV210LumaOffset;
        out.cbSum[n] = 2 * cb[p] - kTwoChroma;
        out.crSum[n] = 2 * cr[p] - kTwoChroma;
        out.cbSum[n + 1] = cb[p] + cb[right] - kTwoChroma;
        out.crSum[n + 1] = cr[p] + cr[right] - kTwoChroma;
    }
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
TARN_TARGET_AVX512 inline __m512i Samples(__m512i words, __m512i next, __m512i index, __m512i shift) {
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

TARN_TARGET_AVX512 inline __m256i LoadEightInts(const int32_t* at) {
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
TARN_TARGET_AVX512 inline __m256i EightBitsAt(__m256i v, int shift) {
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

struct FrameArgs {
    const char* src;
    char* dst;
    int width, height, srcRowBytes, dstRowBytes;
    const ColorMatrix& matrix;
    const InterpolationTable& table;
};

template <class L, bool kB64A, bool kFilter>
TARN_LANES_INLINE void DecodeFrameIn(const FrameArgs& a) {
    typename L::Double m[9];
    for (int i = 0; i < 9; ++i) m[i] = L::Splat(a.matrix[i]);
    constexpr int kBytes = kPixelBytes<kB64A>;
    const ptrdiff_t srcStep = RowAdvance(a.srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(a.dstRowBytes, kB64A ? kB64aRowMultiple : kRowMultiple);
    Unpacked unpacked{};
    Positions<L> positions;
    for (int row = 0; row < a.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
        for (int first = 0; first < a.width; first += kChunkPixels, s += kChunkGroups * kV210GroupBytes) {
            const int left = a.width - first;
            const int pixels = std::min(kChunkPixels, left);
            UnpackChunk<L, kFilter>(s, pixels, left, unpacked);
            for (int i = 0; i < pixels; i += L::kCount) Locate<L>(unpacked, i, m, a.table.top, positions);
            for (int i = 0; i < pixels; i += L::kCount) {
                const typename L::Int red = Finished<L, kB64A>(positions, 0, i, a.table);
                const typename L::Int green = Finished<L, kB64A>(positions, 1, i, a.table);
                const typename L::Int blue = Finished<L, kB64A>(positions, 2, i, a.table);
                uint8_t* out = d + (first + i) * kBytes;
                if (i + L::kCount <= pixels) {
                    StorePixels<L, kB64A>(out, red, green, blue);
                } else {
                    alignas(16) uint8_t step[L::kCount * kBytes];
                    StorePixels<L, kB64A>(step, red, green, blue);
                    std::memcpy(out, step, static_cast<size_t>(pixels - i) * kBytes);
                }
            }
        }
    }
}

// The frame body for DecodeFrameBodies.
struct Decoder {
    static constexpr bool kAvx512 = true;
    template <class L, bool kB64A, bool kFilter>
    static TARN_LANES_INLINE void Frame(const FrameArgs& a) {
        DecodeFrameIn<L, kB64A, kFilter>(a);
    }
};

}  // namespace

void DecodeV210Frame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                     const ColorMatrix& matrix, const InterpolationTable& table, bool chromaFilter,
                     V210DecodedPixels pixels) {
    if (width <= 0 || height <= 0) return;
    const FrameArgs frame{src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table};
    DecodeFrameBodies<Decoder, FrameArgs>::RunInBands(frame, pixels == V210DecodedPixels::kB64A, chromaFilter);
}
