// The scalar bodies of the matrix translators of translatorsrgb10.h. Their
// rule is written for one pixel in double precision; here it runs on two
// pixels (SSE2) or four (AVX2) at once through the same operations in the
// same order (translatorlanes.h), so every byte is the one-pixel rule's.
// Loads and stores are unaligned, so any buffer and row bytes do; a row's
// last pairs run in two lanes.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "base/sanitizers.h"
#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/stagedlookup.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "componentsupport/translators/translatorvector.h"
#include "quicktime/toolbox/types.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

namespace {

constexpr double kFullTen = 1023.0;

template <class L>
using Lanes = typename L::Double;

template <class L>
struct MatrixRows {
    Lanes<L> m[9];
    // Row r · (a, b, c), summed left to right.
    TARN_LANES_INLINE Lanes<L> Row(int r, Lanes<L> a, Lanes<L> b, Lanes<L> c) const {
        return L::Add(L::Add(L::Mul(m[3 * r], a), L::Mul(m[3 * r + 1], b)), L::Mul(m[3 * r + 2], c));
    }
};

template <class L>
TARN_LANES_INLINE MatrixRows<L> SplatRows(const ColorMatrix& matrix) {
    MatrixRows<L> rows;
    for (int i = 0; i < 9; ++i) rows.m[i] = L::Splat(matrix[i]);
    return rows;
}

// One pixel's samples in each lane.
template <class L>
struct Ycc {
    Lanes<L> cb, y, cr;
};

// The bytes of each 32-bit lane reversed: one shuffle at AVX2.
TARN_TARGET_AVX2 inline __m128i ShuffleWordBytes(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12));
}
template <class L>
TARN_LANES_INLINE __m128i SwapWordBytes(__m128i v) {
    if constexpr (L::kCount == 4) {
        return ShuffleWordBytes(v);
    } else {
        return LanesSwapWordBytes(v);
    }
}

// kCount 32-bit words from memory in the caller's byte order, and back.
template <class L>
TARN_LANES_INLINE __m128i LoadWords(const uint8_t* s, bool bigEndian) {
    __m128i w;
    if constexpr (L::kCount == 2) {
        w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    } else {
        w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    }
    return bigEndian ? SwapWordBytes<L>(w) : w;
}
template <class L>
TARN_LANES_INLINE void StoreWords(uint8_t* d, __m128i w, bool bigEndian) {
    if (bigEndian) w = SwapWordBytes<L>(w);
    if constexpr (L::kCount == 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), w);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
    }
}

// Four big-endian floats.
template <class L>
TARN_LANES_INLINE __m128 LoadBigFloats(const uint8_t* at) {
    return _mm_castsi128_ps(SwapWordBytes<L>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))));
}
template <class L>
TARN_LANES_INLINE void StoreBigFloats(uint8_t* at, __m128 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), SwapWordBytes<L>(_mm_castps_si128(v)));
}

inline __m128 ToFloats(__m128d v) { return _mm_cvtpd_ps(v); }
TARN_TARGET_AVX2 inline __m128 ToFloats(__m256d v) { return _mm256_cvtpd_ps(v); }
inline void ToDoubles(__m128 v, __m128d& out) { out = _mm_cvtps_pd(v); }

// Row `row` of a frame, rows apart by their row bytes rounded down to `multiple`.
inline const uint8_t* RowAt(const char* frame, int row, int rowBytes, int multiple) {
    return reinterpret_cast<const uint8_t*>(frame) + row * RowAdvance(rowBytes, multiple);
}
inline uint8_t* RowAt(char* frame, int row, int rowBytes, int multiple) {
    return reinterpret_cast<uint8_t*>(frame) + row * RowAdvance(rowBytes, multiple);
}

// A row's bytes read and written, checked whole where AddressSanitizer does
// not check each access (the fuzzing build).
inline void CheckRow(const uint8_t* s, size_t read, uint8_t* d, size_t written) {
    CheckAccess(s, read, Access::Read);
    CheckAccess(d, written, Access::Write);
}

