#include "componentsupport/translators/v210encodelanes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "base/byteorder.h"
#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/v210groups.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

namespace {

constexpr int kStepPixels = 2 * kV210GroupPixels;
constexpr int kStepBytes = 2 * kV210GroupBytes;
constexpr double kLuma = kV210LumaOffset;
constexpr double kChroma = kV210ChromaOffset;

// ---- packing ----

// A step's 24 samples in '2vuy' order (Cb0 Y0 Cr0 Y1 …), 16 bits each,
// eight to a vector.
struct StepSamples {
    __m128i part[3];
};

// Four words a group: samples 3k, 3k + 1, 3k + 2 at bits 0, 10 and 20 of word k.
inline void PackStepScalar(uint8_t* d, const StepSamples& samples) {
    alignas(16) uint16_t s[3 * 8];
    for (int k = 0; k < 3; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(s + 8 * k), samples.part[k]);
    for (int w = 0; w < 8; ++w) {
        store_le32(d + 4 * w, uint32_t{s[3 * w]} | uint32_t{s[3 * w + 1]} << 10 | uint32_t{s[3 * w + 2]} << 20);
    }
}

// One group from its first eight samples and the vector holding the last
// four from byte kHigh on: samples 3k and 3k + 1 side by side in 16-bit
// pairs, multiplied by (1, 1024) and summed, then sample 3k + 2 at bit 20.
template <int kHigh>
TARN_TARGET_AVX2 inline __m128i PackGroup(__m128i first, __m128i last) {
    constexpr char z = -1;
    const __m128i pairs =
        _mm_or_si128(_mm_shuffle_epi8(first, _mm_setr_epi8(0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, z, z, z, z)),
                     _mm_shuffle_epi8(last, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, kHigh + 2, kHigh + 3,
                                                          kHigh + 4, kHigh + 5)));
    const __m128i thirds =
        _mm_or_si128(_mm_shuffle_epi8(first, _mm_setr_epi8(4, 5, z, z, 10, 11, z, z, z, z, z, z, z, z, z, z)),
                     _mm_shuffle_epi8(last, _mm_setr_epi8(z, z, z, z, z, z, z, z, kHigh, kHigh + 1, z, z, kHigh + 6,
                                                          kHigh + 7, z, z)));
    return _mm_or_si128(_mm_madd_epi16(pairs, _mm_set1_epi32(1 | 1024 << 16)), _mm_slli_epi32(thirds, 20));
}

TARN_TARGET_AVX2 inline void PackStepAvx2(uint8_t* d, const StepSamples& s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), PackGroup<0>(s.part[0], s.part[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + kV210GroupBytes),
                     PackGroup<8>(_mm_alignr_epi8(s.part[2], s.part[1], 8), s.part[2]));
}

template <class L>
TARN_LANES_INLINE void PackStep(uint8_t* d, const StepSamples& s) {
    if constexpr (L::kCount == 4) {
        PackStepAvx2(d, s);
    } else {
        PackStepScalar(d, s);
    }
}

// The 10-bit rounding: + 0.5, clamped to 0 … 1023 (NaN to 0), truncated.
template <class L>
TARN_LANES_INLINE typename L::Int LanesRound10(typename L::Double v) {
    return LanesClampTruncate<L>(L::Add(v, L::Splat(0.5)), kV210TenBitMax);
}

// ---- pixels in lanes, one lane a pixel ----

template <class L>
struct Rgb {
    typename L::Double blue, green, red;
};

// The 4 × kCount bytes at s.
template <class L>
TARN_LANES_INLINE __m128i LoadPixels(const uint8_t* s) {
    if constexpr (L::kCount == 2) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    } else {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    }
}

struct ArgbReader {
    static constexpr int kPixelBytes = 4;
    static constexpr int kRowMultiple = ::kRowMultiple;
    const double* quadrupled;  // the table's entries times 4

    template <class L>
    TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s) const {
        const __m128i argb = LoadPixels<L>(s);
        const __m128i byte = _mm_set1_epi32(0xFF);
        return {L::Fetch(quadrupled, _mm_srli_epi32(argb, 24)),
                L::Fetch(quadrupled, _mm_and_si128(_mm_srli_epi32(argb, 16), byte)),
                L::Fetch(quadrupled, _mm_and_si128(_mm_srli_epi32(argb, 8), byte))};
    }
};

struct B64AReader {
    static constexpr int kPixelBytes = 8;
    static constexpr int kRowMultiple = kB64aRowMultiple;
    const double* table;

