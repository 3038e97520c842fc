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

// A chunk's look-up positions for red, green and blue: each pixel's
// matrix result clamped to −1 … top as the entry index i and the fraction
// f = x − i. Indices kept in memory are read back by scalar loads, which
// beat extracting them from the lanes.
struct Positions {
    alignas(32) int32_t index[3][kChunkPixels];
    alignas(32) double fraction[3][kChunkPixels];
};

// The decoding matrix's rows for red, green and blue.
constexpr int kMatrixRow[3] = {6, 3, 0};

TARN_LANES_INLINE void StoreDoubles(double* at, __m128d v) { _mm_store_pd(at, v); }
TARN_TARGET_AVX2 inline void StoreDoubles(double* at, __m256d v) { _mm256_store_pd(at, v); }
TARN_LANES_INLINE __m128d LoadDoubles(const double* at, Sse2Lanes) { return _mm_load_pd(at); }
TARN_TARGET_AVX2 inline __m256d LoadDoubles(const double* at, Avx2Lanes) { return _mm256_load_pd(at); }

template <class L>
TARN_LANES_INLINE void StoreInts(int32_t* at, typename L::Int v) {
    if constexpr (L::kCount == 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(at), v);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), v);
    }
}

// x truncated toward zero, as a double. The rounding instruction gives −0
// where the conversions give +0 (for −1 < x ≤ −0), and so a fraction of −0
// for +0 or +0 for −0: the look-up's value then differs at most in the
// sign of a zero, which every rounding after it turns into the same code.
TARN_LANES_INLINE __m128d TruncatedToDouble(__m128d x, Sse2Lanes) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(x)); }
TARN_TARGET_AVX2 inline __m256d TruncatedToDouble(__m256d x, Avx2Lanes) {
    return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// The matrix and the look-up's first half for the step at pixel i.
template <class L>
TARN_LANES_INLINE void Locate(const Unpacked& in, int i, const typename L::Double* m, double top, Positions& out) {
    const typename L::Double half = L::Splat(0.5);
    const typename L::Double y = L::FromInt(LoadInts<L>(in.y + i));
    const typename L::Double cb = L::Mul(L::FromInt(LoadInts<L>(in.cbSum + i)), half);
    const typename L::Double cr = L::Mul(L::FromInt(LoadInts<L>(in.crSum + i)), half);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
        const typename L::Double* row = m + kMatrixRow[c];
        typename L::Double x = L::Add(L::Add(L::Mul(row[0], cb), L::Mul(row[1], y)), L::Mul(row[2], cr));
        x = L::Min(L::Max(x, L::Splat(-1.0)), L::Splat(top));
        StoreInts<L>(out.index[c] + i, L::Truncate(x));
        StoreDoubles(out.fraction[c] + i, L::Sub(x, TruncatedToDouble(x, L{})));
    }
}

// Entries i and i + 1 of each lane's i; entry −1 of the padded table is T[0].
TARN_LANES_INLINE void FetchPairs(const double* entry0, const int32_t* index, __m128d& low, __m128d& high, Sse2Lanes) {
    const __m128d a = _mm_loadu_pd(entry0 + index[0]), b = _mm_loadu_pd(entry0 + index[1]);
    low = _mm_unpacklo_pd(a, b);
    high = _mm_unpackhi_pd(a, b);
}
TARN_TARGET_AVX2 inline void FetchPairs(const double* entry0, const int32_t* index, __m256d& low, __m256d& high,
                                        Avx2Lanes) {
    const __m256d ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(entry0 + index[0])),
                                            _mm_loadu_pd(entry0 + index[2]), 1);
    const __m256d bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(entry0 + index[1])),
                                            _mm_loadu_pd(entry0 + index[3]), 1);
    low = _mm256_unpacklo_pd(ac, bd);
    high = _mm256_unpackhi_pd(ac, bd);
}

// The look-up's second half, entry i × (1 − f) + entry i + 1 × f, of
// component c for the step at pixel i.
template <class L>
TARN_LANES_INLINE typename L::Double Interpolate(const Positions& p, int c, int i, const double* entry0) {
    typename L::Double low, high;
    FetchPairs(entry0, p.index[c] + i, low, high, L{});
    const typename L::Double f = LoadDoubles(p.fraction[c] + i, L{});
    return L::Add(L::Mul(low, L::Sub(L::Splat(1.0), f)), L::Mul(high, f));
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

// Bytes R0-3 G0-3 B0-3 A0-3 as pixels A R G B.
TARN_LANES_INLINE __m128i ArgbOrder(__m128i bytes, Sse2Lanes) {
    const __m128i alphaRed = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 12), bytes);
    const __m128i greenBlue = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 4), _mm_srli_si128(bytes, 8));
    return _mm_unpacklo_epi16(alphaRed, greenBlue);
}
TARN_TARGET_AVX2 inline __m128i ArgbOrder(__m128i bytes, Avx2Lanes) {
    return _mm_shuffle_epi8(bytes, _mm_setr_epi8(12, 0, 4, 8, 13, 1, 5, 9, 14, 2, 6, 10, 15, 3, 7, 11));
}

// A step's pixels from the truncated values: (255, R, G, B) with each value
// shifted right by 2, or 16-bit (65535, R, G, B) big-endian; negative
// values saturate to 0.
template <class L, bool kB64A>
TARN_LANES_INLINE void StorePixels(uint8_t* d, typename L::Int red, typename L::Int green, typename L::Int blue) {
    if constexpr (kB64A && L::kCount == 4) {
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
        const __m128i argb = ArgbOrder(_mm_packus_epi16(redGreen, blueAlpha), L{});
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
    const double* entry0 = a.table.at();
    constexpr int kBytes = kPixelBytes<kB64A>;
    const ptrdiff_t srcStep = RowAdvance(a.srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(a.dstRowBytes, kB64A ? kB64aRowMultiple : kRowMultiple);
    Unpacked unpacked{};
    Positions positions;
    for (int row = 0; row < a.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
        for (int first = 0; first < a.width; first += kChunkPixels, s += kChunkGroups * kV210GroupBytes) {
            const int left = a.width - first;
            const int pixels = std::min(kChunkPixels, left);
            UnpackChunk<L, kFilter>(s, pixels, left, unpacked);
            for (int i = 0; i < pixels; i += L::kCount) Locate<L>(unpacked, i, m, a.table.top, positions);
            for (int i = 0; i < pixels; i += L::kCount) {
                const typename L::Int red = Truncated<L, kB64A>(Interpolate<L>(positions, 0, i, entry0));
                const typename L::Int green = Truncated<L, kB64A>(Interpolate<L>(positions, 1, i, entry0));
                const typename L::Int blue = Truncated<L, kB64A>(Interpolate<L>(positions, 2, i, entry0));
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