// ---- 10-bit RGB to '2vuy' and 'r4fl' ----

// Each code's direct look-up with the source levels expanded to 0 … 1023,
// formed as the rule forms it for every sample.
struct ExpandedCodes {
    ExpandedCodes(const LookUpTable& table, int srcBlack, int srcWhite) {
        const double range = static_cast<double>(srcWhite) - srcBlack;
        for (int c = 0; c < 1024; ++c) {
            value[c] = range != kFullTen ? (table[c] - srcBlack) * kFullTen / range : table[c];
        }
    }
    alignas(64) double value[1024];
};

// kCount words' Cb, Y' and Cr with their offsets. The codes are taken
// apart in integer registers, which leaves the vector unit to the rule.
template <class L>
TARN_LANES_INLINE Ycc<L> EncodeWords(const uint8_t* s, bool bigEndian, const ExpandedCodes& codes,
                                     const MatrixRows<L>& m) {
    uint32_t blueCode[4], greenCode[4], redCode[4];
#pragma GCC unroll 4
    for (int k = 0; k < L::kCount; ++k) {
        const uint32_t word = bigEndian ? load_be32(s + 4 * k) : load_le32(s + 4 * k);
        blueCode[k] = (word >> 2) & 0x3FF;
        greenCode[k] = (word >> 12) & 0x3FF;
        redCode[k] = word >> 22;
    }
    const Lanes<L> blue = LanesFetchAt(codes.value, blueCode, L{}), green = LanesFetchAt(codes.value, greenCode, L{}),
                   red = LanesFetchAt(codes.value, redCode, L{});
    return {L::Add(m.Row(0, blue, green, red), L::Splat(512.0)), L::Add(m.Row(1, blue, green, red), L::Splat(64.0)),
            L::Add(m.Row(2, blue, green, red), L::Splat(512.0))};
}

// kCount / 2 pairs: chroma 0.5 × the first pixel's + 0.25 × the previous
// pair's second pixel's + 0.25 × the second pixel's under the filter, else
// the first pixel's; each sample × 0.25 and rounded to a byte.
template <class L>
TARN_LANES_INLINE void EncodeTwoVuyPairs(const uint8_t* s, uint8_t* d, bool bigEndian, bool filter,
                                         const ExpandedCodes& codes, const MatrixRows<L>& m, __m128d& carry) {
    const Ycc<L> ycc = EncodeWords<L>(s, bigEndian, codes, m);
    Lanes<L> first, second;
    LanesSplitPairs(ycc.cb, ycc.cr, first, second);
    Lanes<L> chroma = first;
    if (filter) {
        const Lanes<L> previous = LanesPreviousSeconds(carry, second), quarter = L::Splat(0.25);
        chroma = L::Add(L::Add(L::Mul(L::Splat(0.5), first), L::Mul(quarter, previous)), L::Mul(quarter, second));
    }
    const __m128i luma = LanesRound8<L>(L::Mul(ycc.y, L::Splat(0.25)));
    const __m128i cbcr = LanesRound8<L>(L::Mul(chroma, L::Splat(0.25)));
    const __m128i lumaBytes = _mm_packus_epi16(_mm_packs_epi32(luma, luma), luma);
    const __m128i chromaBytes = _mm_packus_epi16(_mm_packs_epi32(cbcr, cbcr), cbcr);
    const __m128i bytes = _mm_unpacklo_epi8(chromaBytes, lumaBytes);  // Cb Y0 Cr Y1 …
    if constexpr (L::kCount == 2) {
        store_le32(d, static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
    }
}

template <class L>
TARN_LANES_INLINE void EncodeTwoVuyFrame(const char* src, char* dst, int width, int height, int srcRowBytes,
                                         int dstRowBytes, const ColorMatrix& matrix, const ExpandedCodes& codes,
                                         bool filter, bool bigEndian) {
    const MatrixRows<L> wide = SplatRows<L>(matrix);
    const MatrixRows<Sse2Lanes> pair = SplatRows<Sse2Lanes>(matrix);
    constexpr int kPairs = L::kCount / 2;
    const int pairs = width / 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = RowAt(src, row, srcRowBytes, kRowMultiple);
        uint8_t* d = RowAt(dst, row, dstRowBytes, kRowMultiple);
        CheckRow(s, size_t{8} * pairs, d, size_t{4} * pairs);
        __m128d carry = _mm_set1_pd(512.0);
        int j = 0;
        for (; j + kPairs <= pairs; j += kPairs) {
            EncodeTwoVuyPairs<L>(s + 8 * j, d + 4 * j, bigEndian, filter, codes, wide, carry);
        }
        for (; j < pairs; ++j) {
            EncodeTwoVuyPairs<Sse2Lanes>(s + 8 * j, d + 4 * j, bigEndian, filter, codes, pair, carry);
        }
    }
}

