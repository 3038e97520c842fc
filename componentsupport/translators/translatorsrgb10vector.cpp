// The vector bodies of translatorsrgb10.h in SSE2, four pixels a step. The
// entries take them only for widths of whole steps, a big-endian word
// order and levels their scales hold. The level rules work in 32-bit
// lanes on 16-bit-saturated differences and 16-bit scales, evaluated once
// per code into a table the pixels are read through; the matrix bodies
// work in single precision.
#include <immintrin.h>

#include "componentsupport/translators/rgb10vectorlevels.h"
#include "componentsupport/translators/rgb10words.h"
#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorsrgb10.h"

namespace {

constexpr int kStep = 4;
constexpr int kVectorRowMultiple = 16;

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// SSE2 has no 32-bit signed min or max, so each bound is applied through a compare mask that keeps
// v or takes the bound. A lane equal to the bound takes the bound, which is the same value.
// Callers need low ≤ high.
inline __m128i Clamp32(__m128i v, int low, int high) {
    const __m128i lo = _mm_set1_epi32(low), hi = _mm_set1_epi32(high);
    const __m128i above = _mm_cmpgt_epi32(v, lo);
    v = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, lo));
    const __m128i below = _mm_cmplt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, hi));
}

// (c − black) saturated to 16 bits, sign-extended in each 32-bit lane.
inline __m128i SaturatedDifference(__m128i c, int black) {
    // The signed pack narrows each difference to −32768 … 32767 in the low four 16-bit places and
    // zeros the upper four.
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(c, _mm_set1_epi32(black)), _mm_setzero_si128());
    // Interleaving the packed values with themselves puts each one in the top half of its own
    // 32-bit lane, and the arithmetic shift brings it down sign-extended. For example, 5 − 64
    // gives 0xFFC5 in both halves, then −59.
    return _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
}

// Lanes holding 16-bit values times a 16-bit constant.
inline __m128i Times16(__m128i x, int64_t factor) {
    // madd multiplies the 16-bit halves pairwise and adds them. The factor lanes' upper halves are
    // zero, so each lane is x's low half times the factor's low 16 bits read as signed. That holds
    // only for factors in −32768 … 32767 and for x as SaturatedDifference leaves it.
    return _mm_madd_epi16(x, _mm_set1_epi32(static_cast<int>(factor & 0xFFFF)));
}

// The 12-bit level rule: (x × S12 + black × 4096 + 2048, clamped to
// 0 … top × 4096) >> 12.
struct TwelveBitLevels {
    // The offset adds half a unit of the 12-bit fixed point, so the final shift by 12 rounds to
    // nearest. top is the highest output level in the same units.
    TwelveBitLevels(int srcBlack, int srcWhite, int dstBlack, int dstWhite, int top)
        : srcBlack(srcBlack),
          scale(TwelveBitScale(srcBlack, srcWhite, dstBlack, dstWhite)),
          offset(dstBlack * kTwelveBitOne + kTwelveBitOne / 2),
          top(top * kTwelveBitOne) {}
    // With a scale of 1024 and both blacks 0, code 600 gives 600 × 1024 + 2048 = 616448, and
    // 616448 >> 12 = 150. A code below srcBlack gives a negative sum, which the clamp sends to 0
    // before the logical shift.
    __m128i operator()(__m128i c) const {
        const __m128i v = _mm_add_epi32(Times16(SaturatedDifference(c, srcBlack), scale), _mm_set1_epi32(offset));
        return _mm_srli_epi32(Clamp32(v, 0, top), 12);
    }
    int srcBlack;
    int64_t scale;
    int offset, top;
};

inline __m128i Mask(int m) { return _mm_set1_epi32(m); }

