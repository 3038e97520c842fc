/*
 * Converts between 8-bit '2vuy' 4:2:2 YCbCr and ARGB or 16-bit big-endian 'b64a', and remaps
 * 'b64a' to 8-bit ARGB through black and white levels. Decoding hands off to DecodeTwoVuyFrame
 * with an interpolated table. Encoding reads each pixel pair's components through the lookup table
 * and applies the colour matrix in double precision, writing Cb Y0 Cr Y1 bytes. It picks SSE2
 * lanes, AVX2 lanes or, for ARGB under AVX2, a precomputed products table at run time. The levels
 * path uses a wide scalar table, or a 16-bit vector rule when its constants fit.
 */
#include "componentsupport/colorconvert.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "base/byteorder.h"
#include "componentsupport/translatorconvention.h"
#include "componentsupport/translatorlanes.h"
#include "componentsupport/twovuydecoderows.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

namespace {

// Returned by the scalar levels path when the source levels span less than one 10-bit step.
constexpr int kParamErr = -50;

// ---- lanes shared by the four matrix translators ----

template <class L>
struct MatrixLanes {
    // Nine splatted coefficients, row-major: the Cb row at 0 to 2, the Y row at 3 to 5 and the Cr
    // row at 6 to 8, each ordered blue, green, red.
    typename L::Double m[9];
};

template <class L>
TARN_LANES_INLINE MatrixLanes<L> SplatMatrix(const ColorMatrix& matrix) {
    MatrixLanes<L> lanes;
    for (int i = 0; i < 9; ++i) lanes.m[i] = L::Splat(matrix[i]);
    return lanes;
}

// row · (a, b, c), summed left to right.
template <class L>
TARN_LANES_INLINE typename L::Double Dot(const typename L::Double* row, typename L::Double a, typename L::Double b,
                                         typename L::Double c) {
    return L::Add(L::Add(L::Mul(row[0], a), L::Mul(row[1], b)), L::Mul(row[2], c));
}

// The low 4 × kCount bytes of an int vector.
template <class L>
TARN_LANES_INLINE typename L::Int LoadLanes(const uint8_t* s) {
    // Two 4-byte ARGB pixels need 8 bytes and four need 16, hence the half-width load for two
    // lanes.
    if constexpr (L::kCount == 2) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    } else {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    }
}
// Swaps the bytes of each 16-bit word, turning big-endian 'b64a' components into host order.
TARN_LANES_INLINE __m128i SwapBytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

template <bool kB64A>
int DecodeFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter) {
    TakeVectorBody(false);
    // 'b64a' output uses the ten-bit table top and ARGB output the eight-bit one.
    const InterpolationTable lookUp(table, kB64A ? kTenBitTableTop : kEightBitTableTop);
    DecodeTwoVuyFrame(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, lookUp, chromaFilter,
                      kB64A ? TwoVuyDecodedPixels::kB64A : TwoVuyDecodedPixels::kArgb);
    return 0;
}

// ---- encoding into '2vuy' ----

template <class L>
struct Rgb {
    typename L::Double blue, green, red;
};

// kCount pixels' blue, green and red through the table.
template <class L>
TARN_LANES_INLINE Rgb<L> ArgbThroughTable(const uint8_t* s, const double* table) {
    // Each 32-bit lane is one pixel loaded little-endian, so memory byte 3 is the high byte that
    // becomes blue, byte 2 green and byte 1 red; byte 0, alpha, is dropped.
    const typename L::Int argb = LoadLanes<L>(s);
    const __m128i byte = _mm_set1_epi32(0xFF);
    return {L::Fetch(table, _mm_srli_epi32(argb, 24)), L::Fetch(table, _mm_and_si128(_mm_srli_epi32(argb, 16), byte)),
            L::Fetch(table, _mm_and_si128(_mm_srli_epi32(argb, 8), byte))};
}