void EncodeTwoVuySse2(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                      const ColorMatrix& matrix, const ExpandedCodes& codes, bool filter, bool bigEndian) {
    EncodeTwoVuyFrame<Sse2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, codes, filter, bigEndian);
}
TARN_TARGET_AVX2 void EncodeTwoVuyAvx2(const char* src, char* dst, int width, int height, int srcRowBytes,
                                       int dstRowBytes, const ColorMatrix& matrix, const ExpandedCodes& codes,
                                       bool filter, bool bigEndian) {
    EncodeTwoVuyFrame<Avx2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, codes, filter, bigEndian);
}

// A sample / 1023 clamped to 0 … 1 (NaN to 0) in single precision.
template <class L>
TARN_LANES_INLINE __m128 UnitFloats(Lanes<L> v) {
    return ToFloats(L::Min(L::Max(L::Div(v, L::Splat(kFullTen)), L::Splat(0.0)), L::Splat(1.0)));
}

// kCount pixels as big-endian (1.0, Y', Cb, Cr).
template <class L>
TARN_LANES_INLINE void EncodeR4flPixels(const uint8_t* s, uint8_t* d, bool bigEndian, const ExpandedCodes& codes,
                                        const MatrixRows<L>& m) {
    const Ycc<L> ycc = EncodeWords<L>(s, bigEndian, codes, m);
    __m128 alpha = _mm_set1_ps(1.0f), y = UnitFloats<L>(ycc.y), cb = UnitFloats<L>(ycc.cb),
           cr = UnitFloats<L>(ycc.cr);
    _MM_TRANSPOSE4_PS(alpha, y, cb, cr);  // now one pixel each
    StoreBigFloats<L>(d, alpha);
    StoreBigFloats<L>(d + 16, y);
    if constexpr (L::kCount == 4) {
        StoreBigFloats<L>(d + 32, cb);
        StoreBigFloats<L>(d + 48, cr);
    }
}

template <class L>
TARN_LANES_INLINE void EncodeR4flFrame(const char* src, char* dst, int width, int height, int srcRowBytes,
                                       int dstRowBytes, const ColorMatrix& matrix, const ExpandedCodes& codes,
                                       bool bigEndian) {
    const MatrixRows<L> wide = SplatRows<L>(matrix);
    const MatrixRows<Sse2Lanes> pair = SplatRows<Sse2Lanes>(matrix);
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = RowAt(src, row, srcRowBytes, kRowMultiple);
        uint8_t* d = RowAt(dst, row, dstRowBytes, kR4flRowMultiple);
        CheckRow(s, size_t{4} * width, d, size_t{16} * width);
        int x = 0;
        for (; x + L::kCount <= width; x += L::kCount) {
            EncodeR4flPixels<L>(s + 4 * x, d + 16 * x, bigEndian, codes, wide);
        }
        for (; x + 2 <= width; x += 2) EncodeR4flPixels<Sse2Lanes>(s + 4 * x, d + 16 * x, bigEndian, codes, pair);
        if (x < width) {
            // The last odd pixel through two lanes of a copy, so nothing past the row is touched.
            alignas(16) uint8_t in[8] = {}, out[32];
            std::copy_n(s + 4 * x, 4, in);
            EncodeR4flPixels<Sse2Lanes>(in, out, bigEndian, codes, pair);
            std::copy_n(out, 16, d + 16 * x);
        }
    }
}