// The level bodies' rules depend on the code alone, and three table reads
// a pixel cost less than the rule's arithmetic, so each rule runs once per
// code into a table of `count` entries (a multiple of 4).
template <class Rule>
void EvaluatePerCode(const Rule& rule, uint16_t* table, int count) {
    // Four codes go through the rule at once, and the aligned array lets their 32-bit results be
    // narrowed one by one. Each rule passed here clamps its results within 0 … 65535, so the
    // narrowing keeps them.
    alignas(16) int32_t values[4];
    for (int c = 0; c < count; c += 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(values), rule(_mm_setr_epi32(c, c + 1, c + 2, c + 3)));
        for (int k = 0; k < 4; ++k) table[c + k] = static_cast<uint16_t>(values[k]);
    }
}

using TableWalk = void (*)(const char*, char*, int, int, int, int, const uint16_t*, int);

// A walk through a level table as the vector bodies step: whole steps of
// four pixels, rows their row bytes rounded down to 16 apart, words most
// significant byte first.
void WholeStepsThroughTable(TableWalk walk, const char* src, char* dst, int width, int height, int srcRowBytes,
                            int dstRowBytes, const uint16_t* table) {
    // Pixels past the last whole step are not written: a width of 10 walks 8. The row bytes are
    // handed over already rounded, 1000 becoming 992, so the walk's rows lie where the vector
    // bodies' rows do.
    walk(src, dst, width - width % kStep, height, static_cast<int>(RowAdvance(srcRowBytes, kVectorRowMultiple)),
         static_cast<int>(RowAdvance(dstRowBytes, kVectorRowMultiple)), table, 1);
}

// Four pixels' components, one pixel per 32-bit lane, each within 0 … 1023.
struct RgbLanes {
    __m128i red, green, blue;
};

// Four big-endian 10-bit RGB words.
inline RgbLanes LoadRgb10(const uint8_t* s) {
    // Red is the top ten bits, so its shift needs no mask. Green and blue are masked from bits 12
    // and 2, and the lowest two bits are dropped.
    const __m128i w = LanesSwapWordBytes(Load(s));
    return {_mm_srli_epi32(w, 22), _mm_and_si128(_mm_srli_epi32(w, 12), Mask(0x3FF)),
            _mm_and_si128(_mm_srli_epi32(w, 2), Mask(0x3FF))};
}

// This is the inverse of LoadRgb10 with the two low bits zero. Each component must lie within 0 …
// 1023, or it spills into its neighbour's bits.
inline void StoreRgb10(uint8_t* d, __m128i red, __m128i green, __m128i blue) {
    Store(d, LanesSwapWordBytes(_mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 22), _mm_slli_epi32(green, 12)),
                                    _mm_slli_epi32(blue, 2))));
}

template <class StepFunction>
void ForEachStep(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes, int srcBytes,
                 int dstBytes, StepFunction step) {
    ForEachRowInBands(src, dst, width, height, srcRowBytes, dstRowBytes, kVectorRowMultiple, kVectorRowMultiple,
                      [&](const uint8_t* s, uint8_t* d) {
                          // srcBytes and dstBytes are the bytes of one step's four pixels in each
                          // format, 16 for 32-bit pixels and 64 for 'r4fl'. A row's last width % 4
                          // pixels are left untouched.
                          for (int x = 0; x + kStep <= width; x += kStep, s += srcBytes, d += dstBytes) step(s, d);
                      });
}

// Single-precision matrix rows: out = m0·a + m1·b + m2·c.
struct FloatMatrix {
    // The entries are narrowed to float, so results can differ in their last bits from the
    // double-precision rule of translatorsrgb10lanes.cpp.
    explicit FloatMatrix(const ColorMatrix& m) {
        for (int i = 0; i < 9; ++i) entry[i] = _mm_set1_ps(static_cast<float>(m[i]));
    }
    __m128 Row(int r, __m128 a, __m128 b, __m128 c) const {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(entry[3 * r], a), _mm_mul_ps(entry[3 * r + 1], b)),
                          _mm_mul_ps(entry[3 * r + 2], c));
    }
    __m128 entry[9];
};

// maxps returns its second operand when either is NaN, so a NaN lane becomes 0. The conversion
// then truncates toward zero, which is why callers add 0.5 first to round.
inline __m128i ClampTruncate(__m128 v, float top) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(top)));
}