// kCount 'b64a' pixels' blue, green and red, 16 bits through 10.
template <class L>
TARN_LANES_INLINE Rgb<L> B64AThroughTable(const uint8_t* s, const InterpolationTable& table) {
    // Per 32-bit lane of a swapped pixel: A | R << 16, then G | B << 16.
    __m128i alphaRed, greenBlue;
    const __m128i first = SwapBytes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    if constexpr (L::kCount == 2) {
        // With two pixels the lanes are [AR0, GB0, AR1, GB1]; order 0, 2 gathers both AR lanes low
        // and order 1, 3 both GB lanes, so only the low two lanes are used.
        alphaRed = _mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 2, 0));
        greenBlue = _mm_shuffle_epi32(first, _MM_SHUFFLE(2, 0, 3, 1));
    } else {
        const __m128 a = _mm_castsi128_ps(first);
        const __m128 b = _mm_castsi128_ps(SwapBytes16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16))));
        // Four pixels span two loads; shuffle_ps takes lanes 0 and 2 of each for alpha-red and
        // lanes 1 and 3 for green-blue, keeping pixel order 0 to 3.
        alphaRed = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        greenBlue = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    // Blue is greenBlue's high half, green its low half and red alphaRed's high half; alpha is not
    // read.
    return {LanesLookUp16Through10<L>(table, _mm_srli_epi32(greenBlue, 16)),
            LanesLookUp16Through10<L>(table, _mm_and_si128(greenBlue, _mm_set1_epi32(0xFFFF))),
            LanesLookUp16Through10<L>(table, _mm_srli_epi32(alphaRed, 16))};
}

// A pair's chroma lanes: its first pixels' (Cb, Cr), in pair order, and its
// second pixels'.
TARN_LANES_INLINE void SplitPairs(__m128d cb, __m128d cr, __m128d& first, __m128d& second) {
    first = _mm_unpacklo_pd(cb, cr);
    second = _mm_unpackhi_pd(cb, cr);
}
TARN_TARGET_AVX2 inline void SplitPairs(__m256d cb, __m256d cr, __m256d& first, __m256d& second) {
    // AVX unpacks work within each 128-bit half, so four pixels give first = [Cb0, Cr0, Cb2, Cr2]
    // and second = [Cb1, Cr1, Cb3, Cr3], one chroma pair per output pair.
    first = _mm256_unpacklo_pd(cb, cr);
    second = _mm256_unpackhi_pd(cb, cr);
}

// The previous pair's second-pixel chroma for each pair; `carry` holds the
// last one from the step before and takes this step's last.
TARN_LANES_INLINE __m128d PreviousSeconds(__m128d& carry, __m128d second) {
    const __m128d previous = carry;
    carry = second;
    return previous;
}
TARN_TARGET_AVX2 inline __m256d PreviousSeconds(__m128d& carry, __m256d second) {
    // With second = [Cb1, Cr1, Cb3, Cr3], this gives [carried Cb, carried Cr, Cb1, Cr1] and
    // carries [Cb3, Cr3] to the next step.
    const __m256d previous = _mm256_set_m128d(_mm256_castpd256_pd128(second), carry);
    carry = _mm256_extractf128_pd(second, 1);
    return previous;
}

// First-pixel chroma, a 1/4, 1/2, 1/4 filter over the previous pair's second pixel, this pair's
// first and this pair's second, or the mean of a pair's two pixels.
enum class ChromaMix { kFirstPixel, kThreeTap, kPairMean };