void EncodeR4flSse2(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                    const ColorMatrix& matrix, const ExpandedCodes& codes, bool bigEndian) {
    EncodeR4flFrame<Sse2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, codes, bigEndian);
}
TARN_TARGET_AVX2 void EncodeR4flAvx2(const char* src, char* dst, int width, int height, int srcRowBytes,
                                     int dstRowBytes, const ColorMatrix& matrix, const ExpandedCodes& codes,
                                     bool bigEndian) {
    EncodeR4flFrame<Avx2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, codes, bigEndian);
}

// ---- '2vuy' and 'r4fl' to 10-bit RGB ----
//
// A row runs a chunk of pixels at a time through the two passes of
// stagedlookup.h: the first takes each pixel through the matrix and the
// levels to its look-up position, the second reads the table there and
// rounds.

constexpr int kChunk = 64;  // pixels, a multiple of four

// Look-up positions of a chunk, per component (0 blue, 1 green, 2 red).
// Rows of a whole number of AVX2 steps keep every step's place aligned;
// the spare places take the lanes of a row's odd last pixel.
constexpr int kStagedRow = kChunk + 4;
struct StagedLookUps {
    alignas(32) double fraction[3][kStagedRow];
    alignas(32) int64_t index[3][kStagedRow];
};

// The decoding rule's constants: v × range / source range + black.
template <class L>
struct LevelLanes {
    Lanes<L> range, sourceRange, black;
};

template <class L>
TARN_LANES_INLINE LevelLanes<L> SplatLevels(int dstBlack, int dstWhite, double sourceRange) {
    return {L::Splat(static_cast<double>(dstWhite) - dstBlack), L::Splat(sourceRange),
            L::Splat(static_cast<double>(dstBlack))};
}

// First pass, kCount pixels of offset-free (Cb, Y', Cr) from place `at`:
// each decode-matrix row through the levels to its look-up position.
template <class L>
TARN_LANES_INLINE void StageComponent(int row, const Ycc<L>& in, const MatrixRows<L>& m, const LevelLanes<L>& levels,
                                      StagedLookUps& staged, int at) {
    const Lanes<L> x = L::Add(L::Div(L::Mul(m.Row(row, in.cb, in.y, in.cr), levels.range), levels.sourceRange),
                              levels.black);
    StageLookUp<L>(x, kTenBitTableTop, staged.index[row] + at, staged.fraction[row] + at);
}
template <class L>
TARN_LANES_INLINE void StageLookUps(const Ycc<L>& in, const MatrixRows<L>& m, const LevelLanes<L>& levels,
                                    StagedLookUps& staged, int at) {
    StageComponent<L>(0, in, m, levels, staged, at);
    StageComponent<L>(1, in, m, levels, staged, at);
    StageComponent<L>(2, in, m, levels, staged, at);
}

// Second pass, kCount pixels from place `at`: the interpolation, + 0.5
// clamped to 0 … 1023, packed as words.
template <class L>
TARN_LANES_INLINE __m128i FinishComponent(int row, const StagedLookUps& staged, int at,
                                          const InterpolationTable& table) {
    const Lanes<L> v = FinishLookUp<L>(table, staged.index[row] + at, staged.fraction[row] + at);
    return LanesClampTruncate<L>(L::Add(v, L::Splat(0.5)), 1023);
}
template <class L>
TARN_LANES_INLINE __m128i FinishWords(const StagedLookUps& staged, int at, const InterpolationTable& table) {
    const __m128i blue = FinishComponent<L>(0, staged, at, table), green = FinishComponent<L>(1, staged, at, table),
                  red = FinishComponent<L>(2, staged, at, table);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 22), _mm_slli_epi32(green, 12)), _mm_slli_epi32(blue, 2));
}