    template <class L>
    TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s) const {
        __m128i red, green, blue;
        LanesLoadB64A<L>(s, red, green, blue);
        return {LanesLookUp16<L>(table, blue), LanesLookUp16<L>(table, green), LanesLookUp16<L>(table, red)};
    }
};

// Frames this large meet each 16-bit sample value many times over, so the
// look-up is made once for every value (by the same operations, so to the
// same double) and the pixels only fetch it.
constexpr int kSampleValues = 65536;
constexpr int64_t kSampleTablePixels = 65536;

// Null when the memory cannot be had, and the pixels look up as they go.
std::unique_ptr<double[]> LookUpEverySample(const LookUpTable& table) {
    std::unique_ptr<double[]> looked(new (std::nothrow) double[kSampleValues]);
    if (!looked) return looked;
    for (int c = 0; c < kSampleValues; ++c) {
        const int i = c / 64;
        const double f = (c % 64) / 64.0;
        looked[c] = table[i] * (1 - f) + table[i + 1] * f;
    }
    return looked;
}

// At SSE2 the looked-up samples go to the lanes; AVX2 takes them pixel by
// pixel (B64APixelSums below).
struct B64ASampleTableReader {
    static constexpr int kPixelBytes = 8;
    static constexpr int kRowMultiple = kB64aRowMultiple;
    const double* looked;  // kSampleValues entries

    template <class L>
    TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s) const {
        static_assert(L::kCount == 2);
        const uint64_t p0 = load_be64(s), p1 = load_be64(s + 8);  // A R G B, A in the top 16 bits
        const auto fetch = [&](int shift) {
            return _mm_setr_pd(looked[(p0 >> shift) & 0xFFFF], looked[(p1 >> shift) & 0xFFFF]);
        };
        return {fetch(0), fetch(16), fetch(32)};
    }
};

// kCount pixels as 2 × kCount samples (Cb, Y', Cr, Y' per pair).
template <class L, class Reader, bool kFilter>
struct PlanarStepper {
    static constexpr int kPixelBytes = Reader::kPixelBytes;
    static constexpr int kRowMultiple = Reader::kRowMultiple;
    using Carry = __m128d;

    LanesMatrix<L> matrix;
    Reader reader;

    static TARN_LANES_INLINE Carry Start() { return _mm_set1_pd(kChroma); }

    TARN_LANES_INLINE __m128i Pixels(const uint8_t* s, Carry& carry) const {
        const Rgb<L> rgb = reader.template Read<L>(s);
        const typename L::Double cb = L::Add(matrix.Row(0, rgb.blue, rgb.green, rgb.red), L::Splat(kChroma));
        const typename L::Double y = L::Add(matrix.Row(1, rgb.blue, rgb.green, rgb.red), L::Splat(kLuma));
        const typename L::Double cr = L::Add(matrix.Row(2, rgb.blue, rgb.green, rgb.red), L::Splat(kChroma));
        typename L::Double first, second;
        LanesSplitPairs(cb, cr, first, second);
        typename L::Double chroma = first;
        if constexpr (kFilter) {
            const typename L::Double left = LanesPreviousSeconds(carry, second);
            chroma = L::Add(L::Add(L::Mul(L::Splat(0.5), first), L::Mul(L::Splat(0.25), left)),
                            L::Mul(L::Splat(0.25), second));
        }
        const __m128i luma = LanesRound10<L>(y), both = LanesRound10<L>(chroma);
        return _mm_unpacklo_epi16(_mm_packs_epi32(both, both), _mm_packs_epi32(luma, luma));
    }

    TARN_LANES_INLINE void operator()(const uint8_t* s, uint8_t* d, Carry& carry) const {
        StepSamples samples;
        for (int k = 0; k < 3; ++k, s += 4 * kPixelBytes) {
            if constexpr (L::kCount == 4) {
                samples.part[k] = Pixels(s, carry);
            } else {
                const __m128i left = Pixels(s, carry);
                samples.part[k] = _mm_unpacklo_epi64(left, Pixels(s + 2 * kPixelBytes, carry));
            }
        }
        PackStep<L>(d, samples);
    }
};

// At AVX2 ARGB, and 'b64a' with every sample looked up, run the rule with
// one pixel's (Cb, Y', Cr, Y') in four lanes, summing the rule's products in
// its order; Y' sits in two lanes so a pair's two luma samples land where
// 'v210' wants them. ARGB takes the products from a table
// (translatorlanes.h); 'b64a' multiplies each looked-up component, in all
// lanes, by its matrix column.
struct ArgbPixelSums {
    static constexpr int kPixelBytes = 4;
    static constexpr int kRowMultiple = ::kRowMultiple;
    const ArgbColumnProducts& products;