template <class L, ChromaMix kMix>
TARN_LANES_INLINE void EncodeStep(uint8_t* d, Rgb<L> rgb, const MatrixLanes<L>& matrix, __m128d& carry) {
    // Luma gets the 16 offset and both chroma rows 128, before rounding to 8 bits.
    const typename L::Double y = L::Add(Dot<L>(matrix.m + 3, rgb.blue, rgb.green, rgb.red), L::Splat(16.0));
    const typename L::Double cb = L::Add(Dot<L>(matrix.m, rgb.blue, rgb.green, rgb.red), L::Splat(128.0));
    const typename L::Double cr = L::Add(Dot<L>(matrix.m + 6, rgb.blue, rgb.green, rgb.red), L::Splat(128.0));
    typename L::Double first, second;
    SplitPairs(cb, cr, first, second);
    typename L::Double chroma = first;
    if constexpr (kMix == ChromaMix::kThreeTap) {
        const typename L::Double previous = PreviousSeconds(carry, second);
        chroma = L::Add(L::Add(L::Mul(L::Splat(0.5), first), L::Mul(L::Splat(0.25), previous)),
                        L::Mul(L::Splat(0.25), second));
    } else if constexpr (kMix == ChromaMix::kPairMean) {
        chroma = L::Mul(L::Add(first, second), L::Splat(0.5));
    }
    // For four pixels the saturating packs give chroma bytes Cb0 Cr0 Cb2 Cr2 and luma bytes Y0 Y1
    // Y2 Y3, and interleaving yields Cb0 Y0 Cr0 Y1 Cb2 Y2 Cr2 Y3, two '2vuy' pairs.
    const __m128i lumaWords = _mm_packs_epi32(LanesRound8<L>(y), LanesRound8<L>(y));
    const __m128i chromaWords = _mm_packs_epi32(LanesRound8<L>(chroma), LanesRound8<L>(chroma));
    const __m128i bytes =
        _mm_unpacklo_epi8(_mm_packus_epi16(chromaWords, chromaWords), _mm_packus_epi16(lumaWords, lumaWords));
    if constexpr (L::kCount == 2) {
        // Two lanes make one pair, four bytes, written little-endian so Cb lands first in memory.
        store_le32(d, static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
    }
}

// Where the pixels come from: ARGB through the direct table, or 'b64a'.
struct ArgbSource {
    static constexpr int kPixelBytes = 4;
    static constexpr int kRowMultiple = ::kRowMultiple;
    // chromaFilter selects the three-tap filter for ARGB and the pair mean for 'b64a'.
    static constexpr ChromaMix kFilterMix = ChromaMix::kThreeTap;
    template <class L>
    static TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s, const LookUpTable& table, const InterpolationTable&) {
        return ArgbThroughTable<L>(s, table.data());
    }
};
struct B64ASource {
    static constexpr int kPixelBytes = 8;
    static constexpr int kRowMultiple = kB64aRowMultiple;
    static constexpr ChromaMix kFilterMix = ChromaMix::kPairMean;
    template <class L>
    static TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s, const LookUpTable&, const InterpolationTable& table) {
        return B64AThroughTable<L>(s, table);
    }
};

template <class L, class Source, ChromaMix kMix>
TARN_LANES_INLINE void EncodeLanes(const uint8_t* s, uint8_t* d, const MatrixLanes<L>& matrix, const LookUpTable& table,
                                   const InterpolationTable& tenBit, __m128d& carry) {
    EncodeStep<L, kMix>(d, Source::template Read<L>(s, table, tenBit), matrix, carry);
}

template <class Source, ChromaMix kMix>
void EncodeFrameSse2(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                     const ColorMatrix& colorMatrix, const LookUpTable& table, const InterpolationTable& tenBit) {
    const MatrixLanes<Sse2Lanes> matrix = SplatMatrix<Sse2Lanes>(colorMatrix);
    const int pairs = width / 2;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, Source::kRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   // The filter's first previous pixel is neutral chroma, 128, and the carry
                   // restarts on each row so rows never mix.
                   __m128d carry = _mm_set1_pd(128.0);
                   // Each step reads one pair and writes four bytes; with an odd width the last
                   // pixel is not encoded.
                   for (int j = 0; j < pairs; ++j, s += 2 * Source::kPixelBytes, d += 4) {
                       EncodeLanes<Sse2Lanes, Source, kMix>(s, d, matrix, table, tenBit, carry);
                   }
               });
}

template <class Source, ChromaMix kMix>
TARN_TARGET_AVX2 void EncodeFrameAvx2(const char* src, char* dst, int width, int height, int srcRowBytes,
                                      int dstRowBytes, const ColorMatrix& colorMatrix, const LookUpTable& table,
                                      const InterpolationTable& tenBit) {
    const MatrixLanes<Avx2Lanes> matrix = SplatMatrix<Avx2Lanes>(colorMatrix);
    const MatrixLanes<Sse2Lanes> pairMatrix = SplatMatrix<Sse2Lanes>(colorMatrix);
    const int pairs = width / 2;
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes, Source::kRowMultiple);
    const ptrdiff_t dstStep = RowAdvance(dstRowBytes);
    for (int row = 0; row < height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * dstStep;
        __m128d carry = _mm_set1_pd(128.0);
        int j = 0;
        // Two pairs per AVX2 step; an odd leftover pair goes through SSE2 lanes with the same
        // carry, so the filter stays continuous to the row's end.
        for (; j + 2 <= pairs; j += 2, s += 4 * Source::kPixelBytes, d += 8) {
            EncodeLanes<Avx2Lanes, Source, kMix>(s, d, matrix, table, tenBit, carry);
        }
        if (j < pairs) EncodeLanes<Sse2Lanes, Source, kMix>(s, d, pairMatrix, table, tenBit, carry);
    }
}