// A NaN lane becomes 0 here in the same way.
inline __m128 UnitClamp(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// The source levels expanded to 0 … 1023 and the encode matrix: Cb, Y', Cr
// of four pixels with their offsets.
struct RgbToYccLanes {
    // The factor maps srcBlack to 0 and srcWhite to 1023. With 64 and 940 it is 1023 / 876, and
    // code 940 expands to 1023. It is formed in double, then narrowed to float.
    RgbToYccLanes(const ColorMatrix& m, int srcBlack, int srcWhite)
        : matrix(m),
          black(_mm_set1_ps(static_cast<float>(srcBlack))),
          factor(_mm_set1_ps(static_cast<float>(1023.0 / (static_cast<double>(srcWhite) - srcBlack)))) {}
    void operator()(const uint8_t* s, __m128& cb, __m128& y, __m128& cr) const {
        const RgbLanes c = LoadRgb10(s);
        // Each matrix row takes blue, green, red in that order. Rows 0, 1 and 2 give Cb, Y' and
        // Cr, offset by 512, 64 and 512.
        const __m128 b = Expand(c.blue), g = Expand(c.green), r = Expand(c.red);
        cb = _mm_add_ps(matrix.Row(0, b, g, r), _mm_set1_ps(512));
        y = _mm_add_ps(matrix.Row(1, b, g, r), _mm_set1_ps(64));
        cr = _mm_add_ps(matrix.Row(2, b, g, r), _mm_set1_ps(512));
    }
    __m128 Expand(__m128i c) const { return _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(c), black), factor); }
    FloatMatrix matrix;
    __m128 black, factor;
};

// 0.5 of each pair's first pixel and 0.25 of its neighbours, in lanes 0
// and 2; `left` carries the previous step's last pixel.
inline __m128 FilterPairs(__m128 c, __m128& left) {
    // before is (left, c0, c1, c2) and after is (c1, c2, c3, c3). Lane 0 thus gets 0.5 c0 + 0.25
    // left + 0.25 c1, and lane 2 gets 0.5 c2 + 0.25 c1 + 0.25 c3. Lanes 1 and 3 are computed too
    // but dropped by the caller's final shuffle.
    const __m128 before = _mm_move_ss(_mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 1, 0, 0)), left);
    const __m128 after = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 2, 1));
    // The step's last pixel, the second of its last pair, becomes the next step's left neighbour.
    left = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 quarter = _mm_set1_ps(0.25f);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), c), _mm_mul_ps(quarter, before)),
                      _mm_mul_ps(quarter, after));
}

// × 0.25 takes the 10-bit scale to 8 bits, and + 0.5 before truncation rounds. Y' 940 becomes 235,
// and chroma 512 becomes 128.
inline __m128i TwoVuyByte(__m128 v) {
    return ClampTruncate(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(0.25f)), _mm_set1_ps(0.5f)), 255);
}

inline __m128 SwapFloats(__m128 v) { return _mm_castsi128_ps(LanesSwapWordBytes(_mm_castps_si128(v))); }

}  // namespace

// The 256-entry table holds each 8-bit component's 10-bit level. Levels that TwelveBitLevelsFit
// rejects go to the scalar body.
int TranslateARGBToRGB10_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    if (!TwelveBitLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite)) {
        return TranslateARGBToRGB10_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite, dstBlack,
                                        dstWhite, 1);
    }
    const TwelveBitLevels level(srcBlack, srcWhite, dstBlack, dstWhite, 1023);
    uint16_t table[256];
    EvaluatePerCode(level, table, 256);
    WholeStepsThroughTable(ArgbToRgb10ThroughTable, src, dst, width, height, srcRowBytes, dstRowBytes, table);
    return 0;
}