    TARN_TARGET_AVX2 __m256d operator()(const uint8_t* s, __m256d offsets) const {
        return SumArgbProducts(products, s, offsets);
    }
};

struct B64APixelSums {
    static constexpr int kPixelBytes = 8;
    static constexpr int kRowMultiple = kB64aRowMultiple;
    const double* looked;  // kSampleValues entries
    __m256d blue, green, red;  // matrix columns as (Cb, Y', Cr, Y')

    static TARN_TARGET_AVX2 __m256d Column(const ColorMatrix& m, int k) {
        return _mm256_setr_pd(m[k], m[3 + k], m[6 + k], m[3 + k]);
    }
    TARN_TARGET_AVX2 __m256d operator()(const uint8_t* s, __m256d offsets) const {
        const uint64_t p = load_be64(s);  // A R G B, A in the top 16 bits
        const __m256d sum =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(blue, _mm256_broadcast_sd(looked + (p & 0xFFFF))),
                                        _mm256_mul_pd(green, _mm256_broadcast_sd(looked + ((p >> 16) & 0xFFFF)))),
                          _mm256_mul_pd(red, _mm256_broadcast_sd(looked + ((p >> 32) & 0xFFFF))));
        return _mm256_add_pd(sum, offsets);
    }
};

template <bool kFilter, class PixelSums>
struct PairStepper {
    static constexpr int kPixelBytes = PixelSums::kPixelBytes;
    static constexpr int kRowMultiple = PixelSums::kRowMultiple;
    using Carry = __m256d;  // the previous pair's second pixel

    PixelSums sums;

    static TARN_TARGET_AVX2 Carry Start() { return _mm256_set1_pd(kChroma); }

    // A pair's (Cb, Y0, Cr, Y1).
    TARN_TARGET_AVX2 __m128i Pair(const uint8_t* s, Carry& left) const {
        const __m256d offsets = _mm256_setr_pd(kChroma, kLuma, kChroma, kLuma);
        const __m256d first = sums(s, offsets);
        const __m256d second = sums(s + kPixelBytes, offsets);
        __m256d chroma = first;
        if constexpr (kFilter) {
            const __m256d quarter = _mm256_set1_pd(0.25);
            chroma = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), first),
                                                 _mm256_mul_pd(quarter, left)),
                                   _mm256_mul_pd(quarter, second));
            left = second;
        }
        return LanesRound10<Avx2Lanes>(_mm256_blend_pd(_mm256_blend_pd(chroma, first, 0b0010), second, 0b1000));
    }

    TARN_TARGET_AVX2 void operator()(const uint8_t* s, uint8_t* d, Carry& left) const {
        StepSamples samples;
        for (int k = 0; k < 3; ++k, s += 4 * kPixelBytes) {
            const __m128i pair = Pair(s, left);
            samples.part[k] = _mm_packs_epi32(pair, Pair(s + 2 * kPixelBytes, left));
        }
        PackStepAvx2(d, samples);
    }
};

// ---- rows ----

struct Frame {
    const char* src;
    char* dst;
    int width, height, srcRowBytes, dstRowBytes;
};