// ARGB at AVX2 runs the rule with one pixel's (Cb, Y, Cr, Y) in four
// lanes. The table holds each 8-bit component's products with its matrix
// column, the very products the rule forms, so summing them in the rule's
// order gives its sums bit for bit; Y sits in two lanes so a pair's two
// luma values land where '2vuy' wants them.
struct ArgbProducts {
    // Each entry is four doubles, 32 bytes, so every row of the table meets the 32-byte alignment
    // that _mm256_load_pd requires.
    alignas(32) double blue[256][4], green[256][4], red[256][4];
};

std::unique_ptr<ArgbProducts> MakeArgbProducts(const ColorMatrix& matrix, const LookUpTable& table) {
    auto products = std::make_unique<ArgbProducts>();
    // For component value v, lane 0 holds the Cb coefficient times the table value, lanes 1 and 3
    // the Y product and lane 2 the Cr product.
    auto fill = [&](double (&column)[256][4], int k) {
        for (int v = 0; v < 256; ++v) {
            const double value = table[v];
            const double luma = matrix[3 + k] * value;
            column[v][0] = matrix[k] * value;
            column[v][1] = luma;
            column[v][2] = matrix[6 + k] * value;
            column[v][3] = luma;
        }
    };
    fill(products->blue, 0);
    fill(products->green, 1);
    fill(products->red, 2);
    return products;
}

// One ARGB pixel's (Cb, Y, Cr, Y), the offsets added.
TARN_TARGET_AVX2 inline __m256d ArgbPixelProducts(const ArgbProducts& products, const uint8_t* s) {
    // Summing blue, then green, then red matches Dot's order, with blue in the first position;
    // alpha at s[0] is not read.
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_load_pd(products.blue[s[3]]), _mm256_load_pd(products.green[s[2]])),
        _mm256_load_pd(products.red[s[1]]));
    return _mm256_add_pd(sum, _mm256_setr_pd(128.0, 16.0, 128.0, 16.0));
}

template <ChromaMix kMix>
TARN_TARGET_AVX2 void EncodeArgbFrameAvx2(const char* src, char* dst, int width, int height, int srcRowBytes,
                                          int dstRowBytes, const ColorMatrix& matrix, const LookUpTable& table) {
    const std::unique_ptr<ArgbProducts> products = MakeArgbProducts(matrix, table);
    const int pairs = width / 2;
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(dstRowBytes);
    for (int row = 0; row < height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * dstStep;
        // Lanes 1 and 3 of this carry never reach the output, because the blend replaces chroma's
        // luma lanes.
        __m256d previous = _mm256_set1_pd(128.0);
        for (int j = 0; j < pairs; ++j, s += 8, d += 4) {
            const __m256d first = ArgbPixelProducts(*products, s);
            const __m256d second = ArgbPixelProducts(*products, s + 4);
            __m256d chroma = first;
            // Only kFirstPixel and kThreeTap reach here, since this path is chosen only for
            // ArgbSource.
            if constexpr (kMix == ChromaMix::kThreeTap) {
                const __m256d quarter = _mm256_set1_pd(0.25);
                chroma = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), first),
                                                     _mm256_mul_pd(quarter, previous)),
                                       _mm256_mul_pd(quarter, second));
                previous = second;
            }
            // Cb and Cr from the chroma, Y0 from the first pixel, Y1 from the second.
            const __m256d samples = _mm256_blend_pd(_mm256_blend_pd(chroma, first, 0b0010), second, 0b1000);
            // Four rounded samples pack to 16 then 8 bits with saturation, giving the four bytes
            // Cb Y0 Cr Y1.
            const __m128i words = _mm_packs_epi32(LanesRound8<Avx2Lanes>(samples), _mm_setzero_si128());
            store_le32(d, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))));
        }
    }
}