// The second pass over `count` staged pixels, written at d.
template <class L>
TARN_LANES_INLINE void FinishChunk(const StagedLookUps& staged, int count, uint8_t* d, const InterpolationTable& table,
                                   bool bigEndian) {
    int k = 0;
    for (; k + L::kCount <= count; k += L::kCount) {
        StoreWords<L>(d + 4 * k, FinishWords<L>(staged, k, table), bigEndian);
    }
    for (; k + 2 <= count; k += 2) {
        StoreWords<Sse2Lanes>(d + 4 * k, FinishWords<Sse2Lanes>(staged, k, table), bigEndian);
    }
    if (k < count) {
        alignas(16) uint8_t last[8];
        StoreWords<Sse2Lanes>(last, FinishWords<Sse2Lanes>(staged, k, table), bigEndian);
        std::copy_n(last, 4, d + 4 * k);
    }
}

// Pair j's chroma sample at `offset` (0 Cb, 2 Cr) for its two pixels, as
// sums: 2 × (C − 128), and C + next C − 256 for a filtered second pixel
// that is not the row's last (else the first's sum again). Halved they are
// the rule's C − 128 and 0.5 × c + 0.5 × next c exactly.
inline void ChromaSums(const uint8_t* s, int j, int pairs, bool filter, int offset, int32_t& first, int32_t& second) {
    const uint8_t* p = s + 4 * j;
    first = 2 * p[offset] - 256;
    second = p[offset] + (filter && j + 1 < pairs ? p[offset + 4] : p[offset]) - 256;
}

// The sums of two pairs from the 16 bytes at s (four pairs, so neither
// of the two is the row's last), shuffled into 32-bit lanes.
TARN_TARGET_AVX2 inline void TwoPairSums(const uint8_t* s, bool filter, __m128i& cbSum, __m128i& luma,
                                         __m128i& crSum) {
    constexpr char z = -1;  // a zero byte
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i own = _mm_setr_epi8(0, z, z, z, 0, z, z, z, 4, z, z, z, 4, z, z, z);
    const __m128i mixed = filter ? _mm_setr_epi8(0, z, z, z, 4, z, z, z, 4, z, z, z, 8, z, z, z) : own;
    const __m128i toCr = _mm_set1_epi32(2);  // Cr two bytes after Cb; the zero bytes stay
    const __m128i bias = _mm_set1_epi32(256);
    cbSum = _mm_sub_epi32(_mm_add_epi32(_mm_shuffle_epi8(v, own), _mm_shuffle_epi8(v, mixed)), bias);
    crSum = _mm_sub_epi32(_mm_add_epi32(_mm_shuffle_epi8(v, _mm_add_epi32(own, toCr)),
                                        _mm_shuffle_epi8(v, _mm_add_epi32(mixed, toCr))),
                          bias);
    luma = _mm_sub_epi32(_mm_shuffle_epi8(v, _mm_setr_epi8(1, z, z, z, 3, z, z, z, 5, z, z, z, 7, z, z, z)),
                         _mm_set1_epi32(16));
}

