/*
 * Entry points for the colour-converting translators. The four matrix translators hand straight to
 * the shared '2vuy' decode and encode frame routines and answer 0. The decoders first build an
 * interpolation table from the caller's table, with an 8-bit or 10-bit top. 'b64a' to ARGB maps
 * every 16-bit component through black and white levels in one of two ways. The scalar body fills
 * a level table with 16 fraction bits and looks up each rounded 10-bit step. The vector body
 * computes each value with 12 fraction bits and 16-bit multiplies, and B64AToARGBVectorLevelsFit
 * decides when those multiplies can hold the levels.
 */
#include "componentsupport/translators/colorconvert.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/byteorder.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorvector.h"
#include "componentsupport/translators/twovuydecoderows.h"
#include "componentsupport/translators/twovuyencoderows.h"

namespace {

// The scalar level body answers this, before writing anything, when the source levels are under
// one 10-bit step apart.
constexpr int kParamErr = -50;

// Swaps the two bytes of every 16-bit lane, so big-endian samples become the native values the
// shifts and multiplies below need.
inline __m128i SwapBytes16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

// kB64A picks both the interpolation table's top (10-bit for 16-bit output, 8-bit for ARGB) and
// the pixel kind written. Nothing from the decode routine is checked, so this always answers 0.
template <bool kB64A>
int DecodeFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter) {
    TakeVectorBody(false);
    const InterpolationTable lookUp(table, kB64A ? kTenBitTableTop : kEightBitTableTop);
    DecodeTwoVuyFrame(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, lookUp, chromaFilter,
                      kB64A ? TwoVuyDecodedPixels::kB64A : TwoVuyDecodedPixels::kArgb);
    return 0;
}

// ---- 'b64a' -> ARGB through levels ----

// The vector rule's constants: 16-bit scale and offset, 32-bit base.
struct VectorLevels {
    // scale16 is the destination span per 10-bit source step with 12 fraction bits, and offset is
    // the source black in 10-bit steps. base is the destination black with 12 fraction bits plus
    // 2048, half a unit, so the final shift by 12 rounds to nearest.
    int64_t scale16, offset, base;
};

// The 16-bit source range in 10-bit steps; 0 when the levels cannot scale.
int64_t TenBitRange(int srcBlack, int srcWhite) { return (int64_t{srcWhite} - srcBlack) >> 6; }

// Needs a nonzero TenBitRange, which each caller checks first. With source 0 … 65535 and
// destination 0 … 255 the range is 1023, scale16 is 255 × 4096 / 1023 = 1020, offset is 0 and base
// is 2048.
VectorLevels MakeVectorLevels(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    const int64_t range = TenBitRange(srcBlack, srcWhite);
    return {(int64_t{dstWhite} - dstBlack) * 4096 / range, srcBlack / 64, int64_t{dstBlack} * 4096 + 2048};
}

// One component by the vector rule.
uint8_t LevelByVectorRule(uint16_t v, const VectorLevels& levels) {
    // The scalar twin of the vector rule: the 16-bit clamp stands for the saturating subtract, and
    // the clamp to 0xFF000 for the final saturating packs. With the full-range levels above, v
    // 32768 gives 512 steps, 512 × 1020 + 2048 = 524288, and 128 after the shift.
    const int64_t steps = std::clamp<int64_t>((v >> 6) - levels.offset, INT16_MIN, INT16_MAX);
    const int64_t value = std::clamp<int64_t>(steps * levels.scale16 + levels.base, 0, 0xFF000);
    return static_cast<uint8_t>(value >> 12);
}

// Eight big-endian 16-bit components by the vector rule, as 16-bit values
// 0 … 255 (or beyond, for the final saturating pack to clamp).
inline __m128i LevelsByVectorRule(__m128i samples, __m128i offset, __m128i scale, __m128i base) {
    // The shift is logical, so steps start from 0 … 1023 before the saturating subtract of the
    // offset.
    const __m128i steps = _mm_subs_epi16(_mm_srli_epi16(SwapBytes16(samples), 6), offset);
    // mullo and mulhi give the low and high halves of each signed 32-bit product; interleaving
    // them below rebuilds the full products, four lanes at a time.
    const __m128i low = _mm_mullo_epi16(steps, scale), high = _mm_mulhi_epi16(steps, scale);
    const __m128i first = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), base), 12);
    const __m128i second = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), base), 12);
    // Signed saturation keeps sums above 255 high and those below 0 negative, so the caller's
    // unsigned pack clamps them to 255 and 0 as the scalar rule does.
    return _mm_packs_epi32(first, second);
}

}  // namespace

