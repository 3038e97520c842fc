#include "componentsupport/v210decoderows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "componentsupport/b64apixelstores.h"
#include "componentsupport/translatorconvention.h"
#include "componentsupport/translatorlanes.h"
#include "componentsupport/translatorvector.h"
#include "componentsupport/v210groups.h"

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

// One group of `pixels` from pixel `at` of the chunk; `rowEnds` when its
// last pixel is the row's.
void UnpackGroup(const uint8_t* group, int pixels, bool rowEnds, bool chromaFilter, Unpacked& out, int at) {
    const V210Samples v = UnpackV210Group(group, pixels);
    for (int n = 0; n < pixels; ++n) {
        const int chroma = 2 * (n & ~1);
        const ChromaPair own{v[chroma], v[chroma + 2]};
        ChromaPair mix = own;
        if (n % 2 == 1 && chromaFilter && (n + 1 < pixels || !rowEnds)) mix = RightChroma(v, group, n, pixels);
        out.y[at + n] = v[2 * n + 1] - kV210LumaOffset;
        out.cbSum[at + n] = own.cb + mix.cb - kTwoChroma;
        out.crSum[at + n] = own.cr + mix.cr - kTwoChroma;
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

// `pixels` pixels of a chunk starting at group `s`, `left` pixels before
// the row's end.
template <class L, bool kFilter>
TARN_LANES_INLINE void UnpackChunk(const uint8_t* s, int pixels, int left, Unpacked& out) {
    int n = 0;
    if constexpr (L::kCount == 4) {
        for (; n + 2 * kV210GroupPixels <= pixels; n += 2 * kV210GroupPixels, s += 2 * kV210GroupBytes) {
            UnpackGroupPair<kFilter>(s, n + 2 * kV210GroupPixels >= left, out, n);
        }
    }
    for (; n < pixels; n += kV210GroupPixels, s += kV210GroupBytes) {
        UnpackGroup(s, std::min(kV210GroupPixels, pixels - n), n + kV210GroupPixels >= left, kFilter, out, n);
    }
}

template <class L>
TARN_LANES_INLINE typename L::Int LoadInts(const int32_t* at) {
    if constexpr (L::kCount == 4) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    }
}

template <bool kB64A>
constexpr int kPixelBytes = kB64A ? 8 : 4;

// One row of the decoding matrix, the look-up and the rounding: (int)(v + 2)
// clamped to 0 … 1023 for ARGB, v × 64 + 0.5 clamped to 0 … 65535 for 'b64a'.
template <class L, bool kB64A>
TARN_LANES_INLINE typename L::Int Component(const typename L::Double* row, typename L::Double cb, typename L::Double y,
                                            typename L::Double cr, const InterpolationTable& table) {
    const typename L::Double v = LanesLookUpInterpolated<L>(
        table, L::Add(L::Add(L::Mul(row[0], cb), L::Mul(row[1], y)), L::Mul(row[2], cr)));
    if constexpr (kB64A) {
        return LanesRound16<L>(v);
    } else {
        return LanesClampTruncate<L>(L::Add(v, L::Splat(2.0)), kV210TenBitMax);
    }
}

// A step's pixels: (255, R, G, B) from the 10-bit values shifted right by
// 2, or 16-bit (65535, R, G, B) big-endian.
template <class L, bool kB64A>
TARN_LANES_INLINE void StorePixels(uint8_t* d, typename L::Int red, typename L::Int green, typename L::Int blue) {
    if constexpr (kB64A && L::kCount == 4) {
        StoreFourB64APixels(d, red, green, blue);
    } else if constexpr (kB64A) {
        StoreTwoB64APixels(d, red, green, blue);
    } else {
        const __m128i argb =
            _mm_or_si128(_mm_or_si128(_mm_set1_epi32(0xFF), _mm_slli_epi32(_mm_srli_epi32(red, 2), 8)),
                         _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(green, 2), 16), _mm_slli_epi32(_mm_srli_epi32(blue, 2), 24)));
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
    const typename L::Double half = L::Splat(0.5);
    constexpr int kBytes = kPixelBytes<kB64A>;
    const ptrdiff_t srcStep = RowAdvance(a.srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(a.dstRowBytes, kB64A ? kB64aRowMultiple : kRowMultiple);
    Unpacked unpacked{};
    for (int row = 0; row < a.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
        for (int first = 0; first < a.width; first += kChunkPixels, s += kChunkGroups * kV210GroupBytes) {
            const int left = a.width - first;
            const int pixels = std::min(kChunkPixels, left);
            UnpackChunk<L, kFilter>(s, pixels, left, unpacked);
            for (int i = 0; i < pixels; i += L::kCount) {
                const typename L::Double y = L::FromInt(LoadInts<L>(unpacked.y + i));
                const typename L::Double cb = L::Mul(L::FromInt(LoadInts<L>(unpacked.cbSum + i)), half);
                const typename L::Double cr = L::Mul(L::FromInt(LoadInts<L>(unpacked.crSum + i)), half);
                const typename L::Int red = Component<L, kB64A>(m + 6, cb, y, cr, a.table);
                const typename L::Int green = Component<L, kB64A>(m + 3, cb, y, cr, a.table);
                const typename L::Int blue = Component<L, kB64A>(m, cb, y, cr, a.table);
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

using FrameBody = void (*)(const FrameArgs&);

template <bool kB64A, bool kFilter>
void FrameSse2(const FrameArgs& a) {
    DecodeFrameIn<Sse2Lanes, kB64A, kFilter>(a);
}

template <bool kB64A, bool kFilter>
TARN_TARGET_AVX2 void FrameAvx2(const FrameArgs& a) {
    DecodeFrameIn<Avx2Lanes, kB64A, kFilter>(a);
}

// By level, then 'b64a', then the chroma filter.
constexpr FrameBody kFrameBodies[2][2][2] = {
    {{FrameSse2<false, false>, FrameSse2<false, true>}, {FrameSse2<true, false>, FrameSse2<true, true>}},
    {{FrameAvx2<false, false>, FrameAvx2<false, true>}, {FrameAvx2<true, false>, FrameAvx2<true, true>}},
};

}  // namespace

void DecodeV210Frame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                     const ColorMatrix& matrix, const InterpolationTable& table, bool chromaFilter,
                     V210DecodedPixels pixels) {
    if (width <= 0 || height <= 0) return;
    const int level = ActiveVectorLevel() == VectorLevel::kAVX2 ? 1 : 0;
    kFrameBodies[level][pixels == V210DecodedPixels::kB64A][chromaFilter](
        {src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table});
}
