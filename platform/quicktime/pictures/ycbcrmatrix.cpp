#include "quicktime/pictures/ycbcrmatrix.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "base/byteorder.h"

namespace quicktime::pictures {

namespace {

struct LumaWeights {
    double kr, kb;
};
constexpr LumaWeights kRec601{0.299, 0.114};
constexpr LumaWeights kRec709{0.2126, 0.0722};

// What a colour difference of one (Cb or Cr, the other 0) in one matrix
// is in the other: its luma, Cb and Cr. The luma itself passes unchanged,
// since the weights of either matrix sum to one.
struct Differences {
    double y, cb, cr;
};
constexpr Differences Convert(double cb, double cr, LumaWeights from, LumaWeights to) {
    const double r = 2 * (1 - from.kr) * cr;
    const double b = 2 * (1 - from.kb) * cb;
    const double g = -(from.kr * r + from.kb * b) / (1 - from.kr - from.kb);
    const double y = to.kr * r + (1 - to.kr - to.kb) * g + to.kb * b;
    return {y, (b - y) / (2 * (1 - to.kb)), (r - y) / (2 * (1 - to.kr))};
}

constexpr int kShift = 16;
constexpr int32_t Fixed16(double v) { return static_cast<int32_t>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }

constexpr Differences kFromCb = Convert(1, 0, kRec601, kRec709);
constexpr Differences kFromCr = Convert(0, 1, kRec601, kRec709);
// Luma spans 219 codes and colour differences 224.
constexpr double kLumaPerChroma = 219.0 / 224.0;
constexpr int32_t kYCb = Fixed16(kFromCb.y * kLumaPerChroma), kYCr = Fixed16(kFromCr.y * kLumaPerChroma);
constexpr int32_t kCbCb = Fixed16(kFromCb.cb), kCbCr = Fixed16(kFromCr.cb);
constexpr int32_t kCrCb = Fixed16(kFromCb.cr), kCrCr = Fixed16(kFromCr.cr);
constexpr int32_t kHalf = 1 << (kShift - 1);

// Codes 0 and 255 are the interface's own.
uint8_t Code(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 1, 254)); }

// One pixel pair, Cb Y'0 Cr Y'1 from its low byte: the arithmetic as it
// reads, for the pairs a row has past its last four.
uint32_t MovedPair(uint32_t word) {
    const int32_t cb = static_cast<int32_t>(word & 0xFF) - 128, cr = static_cast<int32_t>(word >> 16 & 0xFF) - 128;
    const int32_t dy = (kYCb * cb + kYCr * cr + kHalf) >> kShift;
    const auto luma = [&](int shift) { return uint32_t{Code(static_cast<int32_t>(word >> shift & 0xFF) + dy)}; };
    const uint32_t newCb = Code(128 + ((kCbCb * cb + kCbCr * cr + kHalf) >> kShift));
    const uint32_t newCr = Code(128 + ((kCrCb * cb + kCrCr * cr + kHalf) >> kShift));
    return newCb | luma(8) << 8 | newCr << 16 | luma(24) << 24;
}

// Two weights for a 16-bit Cb,Cr lane pair, as _mm_madd_epi16 takes them.
__m128i Weights(int32_t onCb, int32_t onCr) {
    const uint32_t pair = (static_cast<uint32_t>(onCb) & 0xFFFF) | static_cast<uint32_t>(onCr) << 16;
    return _mm_set1_epi32(static_cast<int32_t>(pair));
}

// Four pixel pairs at once, the same arithmetic: each pair's 16-bit lanes
// hold Cb with Y'0 and Cr with Y'1 in their low and high bytes. A matrix's
// own weight on Cb (or Cr) is one and a little, more than a 16-bit lane
// holds, so the sample itself is added to what the little adds: in whole
// numbers (c << 16 + w c + half) >> 16 is c + (w c + half) >> 16.
__m128i MovedPairs(__m128i pairs) {
    const __m128i chroma = _mm_and_si128(pairs, _mm_set1_epi16(0xFF));
    const __m128i luma = _mm_srli_epi16(pairs, 8);
    const __m128i centred = _mm_sub_epi16(chroma, _mm_set1_epi16(128));
    const auto moved = [&](int32_t onCb, int32_t onCr) {
        const __m128i sum = _mm_madd_epi16(centred, Weights(onCb, onCr));
        return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHalf)), kShift);
    };
    constexpr int32_t kOne = 1 << kShift;
    const __m128i cbBy = moved(kCbCb - kOne, kCbCr), crBy = moved(kCrCb, kCrCr - kOne), yBy = moved(kYCb, kYCr);
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i chromaBy = _mm_or_si128(_mm_and_si128(cbBy, low), _mm_slli_epi32(crBy, 16));
    const __m128i lumaBy = _mm_or_si128(_mm_and_si128(yBy, low), _mm_slli_epi32(yBy, 16));
    const auto code = [](__m128i v) { return _mm_min_epi16(_mm_max_epi16(v, _mm_set1_epi16(1)), _mm_set1_epi16(254)); };
    return _mm_or_si128(code(_mm_add_epi16(chroma, chromaBy)), _mm_slli_epi16(code(_mm_add_epi16(luma, lumaBy)), 8));
}

}  // namespace

void Rec601To709(const DecompressDestination& picture) {
    const int pairs = picture.width / 2;
    for (int row = 0; row < picture.height; ++row) {
        uint8_t* p = picture.base + static_cast<ptrdiff_t>(row) * picture.rowBytes;
        int pair = 0;
        for (; pair + 4 <= pairs; pair += 4, p += 16) {
            const __m128i moved = MovedPairs(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), moved);
        }
        for (; pair < pairs; ++pair, p += 4) store_le32(p, MovedPair(load_le32(p)));
    }
}

}  // namespace quicktime::pictures