int TranslateRGB10ToARGB_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    if (!TwelveBitLevelsFit(srcBlack, srcWhite, dstBlack, dstWhite)) {
        return ConvertRGB10ToARGB(src, width, height, srcRowBytes, dst, width, height, dstRowBytes, nullptr, srcBlack,
                                  srcWhite, dstBlack, dstWhite, 1, 0);
    }
    const TwelveBitLevels level(srcBlack, srcWhite, dstBlack, dstWhite, 255);
    // Here the level rule runs on every pixel rather than through a table.
    ForEachStep(src, dst, width, height, srcRowBytes, dstRowBytes, 16, 16, [&](const uint8_t* s, uint8_t* d) {
        const RgbLanes c = LoadRgb10(s);
        // Each lane is stored little-endian, so its bytes in memory are 0xFF, red, green, blue.
        // The levels are at most 255, so each fills only its own byte.
        Store(d, _mm_or_si128(_mm_or_si128(Mask(0xFF), _mm_slli_epi32(level(c.red), 8)),
                              _mm_or_si128(_mm_slli_epi32(level(c.green), 16), _mm_slli_epi32(level(c.blue), 24))));
    });
    return 0;
}

int TranslateRGB10ToB64A_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 int srcBlack, int srcWhite, int dstBlack, int dstWhite) {
    if (!B64ALevelsFit(srcBlack, srcWhite, dstBlack, dstWhite)) {
        return TranslateRGB10ToB64A_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, srcBlack, srcWhite, dstBlack,
                                        dstWhite, 1);
    }
    const B64AVectorScale scale = MakeB64AVectorScale(srcBlack, srcWhite, dstBlack, dstWhite);
    // black + x × w + ((x × q + 16384) >> 15), saturated to 16 bits.
    const auto level = [&](__m128i c) {
        const __m128i x = SaturatedDifference(c, srcBlack);
        // 16384 is half of 1 << 15, so the fraction's product rounds to nearest. For example, a
        // fraction of 16384 with x = 3 gives (49152 + 16384) >> 15 = 2.
        const __m128i part = _mm_srai_epi32(_mm_add_epi32(Times16(x, scale.fraction), Mask(16384)), 15);
        return Clamp32(_mm_add_epi32(_mm_add_epi32(Mask(dstBlack), Times16(x, scale.whole)), part), 0, 65535);
    };
    // One entry per 10-bit code, each the rule's 16-bit level.
    uint16_t table[1024];
    EvaluatePerCode(level, table, 1024);
    WholeStepsThroughTable(Rgb10ToB64AThroughTable, src, dst, width, height, srcRowBytes, dstRowBytes, table);
    return 0;
}

int TranslateRGB10To2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 const ColorMatrix& matrix, int srcBlack, int srcWhite) {
    const RgbToYccLanes toYcc(matrix, srcBlack, srcWhite);
    ForEachRowInBands(src, dst, width, height, srcRowBytes, dstRowBytes, kVectorRowMultiple, kVectorRowMultiple,
                      [&](const uint8_t* s, uint8_t* d) {
                          // Each row starts with neutral chroma 512 left of its first pair. This
                          // body always applies the filter.
                          __m128 leftCb = _mm_set1_ps(512), leftCr = _mm_set1_ps(512);
                          for (int x = 0; x + kStep <= width; x += kStep, s += 16, d += 8) {
                              __m128 cb, y, cr;
                              toYcc(s, cb, y, cr);
                              const __m128i luma = TwoVuyByte(y);
                              // Each lane now holds Cb in its low byte and Cr two bytes up. Lanes
                              // 0 and 2 hold the two pairs' filtered values.
                              const __m128i chroma = _mm_or_si128(
                                  TwoVuyByte(FilterPairs(cb, leftCb)),
                                  _mm_slli_epi32(TwoVuyByte(FilterPairs(cr, leftCr)), 16));
                              // Shifting the register down four bytes gives each lane the next
                              // pixel's Y'. Lane 0 thus reads Cb0 Y'0 Cr0 Y'1 in memory, and lane
                              // 2 reads Cb2 Y'2 Cr2 Y'3.
                              const __m128i words = _mm_or_si128(
                                  chroma, _mm_or_si128(_mm_slli_epi32(luma, 8),
                                                       _mm_slli_epi32(_mm_srli_si128(luma, 4), 24)));
                              // The shuffle moves lane 2 beside lane 0, and the low 8 bytes, the
                              // step's two pairs, are stored.
                              _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                                               _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0)));
                          }
                      });
    return 0;
}