// The kCount pixels of the pairs from pair j: chroma and Y − 16.
template <class L>
TARN_LANES_INLINE Ycc<L> TwoVuyPixels(const uint8_t* s, int j, int pairs, bool filter) {
    typename L::Int cbSum, luma, crSum;
    const uint8_t* p = s + 4 * j;
    if constexpr (L::kCount == 2) {
        int32_t cb[2], cr[2];
        ChromaSums(s, j, pairs, filter, 0, cb[0], cb[1]);
        ChromaSums(s, j, pairs, filter, 2, cr[0], cr[1]);
        cbSum = L::Ints(cb[0], cb[1]);
        crSum = L::Ints(cr[0], cr[1]);
        luma = L::Ints(p[1] - 16, p[3] - 16);
    } else if (j + 4 <= pairs) {
        TwoPairSums(p, filter, cbSum, luma, crSum);
    } else {
        int32_t cb[4], cr[4];
        ChromaSums(s, j, pairs, filter, 0, cb[0], cb[1]);
        ChromaSums(s, j, pairs, filter, 2, cr[0], cr[1]);
        ChromaSums(s, j + 1, pairs, filter, 0, cb[2], cb[3]);
        ChromaSums(s, j + 1, pairs, filter, 2, cr[2], cr[3]);
        cbSum = L::Ints(cb[0], cb[1], cb[2], cb[3]);
        crSum = L::Ints(cr[0], cr[1], cr[2], cr[3]);
        luma = L::Ints(p[1] - 16, p[3] - 16, p[5] - 16, p[7] - 16);
    }
    const Lanes<L> half = L::Splat(0.5);
    return {L::Mul(L::FromInt(cbSum), half), L::FromInt(luma), L::Mul(L::FromInt(crSum), half)};
}

template <class L>
TARN_LANES_INLINE void DecodeTwoVuyFrame(const char* src, char* dst, int width, int height, int srcRowBytes,
                                         int dstRowBytes, const ColorMatrix& matrix, const InterpolationTable& table,
                                         int dstBlack, int dstWhite, bool filter, bool bigEndian) {
    const MatrixRows<L> wide = SplatRows<L>(matrix);
    const MatrixRows<Sse2Lanes> pair = SplatRows<Sse2Lanes>(matrix);
    const LevelLanes<L> wideLevels = SplatLevels<L>(dstBlack, dstWhite, 255);
    const LevelLanes<Sse2Lanes> pairLevels = SplatLevels<Sse2Lanes>(dstBlack, dstWhite, 255);
    constexpr int kPairs = L::kCount / 2;
    const int pairs = width / 2;
    StagedLookUps staged;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = RowAt(src, row, srcRowBytes, kRowMultiple);
        uint8_t* d = RowAt(dst, row, dstRowBytes, kRowMultiple);
        CheckRow(s, size_t{4} * pairs, d, size_t{8} * pairs);
        for (int first = 0; first < pairs; first += kChunk / 2) {
            const int end = std::min(pairs, first + kChunk / 2);
            int j = first;
            for (; j + kPairs <= end; j += kPairs) {
                StageLookUps<L>(TwoVuyPixels<L>(s, j, pairs, filter), wide, wideLevels, staged, 2 * (j - first));
            }
            for (; j < end; ++j) {
                StageLookUps<Sse2Lanes>(TwoVuyPixels<Sse2Lanes>(s, j, pairs, filter), pair, pairLevels, staged,
                                        2 * (j - first));
            }
            FinishChunk<L>(staged, 2 * (end - first), d + 8 * first, table, bigEndian);
        }
    }
}

void DecodeTwoVuySse2(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                      const ColorMatrix& matrix, const InterpolationTable& table, int dstBlack, int dstWhite,
                      bool filter, bool bigEndian) {
    DecodeTwoVuyFrame<Sse2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, dstBlack, dstWhite,
                                 filter, bigEndian);
}
TARN_TARGET_AVX2 void DecodeTwoVuyAvx2(const char* src, char* dst, int width, int height, int srcRowBytes,
                                       int dstRowBytes, const ColorMatrix& matrix, const InterpolationTable& table,
                                       int dstBlack, int dstWhite, bool filter, bool bigEndian) {
    DecodeTwoVuyFrame<Avx2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, dstBlack, dstWhite,
                                 filter, bigEndian);
}

// An 'r4fl' sample, NaN as 0, × 1023 less its offset.
template <class L>
TARN_LANES_INLINE Lanes<L> R4flSample(__m128 v, double offset) {
    Lanes<L> wide;
    ToDoubles(_mm_and_ps(v, _mm_cmpord_ps(v, v)), wide);
    return L::Sub(L::Mul(wide, L::Splat(kFullTen)), L::Splat(offset));
}

