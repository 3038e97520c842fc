// The vector body of the 'v210' key translator: twelve pixels (two groups)
// a step in SSE2, the rest of each row by the scalar rule, so it never
// reads past the width.
#include <emmintrin.h>

#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translators10bitrows.h"
#include "componentsupport/translators/v210groups.h"

namespace {

constexpr int kStepPixels = 12;
constexpr int kAlphaScale = 28141;  // 0.8588… × 32768

// ((((A × 16) × 28141 + 16384) >> 15) + 258) >> 2 for four alphas in the
// low byte of each 32-bit lane.
inline __m128i AlphaLuma(__m128i argb) {
    const __m128i a16 = _mm_slli_epi32(_mm_and_si128(argb, _mm_set1_epi32(0xFF)), 4);
    const __m128i product = _mm_madd_epi16(a16, _mm_set1_epi32(kAlphaScale));
    const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(product, _mm_set1_epi32(16384)), 15);
    return _mm_srai_epi32(_mm_add_epi32(rounded, _mm_set1_epi32(258)), 2);
}

// Luma of four pixels at bits 10-19 / 0-9 / 20-29 as the group layout puts
// them; chroma 512 everywhere else.
void AlphaStepSse2(const uint8_t* s, uint8_t* d) {
    alignas(16) int32_t luma[kStepPixels];
    for (int i = 0; i < 3; ++i) {
        _mm_store_si128(reinterpret_cast<__m128i*>(luma + 4 * i),
                        AlphaLuma(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i))));
    }
    for (int g = 0; g < 2; ++g) {
        V210Samples out;
        for (int n = 0; n < kV210GroupPixels; ++n) {
            out[2 * n] = 512;
            out[2 * n + 1] = luma[kV210GroupPixels * g + n];
        }
        PackV210Group(d + kV210GroupBytes * g, out);
    }
}

}  // namespace

int AlphaLuma10ByVectorRule(uint8_t alpha) { return ((((alpha * 16) * kAlphaScale + 16384) >> 15) + 258) >> 2; }

int TranslateAlphaTov210_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes) {
    ForEachRow(src, dst, height, srcRowBytes, dstRowBytes, 16, 16, [&](const uint8_t* s, uint8_t* d) {
        const int steps = width / kStepPixels;
        for (int i = 0; i < steps; ++i, s += kStepPixels * 4, d += 2 * kV210GroupBytes) AlphaStepSse2(s, d);
        AlphaRowToV210(s, d, width - steps * kStepPixels);
    });
    return 0;
}