int Translate2vuyToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    // Any nonzero chromaFilter byte turns the filter on.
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
    TakeVectorBody(false);
    EncodeTwoVuyFrame(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter,
                      TwoVuyEncodedSource::kArgb);
    return 0;
}

int TranslateB64ATo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        const ColorMatrix& matrix, const LookUpTable& table, unsigned char chromaFilter,
                        unsigned char) {
    TakeVectorBody(false);
    EncodeTwoVuyFrame(src, dst, width, height, srcRowBytes, dstRowBytes, matrix, table, chromaFilter,
                      TwoVuyEncodedSource::kB64A);
    return 0;
}

bool B64AToARGBVectorLevelsFit(int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    // Checked first so that MakeVectorLevels never divides by zero.
    if (TenBitRange(srcBlack, srcWhite) == 0) return false;
    const VectorLevels levels = MakeVectorLevels(srcBlack, srcWhite, dstBlack, dstWhite);
    // Within these a step times the scale plus the base stays inside 32 bits.
    auto fits16 = [](int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    // A step saturated to 16 bits times a 16-bit scale is at most 2^30 in magnitude, so a base
    // strictly inside ±2^30 keeps every sum below 2^31.
    return fits16(levels.scale16) && fits16(levels.offset) && levels.base > -(int64_t{1} << 30) &&
           levels.base < (int64_t{1} << 30);
}

int TranslateB64AToARGB(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        int srcBlack, int srcWhite, int dstBlack, int dstWhite, unsigned char vectorPermission) {
    // A width that is a multiple of 16 leaves the vector loop no tail on this path. Any failed
    // condition sends the frame to the scalar table body.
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
    // An arithmetic shift, so a negative black floors to its 10-bit step.
    const int64_t black = srcBlack >> 6;
    // 32768 is half of 65536, so the shift by 16 below rounds to nearest.
    const __int128 base = static_cast<__int128>(dstBlack) * 65536 + 32768;
    std::array<uint8_t, kLookUpTableSize> levels;
    for (int i = 0; i < kLookUpTableSize - 1; ++i) {
        // The product can exceed 64 bits when the source range is one step and the destination
        // span is wide, hence 128-bit arithmetic.
        const __int128 value = static_cast<__int128>(i - black) * scale + base;
        levels[i] = static_cast<uint8_t>(std::clamp<__int128>(value, 0, 0xFF0000) >> 16);
    }
    // Rounded indices reach 1024 for samples of 65504 and above, so the top entry repeats the one
    // for step 1023 instead of extending the ramp.
    levels[kLookUpTableSize - 1] = levels[kLookUpTableSize - 2];
    // Four components a pixel, alpha included; a zero or negative width leaves every row
    // untouched.
    const int components = width > 0 ? width * 4 : 0;
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, kB64aRowMultiple, kRowMultiple,
               [&](const uint8_t* s, uint8_t* d) {
                   // Adding 32 before the shift rounds each sample to the nearest 10-bit step:
                   // 32800 becomes 513.
                   for (int k = 0; k < components; ++k) d[k] = levels[(load_be16(s + 2 * k) + 32) >> 6];
               });
    return 0;
}

int TranslateB64AToARGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    // A direct call may pass levels the dispatcher would have refused.
    if (!B64AToARGBVectorLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite)) {
        return TranslateB64AToARGB_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite, dstBlack,
                                       dstWhite);
    }
    const VectorLevels levels = MakeVectorLevels(srcBlack, srcWhite, dstBlack, dstWhite);
    const __m128i offset = _mm_set1_epi16(static_cast<int16_t>(levels.offset));
    const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(levels.scale16));
    const __m128i base = _mm_set1_epi32(static_cast<int32_t>(levels.base));
    // Each step takes four pixels, 32 source bytes into 16 destination bytes; unlike the
    // dispatcher, this body accepts any width.
    const int steps = width > 0 ? width / 4 : 0;
    // The components of the one to three pixels left over, done by the scalar copy of the vector
    // rule so they match their neighbours.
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
                   // s and d have already moved past the vector steps, so k counts from the first
                   // leftover component.
                   for (int k = 0; k < tail; ++k) d[k] = LevelByVectorRule(load_be16(s + 2 * k), levels);
               });
    return 0;
}
