// Each row is first unpacked into 16-bit luma and 16-bit Cb,Cr pairs (with
// the edge pairs repeated on either side), then drawn eight pixels at a time
// in SSE2, the x86-64 baseline: a pixel's Cb,Cr pair, widened, meets its
// matrix row in one multiply-add, as does its luma with the rounding term.
#include "quicktime/pictures/ycbcrrows.h"

#include <emmintrin.h>

#include <cstring>

#include "quicktime/toolbox/pixelformat.h"

namespace quicktime::pictures {

namespace {

// libswscale's video-range coefficients, 13 fraction bits: luma gain, then
// Cr to red and green, Cb to green and blue.
struct Matrix {
    int matrix;
    int16_t y, vr, vg, ug, ub;
};

constexpr Matrix kMatrices[] = {
    {SWS_CS_ITU601, 9539, 13075, -6660, -3209, 16525},
    {SWS_CS_ITU709, 9539, 14686, -4366, -1747, 17305},
};

const Matrix* MatrixOf(const Colours& colours) {
    if (colours.fullRange) return nullptr;
    for (const Matrix& m : kMatrices) {
        if (m.matrix == colours.matrix) return &m;
    }
    return nullptr;
}

// Where a sample depth meets libswscale's scale: luma black, the zero of a
// chroma sum (four weights of the mid level), and the shift that takes a sum
// of the products, with half a level added, to the nearest level below.
// libswscale shifts its products up to 22 fraction bits
// and sums them in 32 bits, which can wrap; taken at their own scale they
// sum well inside 32 bits, with the same level after the shift.
struct Depth {
    int16_t black;
    int16_t chromaZero;
    int shift;
};

constexpr Depth k8Bit{16, 4 * 128, 15};
constexpr Depth k10Bit{64, 4 * 512, 17};

constexpr int kBlock = 8;

// The matrix as multiply-add pairs: (twice the luma, rounding units) by
// (twice the gain, a quarter level), and (Cb, Cr) by each colour's row.
struct Lanes {
    __m128i black, zero, roundUnits, luma, red, green, blue;
};

template <Depth D>
Lanes LanesOf(const Matrix& m) {
    constexpr int kQuarterLevel = 1 << 14;
    const auto pair = [](int a, int b) {
        return _mm_set1_epi32(static_cast<int>(static_cast<uint16_t>(a) | static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16));
    };
    return {_mm_set1_epi16(D.black),
            _mm_set1_epi16(D.chromaZero),
            _mm_set1_epi16(static_cast<int16_t>((1 << (D.shift - 1)) / kQuarterLevel)),
            pair(2 * m.y, kQuarterLevel),
            pair(0, m.vr),
            pair(m.ug, m.vg),
            pair(m.ub, 0)};
}

template <Depth D>
inline __m128i Levels(__m128i lumaLo, __m128i lumaHi, __m128i uvLo, __m128i uvHi, __m128i row) {
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(lumaLo, _mm_madd_epi16(uvLo, row)), D.shift);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(lumaHi, _mm_madd_epi16(uvHi, row)), D.shift);
    return _mm_packs_epi32(lo, hi);
}