// kCount 'r4fl' pixels (big-endian A, Y', Cb, Cr).
template <class L>
TARN_LANES_INLINE Ycc<L> R4flPixels(const uint8_t* s) {
    __m128 p0 = LoadBigFloats<L>(s), p1 = LoadBigFloats<L>(s + 16), p2 = _mm_setzero_ps(), p3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // now alpha, Y', Cb, Cr
    return {R4flSample<L>(p2, 512.0), R4flSample<L>(p1, 64.0), R4flSample<L>(p3, 512.0)};
}

// Two pixels' byte-swapped floats from 32 bytes, ordered Y'0 Y'1 Cb0 Cb1 |
// Cr0 Cr1 A0 A1, NaN as 0.
TARN_TARGET_AVX2 inline __m256d R4flPixelPair(const uint8_t* s) {
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5,
                                          4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256 v = _mm256_permutevar8x32_ps(
        _mm256_castsi256_ps(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)), swap)),
        _mm256_setr_epi32(1, 5, 2, 6, 3, 7, 0, 4));
    return _mm256_castps_pd(_mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q)));
}

// A sample's four floats as doubles × 1023 less its offset.
TARN_TARGET_AVX2 inline __m256d R4flScaled(__m128d v, double offset) {
    return _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_castpd_ps(v)), _mm256_set1_pd(kFullTen)),
                         _mm256_set1_pd(offset));
}

// Four pixels at AVX2: two 32-byte loads and one cross-lane permutation
// each rather than four loads and a full transpose.
template <>
TARN_TARGET_AVX2 inline Ycc<Avx2Lanes> R4flPixels<Avx2Lanes>(const uint8_t* s) {
    const __m256d first = R4flPixelPair(s), second = R4flPixelPair(s + 32);
    const __m256d lumaRed = _mm256_unpacklo_pd(first, second);  // Y'0-3 | Cr0-3
    const __m256d blue = _mm256_unpackhi_pd(first, second);     // Cb0-3 | alpha
    return {R4flScaled(_mm256_castpd256_pd128(blue), 512.0), R4flScaled(_mm256_castpd256_pd128(lumaRed), 64.0),
            R4flScaled(_mm256_extractf128_pd(lumaRed, 1), 512.0)};
}

template <class L>
TARN_LANES_INLINE void DecodeR4flFrame(const char* src, char* dst, int width, int height, int srcRowBytes,
                                       int dstRowBytes, const ColorMatrix& matrix, const InterpolationTable& table,
                                       int dstBlack, int dstWhite, bool bigEndian) {
    const MatrixRows<L> wide = SplatRows<L>(matrix);
    const MatrixRows<Sse2Lanes> pair = SplatRows<Sse2Lanes>(matrix);
    const LevelLanes<L> wideLevels = SplatLevels<L>(dstBlack, dstWhite, kFullTen);
    const LevelLanes<Sse2Lanes> pairLevels = SplatLevels<Sse2Lanes>(dstBlack, dstWhite, kFullTen);
    StagedLookUps staged;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = RowAt(src, row, srcRowBytes, kR4flRowMultiple);
        uint8_t* d = RowAt(dst, row, dstRowBytes, kRowMultiple);
        CheckRow(s, size_t{16} * width, d, size_t{4} * width);
        for (int first = 0; first < width; first += kChunk) {
            const int end = std::min(width, first + kChunk);
            int x = first;
            for (; x + L::kCount <= end; x += L::kCount) {
                StageLookUps<L>(R4flPixels<L>(s + 16 * x), wide, wideLevels, staged, x - first);
            }
            for (; x + 2 <= end; x += 2) {
                StageLookUps<Sse2Lanes>(R4flPixels<Sse2Lanes>(s + 16 * x), pair, pairLevels, staged, x - first);
            }
            if (x < end) {
                // The row's odd last pixel through two lanes of a copy.
                alignas(16) uint8_t last[32] = {};
                std::copy_n(s + 16 * x, 16, last);
                StageLookUps<Sse2Lanes>(R4flPixels<Sse2Lanes>(last), pair, pairLevels, staged, x - first);
            }
            FinishChunk<L>(staged, end - first, d + 4 * first, table, bigEndian);
        }
    }
}