template <class Source, ChromaMix kMix>
void EncodeFrameAt(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                   const ColorMatrix& matrix, const LookUpTable& table, const InterpolationTable& tenBit) {
    // The ARGB source takes the products table under AVX2 and never uses tenBit there; 'b64a' uses
    // the general AVX2 lanes.
    if (ActiveVectorLevel() == VectorLevel::kAVX2) {
        if constexpr (std::is_same_v<Source, ArgbSource>) {
            EncodeArgbFrameAvx2<kMix>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table);
        } else {
            EncodeFrameAvx2<Source, kMix>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, tenBit);
        }
    } else {
        EncodeFrameSse2<Source, kMix>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, tenBit);
    }
}

template <class Source>
int EncodeFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter) {
    TakeVectorBody(false);
    // Built on every call, though only the 'b64a' source reads it.
    const InterpolationTable tenBit(table, kTenBitTableTop);
    if (chromaFilter) {
        EncodeFrameAt<Source, Source::kFilterMix>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table,
                                                  tenBit);
    } else {
        EncodeFrameAt<Source, ChromaMix::kFirstPixel>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table,
                                                      tenBit);
    }
    return 0;
}

// ---- 'b64a' -> ARGB through levels ----

// The vector rule's constants: 16-bit scale and offset, 32-bit base.
struct VectorLevels {
    int64_t scale16, offset, base;
};

// The 16-bit source range in 10-bit steps; 0 when the levels cannot scale.
int64_t TenBitRange(int srcBlack, int srcWhite) { return (int64_t{srcWhite} - srcBlack) >> 6; }

VectorLevels MakeVectorLevels(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    const int64_t range = TenBitRange(srcBlack, srcWhite);
    // Example: source 4096 to 60160 gives range 876; destination 16 to 235 gives scale16 219 ×
    // 4096 / 876 = 1024, offset 64 and base 16 × 4096 + 2048 = 67584.
    return {(int64_t{dstWhite} - dstBlack) * 4096 / range, srcBlack / 64, int64_t{dstBlack} * 4096 + 2048};
}

// One component by the vector rule.
uint8_t LevelByVectorRule(uint16_t v, const VectorLevels& levels) {
    // The clamps mirror the vector's saturating 16-bit subtract and final packs. With the example
    // levels, v = 60160 gives steps 940 − 64 = 876 and value 876 × 1024 + 67584 = 964608, so 235;
    // v = 4096 gives 67584, so 16.
    const int64_t steps = std::clamp<int64_t>((v >> 6) - levels.offset, INT16_MIN, INT16_MAX);
    const int64_t value = std::clamp<int64_t>(steps * levels.scale16 + levels.base, 0, 0xFF000);
    return static_cast<uint8_t>(value >> 12);
}

// Eight big-endian 16-bit components by the vector rule, as 16-bit values
// 0 … 255 (or beyond, for the final saturating pack to clamp).
inline __m128i LevelsByVectorRule(__m128i samples, __m128i offset, __m128i scale, __m128i base) {
    // The vector rule truncates each sample to 10 bits by the shift, where the scalar table path
    // rounds it.
    const __m128i steps = _mm_subs_epi16(_mm_srli_epi16(SwapBytes16(samples), 6), offset);
    // mullo and mulhi give the low and high 16 bits of each signed 32-bit product, and the unpacks
    // rebuild the full products before the base is added.
    const __m128i low = _mm_mullo_epi16(steps, scale), high = _mm_mulhi_epi16(steps, scale);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), base), 12);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), base), 12);
    // Signed packing keeps results from −32768 to 32767, and the caller's unsigned pack then
    // clamps them to 0 to 255.
    return _mm_packs_epi32(first, second);
}

}  // namespace

int Translate2vuyToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    // The trailing unnamed flag is ignored by all four translators, and each returns 0.
    return DecodeFrame<false>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter);
}