template <class Stepper>
TARN_LANES_INLINE void EncodeRows(const Frame& f, const Stepper& step) {
    const ptrdiff_t srcStep = RowAdvance(f.srcRowBytes, Stepper::kRowMultiple);
    const ptrdiff_t dstStep = RowAdvance(f.dstRowBytes);
    for (int row = 0; row < f.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(f.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(f.dst) + row * dstStep;
        typename Stepper::Carry carry = Stepper::Start();
        int x = 0;
        for (; x + kStepPixels <= f.width; x += kStepPixels, s += kStepPixels * Stepper::kPixelBytes, d += kStepBytes) {
            step(s, d, carry);
        }
        if (x < f.width) {
            const int rest = f.width - x;
            alignas(32) uint8_t pixels[kStepPixels * Stepper::kPixelBytes] = {};
            alignas(32) uint8_t groups[kStepBytes];
            std::memcpy(pixels, s, static_cast<size_t>(rest) * Stepper::kPixelBytes);
            step(pixels, groups, carry);
            std::memcpy(d, groups, rest > kV210GroupPixels ? kStepBytes : kV210GroupBytes);
        }
    }
}

template <class L, class Reader>
TARN_LANES_INLINE void EncodePlanar(const Frame& f, const ColorMatrix& matrix, const Reader& reader,
                                    bool chromaFilter) {
    const auto lanes = LanesMatrix<L>::Splat(matrix);
    if (chromaFilter) {
        EncodeRows(f, PlanarStepper<L, Reader, true>{lanes, reader});
    } else {
        EncodeRows(f, PlanarStepper<L, Reader, false>{lanes, reader});
    }
}

template <class Reader>
void EncodeFrameSse2(const Frame& f, const ColorMatrix& matrix, const Reader& reader, bool chromaFilter) {
    EncodePlanar<Sse2Lanes>(f, matrix, reader, chromaFilter);
}

template <class Reader>
TARN_TARGET_AVX2 void EncodeFrameAvx2(const Frame& f, const ColorMatrix& matrix, const Reader& reader,
                                      bool chromaFilter) {
    EncodePlanar<Avx2Lanes>(f, matrix, reader, chromaFilter);
}

template <class PixelSums>
TARN_TARGET_AVX2 void EncodePairsAvx2(const Frame& f, const PixelSums& sums, bool chromaFilter) {
    if (chromaFilter) {
        EncodeRows(f, PairStepper<true, PixelSums>{sums});
    } else {
        EncodeRows(f, PairStepper<false, PixelSums>{sums});
    }
}

TARN_TARGET_AVX2 void EncodeB64APairsAvx2(const Frame& f, const ColorMatrix& matrix, const double* looked,
                                          bool chromaFilter) {
    const B64APixelSums sums{looked, B64APixelSums::Column(matrix, 0), B64APixelSums::Column(matrix, 1),
                             B64APixelSums::Column(matrix, 2)};
    EncodePairsAvx2(f, sums, chromaFilter);
}

// encode(band) for each band of the frame, a band being a frame of its own rows.
template <class Encode>
void InBands(const Frame& f, int srcMultiple, const Encode& encode) {
    ForEachRowBand(f.src, f.dst, f.width, f.height, f.srcRowBytes, f.dstRowBytes, srcMultiple, kRowMultiple,
                   [&](const char* s, char* d, int height) {
                       encode(Frame{s, d, f.width, height, f.srcRowBytes, f.dstRowBytes});
                   });
}

}  // namespace

void EncodeArgbFrameToV210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                           const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter) {
    if (width <= 0 || height <= 0) return;
    double quadrupled[256];
    for (int c = 0; c < 256; ++c) quadrupled[c] = table[c] * 4;
    const Frame frame{src, dst, width, height, srcRowBytes, dstRowBytes};
    if (ActiveVectorLevel() >= VectorLevel::kAVX2) {
        // Without memory for the products the two-lane body gives the same words.
        if (const std::unique_ptr<ArgbColumnProducts> products(new (std::nothrow)
                                                                   ArgbColumnProducts(matrix, quadrupled));
            products) {
            const ArgbPixelSums sums{*products};
            InBands(frame, kRowMultiple, [&](const Frame& band) { EncodePairsAvx2(band, sums, chromaFilter); });
            return;
        }
    }
    const ArgbReader reader{quadrupled};
    InBands(frame, kRowMultiple, [&](const Frame& band) { EncodeFrameSse2(band, matrix, reader, chromaFilter); });
}

void EncodeB64AFrameToV210(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                           const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter) {
    if (width <= 0 || height <= 0) return;
    const Frame frame{src, dst, width, height, srcRowBytes, dstRowBytes};
    const bool avx2 = ActiveVectorLevel() >= VectorLevel::kAVX2;
    if (int64_t{width} * height >= kSampleTablePixels) {
        if (const std::unique_ptr<double[]> looked = LookUpEverySample(table)) {
            const B64ASampleTableReader reader{looked.get()};
            InBands(frame, kB64aRowMultiple, [&](const Frame& band) {
                if (avx2) {
                    EncodeB64APairsAvx2(band, matrix, looked.get(), chromaFilter);
                } else {
                    EncodeFrameSse2(band, matrix, reader, chromaFilter);
                }
            });
            return;
        }
    }
    const B64AReader reader{table.data()};
    InBands(frame, kB64aRowMultiple, [&](const Frame& band) {
        if (avx2) {
            EncodeFrameAvx2(band, matrix, reader, chromaFilter);
        } else {
            EncodeFrameSse2(band, matrix, reader, chromaFilter);
        }
    });
}