int TranslateRGB10ToR4fl_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 const ColorMatrix& matrix, int srcBlack, int srcWhite) {
    const RgbToYccLanes toYcc(matrix, srcBlack, srcWhite);
    const __m128 unit = _mm_set1_ps(1023.0f);
    ForEachStep(src, dst, width, height, srcRowBytes, dstRowBytes, 16, 64, [&](const uint8_t* s, uint8_t* d) {
        __m128 cb, y, cr;
        toYcc(s, cb, y, cr);
        __m128 a = _mm_set1_ps(1.0f);
        // Each sample is divided by 1023 and clamped to 0 … 1, NaN to 0, so Y' 940 becomes about
        // 0.919.
        y = UnitClamp(_mm_div_ps(y, unit));
        cb = UnitClamp(_mm_div_ps(cb, unit));
        cr = UnitClamp(_mm_div_ps(cr, unit));
        // The transpose turns the four component vectors into four pixels of (1.0, Y', Cb, Cr),
        // each stored as 16 big-endian bytes.
        _MM_TRANSPOSE4_PS(a, y, cb, cr);
        _mm_storeu_ps(reinterpret_cast<float*>(d), SwapFloats(a));
        _mm_storeu_ps(reinterpret_cast<float*>(d + 16), SwapFloats(y));
        _mm_storeu_ps(reinterpret_cast<float*>(d + 32), SwapFloats(cb));
        _mm_storeu_ps(reinterpret_cast<float*>(d + 48), SwapFloats(cr));
    });
    return 0;
}

int TranslateR4flToRGB10_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                                 const ColorMatrix& matrix, int dstBlack, int dstWhite) {
    const FloatMatrix m(matrix);
    const __m128 unit = _mm_set1_ps(1023.0f);
    // range is formed in double and narrowed, so v × range + black takes a 0 … 1023 sample to
    // dstBlack … dstWhite.
    const __m128 range = _mm_set1_ps(static_cast<float>((static_cast<double>(dstWhite) - dstBlack) / 1023.0));
    const __m128 black = _mm_set1_ps(static_cast<float>(dstBlack));
    // The sample on the 10-bit scale less its offset: Y' 0.919 gives about 876.
    const auto sample = [&](__m128 v, float offset) {
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));  // NaN counts as 0
        return _mm_sub_ps(_mm_mul_ps(v, unit), _mm_set1_ps(offset));
    };
    const auto level = [&](__m128 v) {
        // With dstBlack 64 and dstWhite 940, v = 1023 gives 876 + 64 + 0.5, truncated to 940, and
        // v = 0 gives 64.
        return ClampTruncate(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v, range), black), _mm_set1_ps(0.5f)), 1023);
    };
    ForEachStep(src, dst, width, height, srcRowBytes, dstRowBytes, 64, 16, [&](const uint8_t* s, uint8_t* d) {
        __m128 p0 = SwapFloats(_mm_loadu_ps(reinterpret_cast<const float*>(s)));
        __m128 p1 = SwapFloats(_mm_loadu_ps(reinterpret_cast<const float*>(s + 16)));
        __m128 p2 = SwapFloats(_mm_loadu_ps(reinterpret_cast<const float*>(s + 32)));
        __m128 p3 = SwapFloats(_mm_loadu_ps(reinterpret_cast<const float*>(s + 48)));
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // alpha, Y', Cb, Cr
        const __m128 y = sample(p1, 64), cb = sample(p2, 512), cr = sample(p3, 512);
        // Rows 2, 1 and 0 give red, green and blue. Each row takes Cb, Y', Cr in that order.
        StoreRgb10(d, level(m.Row(2, cb, y, cr)), level(m.Row(1, cb, y, cr)), level(m.Row(0, cb, y, cr)));
    });
    return 0;
}