void DecodeR4flSse2(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                    const ColorMatrix& matrix, const InterpolationTable& table, int dstBlack, int dstWhite,
                    bool bigEndian) {
    DecodeR4flFrame<Sse2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, dstBlack, dstWhite,
                               bigEndian);
}
TARN_TARGET_AVX2 void DecodeR4flAvx2(const char* src, char* dst, int width, int height, int srcRowBytes,
                                     int dstRowBytes, const ColorMatrix& matrix, const InterpolationTable& table,
                                     int dstBlack, int dstWhite, bool bigEndian) {
    DecodeR4flFrame<Avx2Lanes>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, dstBlack, dstWhite,
                               bigEndian);
}

bool AtAvx2() { return ActiveVectorLevel() >= VectorLevel::kAVX2; }

}  // namespace

int TranslateRGB10To2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                             unsigned char chromaFilter, int byteOrder) {
    if (srcBlack == srcWhite) return paramErr;
    const ExpandedCodes codes(table, srcBlack, srcWhite);
    const auto encode = AtAvx2() ? EncodeTwoVuyAvx2 : EncodeTwoVuySse2;
    ForEachRowBand(src, dst, width, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
                   [&](const char* s, char* d, int rows) {
                       encode(s, d, width, rows, srcRowBytes, dstRowBytes, matrix, codes, chromaFilter != 0,
                              byteOrder != 0);
                   });
    return 0;
}

int TranslateRGB10ToR4fl_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const ColorMatrix& matrix, const LookUpTable& table, int srcBlack, int srcWhite,
                             int byteOrder) {
    if (srcBlack == srcWhite) return paramErr;
    const ExpandedCodes codes(table, srcBlack, srcWhite);
    const auto encode = AtAvx2() ? EncodeR4flAvx2 : EncodeR4flSse2;
    ForEachRowBand(src, dst, width, height, srcRowBytes, dstRowBytes, kRowMultiple, kR4flRowMultiple,
                   [&](const char* s, char* d, int rows) {
                       encode(s, d, width, rows, srcRowBytes, dstRowBytes, matrix, codes, byteOrder != 0);
                   });
    return 0;
}

int Translate2vuyToRGB10(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                         const ColorMatrix& matrix, const LookUpTable& table, int dstBlack, int dstWhite,
                         unsigned char chromaFilter, unsigned char, int byteOrder) {
    TakeVectorBody(false);
    const InterpolationTable lookUp(table, kTenBitTableTop);
    const auto decode = AtAvx2() ? DecodeTwoVuyAvx2 : DecodeTwoVuySse2;
    ForEachRowBand(src, dst, width, height, srcRowBytes, dstRowBytes, kRowMultiple, kRowMultiple,
                   [&](const char* s, char* d, int rows) {
                       decode(s, d, width, rows, srcRowBytes, dstRowBytes, matrix, lookUp, dstBlack, dstWhite,
                              chromaFilter != 0, byteOrder != 0);
                   });
    return 0;
}

int TranslateR4flToRGB10_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             const ColorMatrix& matrix, const LookUpTable& table, int dstBlack, int dstWhite,
                             int byteOrder) {
    const InterpolationTable lookUp(table, kTenBitTableTop);
    const auto decode = AtAvx2() ? DecodeR4flAvx2 : DecodeR4flSse2;
    ForEachRowBand(src, dst, width, height, srcRowBytes, dstRowBytes, kR4flRowMultiple, kRowMultiple,
                   [&](const char* s, char* d, int rows) {
                       decode(s, d, width, rows, srcRowBytes, dstRowBytes, matrix, lookUp, dstBlack, dstWhite,
                              byteOrder != 0);
                   });
    return 0;
}
