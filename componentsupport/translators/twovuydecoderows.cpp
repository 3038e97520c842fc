#include "componentsupport/translators/twovuydecoderows.h"

#include <immintrin.h>

#include <algorithm>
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
        for (int row = 0; row < a.height; ++row) {
            const auto* s = reinterpret_cast<const uint8_t*>(a.src) + row * srcStep;
            auto* d = reinterpret_cast<uint8_t*>(a.dst) + row * dstStep;
            int j = 0;
            if constexpr (L::kCount == 4) {
                for (; j + 2 <= pairs; j += 2) DecodeUnlookedStep<L>(TwoPairs(s, j, pairs, kFilter), wide, d + 8 * j);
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