// Eight pixels from their luma and their Cb,Cr pairs (the pair of pixels 0
// and 1 at chroma[0], its left neighbour at chroma[-2]) into 32 ARGB bytes.
template <Depth D>
inline void DrawBlock(const uint16_t* luma, const uint16_t* chroma, const Lanes& k, uint8_t* out) {
    const auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i own = load(chroma);
    const __m128i own3 = _mm_sub_epi16(_mm_add_epi16(own, _mm_add_epi16(own, own)), k.zero);
    // Three parts of the pixel's own pair and one of its nearer neighbour's.
    const __m128i even = _mm_add_epi16(own3, load(chroma - 2));
    const __m128i odd = _mm_add_epi16(own3, load(chroma + 2));
    const __m128i uvLo = _mm_unpacklo_epi32(even, odd);
    const __m128i uvHi = _mm_unpackhi_epi32(even, odd);

    const __m128i y = _mm_slli_epi16(_mm_sub_epi16(load(luma), k.black), 1);
    const __m128i lumaLo = _mm_madd_epi16(_mm_unpacklo_epi16(y, k.roundUnits), k.luma);
    const __m128i lumaHi = _mm_madd_epi16(_mm_unpackhi_epi16(y, k.roundUnits), k.luma);

    // Saturating packs clamp the levels to bytes.
    const __m128i rb = _mm_packus_epi16(Levels<D>(lumaLo, lumaHi, uvLo, uvHi, k.red),
                                        Levels<D>(lumaLo, lumaHi, uvLo, uvHi, k.blue));
    const __m128i g = Levels<D>(lumaLo, lumaHi, uvLo, uvHi, k.green);
    const __m128i ar = _mm_unpacklo_epi8(_mm_set1_epi8(-1), rb);
    const __m128i gb = _mm_unpacklo_epi8(_mm_packus_epi16(g, g), _mm_srli_si128(rb, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(ar, gb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(ar, gb));
}

// One unpacked row; the buffers hold whole blocks, and the last block, when
// the row ends inside it, is drawn aside and its pixels copied.
template <Depth D>
void DrawRow(const uint16_t* luma, const uint16_t* chroma, int width, const Lanes& k, uint8_t* out) {
    const int whole = width / kBlock * kBlock;
    for (int x = 0; x < whole; x += kBlock) DrawBlock<D>(luma + x, chroma + x, k, out + 4 * x);
    if (whole < width) {
        uint8_t last[4 * kBlock];
        DrawBlock<D>(luma + whole, chroma + whole, k, last);
        std::memcpy(out + 4 * whole, last, static_cast<size_t>(width - whole) * 4);
    }
}

// One row of 'v210' groups into luma and Cb,Cr pairs. Each 64-bit half of a
// group, two words, holds three pixels' luma and three chroma samples: shifts
// and masks gather each three into the low 48 bits, stored 64 bits at a time,
// the spare sample of each store overwritten by the next.
void UnpackV210Row(const uint8_t* in, int groups, uint16_t* luma, uint16_t* pairs) {
    const __m128i at0 = _mm_set1_epi64x(0x3FF);
    const __m128i at16 = _mm_set1_epi64x(0x3FFll << 16);
    const __m128i at32 = _mm_set1_epi64x(0x3FFll << 32);
    const auto gather = [&](__m128i words, int to0, int to16, int to32) {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi64(words, to0), at0),
                                         _mm_and_si128(_mm_srli_epi64(words, to16), at16)),
                            _mm_and_si128(_mm_srli_epi64(words, to32), at32));
    };
    const auto store = [](uint16_t* to, __m128i three) { _mm_storel_epi64(reinterpret_cast<__m128i*>(to), three); };
    for (int g = 0; g < groups; ++g, in += kV210GroupBytes) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        // Y0 at bit 10, Y1 at 32, Y2 at 52; Cb0 at 0, Cr0 at 20, Cb1 at 42
        // (and so on in the second half, Y3 Y4 Y5 and Cr1 Cb2 Cr2).
        const __m128i y = gather(words, 10, 16, 20);
        const __m128i c = gather(words, 0, 4, 10);
        store(luma + g * kV210GroupPixels, y);
        store(luma + g * kV210GroupPixels + 3, _mm_srli_si128(y, 8));
        store(pairs + g * kV210GroupPixels, c);
        store(pairs + g * kV210GroupPixels + 3, _mm_srli_si128(c, 8));
    }
}

}  // namespace

bool YCbCrRows::Draws(int width, int height, const Colours& colours, const DecompressDestination& to) {
    return MatrixOf(colours) && to.format == k32ARGBPixelFormat && to.width == width && to.height == height &&
           width % 2 == 0 && width >= 8;
}

void YCbCrRows::Reserve(int width) {
    // Whole blocks and whole 'v210' groups, with room for the spare sample
    // of the last group's stores, and a pair either side.
    constexpr int kUnit = kBlock * kV210GroupPixels / 2;
    const size_t pixels = static_cast<size_t>((width + kUnit - 1) / kUnit * kUnit);
    luma_.resize(pixels + 1);
    chroma_.resize(pixels + 4);
}

// The pairs either side of the row repeat its first and last pairs.
void YCbCrRows::RepeatEdgePairs(int width) {
    uint16_t* pairs = chroma_.data() + 2;
    const int last = width - 2;
    pairs[-2] = pairs[0], pairs[-1] = pairs[1];
    pairs[last + 2] = pairs[last], pairs[last + 3] = pairs[last + 1];
}

void YCbCrRows::Draw2vuy(const uint8_t* data, int rowBytes, const Colours& colours, const DecompressDestination& to) {
    const Lanes k = LanesOf<k8Bit>(*MatrixOf(colours));
    Reserve(to.width);
    for (int row = 0; row < to.height; ++row) {
        const uint8_t* in = data + static_cast<size_t>(row) * rowBytes;
        uint16_t* luma = luma_.data();
        uint16_t* pairs = chroma_.data() + 2;
        for (int x = 0; x < to.width; ++x) {
            pairs[x] = in[2 * x];
            luma[x] = in[2 * x + 1];
        }
        RepeatEdgePairs(to.width);
        DrawRow<k8Bit>(luma, pairs, to.width, k, to.base + static_cast<size_t>(row) * to.rowBytes);
    }
}

void YCbCrRows::DrawV210(const uint8_t* data, int rowBytes, const Colours& colours, const DecompressDestination& to) {
    const Lanes k = LanesOf<k10Bit>(*MatrixOf(colours));
    const int groups = (to.width + kV210GroupPixels - 1) / kV210GroupPixels;
    Reserve(to.width);
    for (int row = 0; row < to.height; ++row) {
        const uint8_t* in = data + static_cast<size_t>(row) * rowBytes;
        UnpackV210Row(in, groups, luma_.data(), chroma_.data() + 2);
        RepeatEdgePairs(to.width);
        DrawRow<k10Bit>(luma_.data(), chroma_.data() + 2, to.width, k, to.base + static_cast<size_t>(row) * to.rowBytes);
    }
}

}  // namespace quicktime::pictures