int Translate2vuyToB64A(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    return DecodeFrame<true>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter);
}

int TranslateARGBTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    return EncodeFrame<ArgbSource>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter);
}

int TranslateB64ATo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    return EncodeFrame<B64ASource>(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter);
}

bool B64AToARGBVectorLevelsFit(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    // A source difference of 0 to 63 shifts to a range of 0, which would divide by zero in
    // MakeVectorLevels.
    if (TenBitRange(srcBlack, srcWhite) == 0) return false;
    const VectorLevels levels = MakeVectorLevels(srcBlack, srcWhite, dstBlack, dstWhite);
    // Within these a step times the scale plus the base stays inside 32 bits.
    auto fits16 = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    return fits16(levels.scale16) && fits16(levels.offset) && levels.base > -(int64_t{1} << 30) &&
           levels.base < (int64_t{1} << 30);
}

int TranslateB64AToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission) {
    // The vector body is chosen only when all four conditions hold; the 16-pixel width multiple is
    // tested here, not in the vector body itself.
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 16 == 0 &&
                        B64AToARGBVectorLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite);
    return RunBody(vector, TranslateB64AToARGB_Altivec, TranslateB64AToARGB_CPU, src, dst, width, height, srcRowBytes,
                   dstRowBytes, srcBlack, srcWhite, dstBlack, dstWhite);
}

int TranslateB64AToARGB_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    const int64_t range = TenBitRange(srcBlack, srcWhite);
    if (range == 0) return kParamErr;
    // Wide arithmetic: the same entries wherever 32 bits sufficed, and no
    // overflow for the narrow ranges where they did not.
    const int64_t scale = (int64_t{dstWhite} - dstBlack) * 65536 / range;
    const int64_t black = srcBlack >> 6;
    const __int128 base = static_cast<__int128>(dstBlack) * 65536 + 32768;
    std::array<uint8_t, kLookUpTableSize> levels;
    for (int i = 0; i < kLookUpTableSize - 1; ++i) {
        const __int128 value = static_cast<__int128>(i - black) * scale + base;
        levels[i] = static_cast<uint8_t>(std::clamp<__int128>(value, 0, 0xFF0000) >> 16);
    }
    // The final entry repeats the one before it instead of extending the line.
    levels[kLookUpTableSize - 1] = levels[kLookUpTableSize - 2];
    const int components = width > 0 ? width * 4 : 0;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kB64aRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   // Adding 32 before the shift rounds to the nearest 10-bit step: 60191 picks
                   // entry 940 and 60192 picks 941. Each pixel's four 16-bit components become
                   // four bytes.
                   for (int k = 0; k < components; ++k) d[k] = levels[(load_be16(s + 2 * k) + 32) >> 6];
               });
    return 0;
}

int TranslateB64AToARGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    // Vector levels that do not fit, including a zero range, fall back to the scalar table body.
    if (!B64AToARGBVectorLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite)) {
        return TranslateB64AToARGB_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite, dstBlack,
                                       dstWhite);
    }
    const VectorLevels levels = MakeVectorLevels(srcBlack, srcWhite, dstBlack, dstWhite);
    const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(levels.offset));
    const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(levels.scale16));
    const __m128i base = _mm_set1_epi32(static_cast<int32_t>(levels.base));
    // Each vector step reads four pixels, 32 bytes, and writes 16; the tail covers the remaining
    // components one by one. Example: width 18 gives 4 steps and a tail of 8 components.
    const int steps = width > 0 ? width / 4 : 0;
    const int tail = width > 0 ? width % 4 * 4 : 0;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kB64aRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   for (int i = 0; i < steps; ++i, s += 32, d += 16) {
                       const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
                       const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
                       _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                                        _mm_packus_epi16(LevelsByVectorRule(first, offset, scale, base),
                                                         LevelsByVectorRule(second, offset, scale, base)));
                   }
                   // The scalar rule gives the same bytes as the vector rule, so tail pixels match
                   // the rest of the row.
                   for (int k = 0; k < tail; ++k) d[k] = LevelByVectorRule(load_be16(s + 2 * k), levels);
               });
    return 0;
}
