/*
 * Encodes 32-bit ARGB or 16-bit 'b64a' rows to '2vuy', choosing once per frame a pixel source, a
 * chroma mix and a vector level. A source's Read turns two or four pixels into planar blue, green
 * and red doubles that have already been through the table. EncodePairs runs them through the
 * matrix, mixes each pair's chroma and stores the bytes, passing the previous pair's second-pixel
 * chroma along the row in a carry. EncodeRows walks each row, EncodeFrom picks the SSE2 or AVX2
 * instantiation, and InBands splits the frame into row bands. ARGB at AVX2 instead sums an
 * ArgbColumnProducts table when that table can be allocated.
 */
#include "componentsupport/translators/twovuyencoderows.h"

#include <immintrin.h>

#include <cstdint>
#include <memory>
#include <new>

#include "base/byteorder.h"
#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/translatorconvention.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translatorvector.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see translatorlanes.h

namespace {

// Offsets added after the matrix: 16 to Y' and 128 to Cb and Cr.
constexpr double kLuma = 16.0, kChroma = 128.0;

// Members are in blue, green, red order, the order each Read's braced return fills them.
template <class L>
struct Rgb {
    typename L::Double blue, green, red;
};

// kFirstPixel takes a pair's first pixel's chroma, kThreeTap weighs 0.5, 0.25, 0.25 with the
// previous pair's second pixel, and kPairMean averages the pair.
enum class ChromaMix { kFirstPixel, kThreeTap, kPairMean };

// ---- where the pixels come from ----

// ARGB through the 8-bit direct table.
struct ArgbSource {
    static constexpr int kPixelBytes = 4;
    // Qualified so that it names the namespace-scope constant rather than the member being
    // declared.
    static constexpr int kRowMultiple = ::kRowMultiple;
    static constexpr ChromaMix kFilterMix = ChromaMix::kThreeTap;
    // Indexed directly by each 8-bit sample, so only entries 0 to 255 are read.
    const double* table;

    template <class L>
    TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s) const {
        typename L::Int argb;
        // Two lanes read two pixels (8 bytes) and four lanes read four (16 bytes).
        if constexpr (L::kCount == 2) {
            argb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        } else {
            argb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        }
        const __m128i byte = _mm_set1_epi32(0xFF);
        // Loaded little-endian, bytes A R G B sit at bits 0, 8, 16 and 24, so a shift of 24 gives
        // blue and shifts of 16 and 8 give green and red.
        return {L::Fetch(table, _mm_srli_epi32(argb, 24)),
                L::Fetch(table, _mm_and_si128(_mm_srli_epi32(argb, 16), byte)),
                L::Fetch(table, _mm_and_si128(_mm_srli_epi32(argb, 8), byte))};
    }
};

// 'b64a' through the table 16 bits through 10, interpolated per sample.
struct B64ASource {
    static constexpr int kPixelBytes = 8;
    static constexpr int kRowMultiple = kB64aRowMultiple;
    static constexpr ChromaMix kFilterMix = ChromaMix::kPairMean;
    // A reference to the caller's table, which must outlive the encode.
    const InterpolationTable& table;

    template <class L>
    TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s) const {
        __m128i red, green, blue;
        LanesLoadB64A<L>(s, red, green, blue);
        return {LanesLookUp16Through10<L>(table, blue), LanesLookUp16Through10<L>(table, green),
                LanesLookUp16Through10<L>(table, red)};
    }
};

// Frames this large meet each 16-bit sample value many times over.
constexpr int kSampleValues = 65536;
// Compared with width × height as a 64-bit product. A 256 × 256 frame (65536 pixels) takes the
// whole-table path, while 255 × 256 (65280) interpolates per sample.
constexpr int64_t kSampleTablePixels = 65536;

// Null when the memory cannot be had, and the pixels look up as they go.
std::unique_ptr<double[]> LookUpEverySample(const LookUpTable& table) {
    std::unique_ptr<double[]> looked(new (std::nothrow) double[kSampleValues]);
    if (!looked) return looked;
    // Each entry comes from the same LookUp16Through10 a pixel would call, so fetching it gives
    // the same value.
    for (int v = 0; v < kSampleValues; ++v) looked[v] = LookUp16Through10(table, static_cast<uint16_t>(v));
    return looked;
}

// 'b64a' fetching every sample's look-up from LookUpEverySample's table.
struct B64ASampleSource {
    static constexpr int kPixelBytes = 8;
    static constexpr int kRowMultiple = kB64aRowMultiple;
    static constexpr ChromaMix kFilterMix = ChromaMix::kPairMean;
    const double* looked;  // kSampleValues entries

    template <class L>
    TARN_LANES_INLINE Rgb<L> Read(const uint8_t* s) const {
        uint32_t blue[L::kCount], green[L::kCount], red[L::kCount];
#pragma GCC unroll 4
        for (int k = 0; k < L::kCount; ++k) {
            // Each lane's pixel is read on its own and split into 16-bit samples before the
            // gathers.
            const uint64_t p = load_be64(s + 8 * k);  // A R G B, A in the top 16 bits
            blue[k] = p & 0xFFFF;
            green[k] = (p >> 16) & 0xFFFF;
            red[k] = (p >> 32) & 0xFFFF;
        }
        return {LanesFetchAt(looked, blue, L{}), LanesFetchAt(looked, green, L{}), LanesFetchAt(looked, red, L{})};
    }
};

// ---- pairs in planar lanes ----

// kCount / 2 pairs from their kCount pixels' blue, green and red.
template <class L, ChromaMix kMix>
TARN_LANES_INLINE void EncodePairs(uint8_t* d, const Rgb<L>& rgb, const LanesMatrix<L>& matrix, __m128d& carry) {
    const typename L::Double y = L::Add(matrix.Row(1, rgb.blue, rgb.green, rgb.red), L::Splat(kLuma));
    const typename L::Double cb = L::Add(matrix.Row(0, rgb.blue, rgb.green, rgb.red), L::Splat(kChroma));
    const typename L::Double cr = L::Add(matrix.Row(2, rgb.blue, rgb.green, rgb.red), L::Splat(kChroma));
    typename L::Double first, second;
    // Separates each pair's first-pixel chroma from its second-pixel chroma.
    LanesSplitPairs(cb, cr, first, second);
    typename L::Double chroma = first;
    if constexpr (kMix == ChromaMix::kThreeTap) {
        // Uses the carry to line up each pair with the previous pair's second pixel and updates
        // the carry for the next step.
        const typename L::Double previous = LanesPreviousSeconds(carry, second);
        // The sums keep this grouping, 0.5·first plus 0.25·previous, then plus 0.25·second,
        // because floating-point addition is not associative and the bytes must match the
        // one-pixel rule.
        chroma = L::Add(L::Add(L::Mul(L::Splat(0.5), first), L::Mul(L::Splat(0.25), previous)),
                        L::Mul(L::Splat(0.25), second));
    } else if constexpr (kMix == ChromaMix::kPairMean) {
        chroma = L::Mul(L::Add(first, second), L::Splat(0.5));
    }
    const __m128i luma = LanesRound8BeforePack<L>(y), both = LanesRound8BeforePack<L>(chroma);
    // The signed 32→16 pack and then the unsigned 16→8 pack saturate, so any rounded value below 0
    // stores as 0 and any above 255 stores as 255.
    const __m128i lumaWords = _mm_packs_epi32(luma, luma), chromaWords = _mm_packs_epi32(both, both);
    // Places each chroma byte before a luma byte, the Cb Y' Cr Y' order '2vuy' uses.
    const __m128i bytes =
        _mm_unpacklo_epi8(_mm_packus_epi16(chromaWords, chromaWords), _mm_packus_epi16(lumaWords, lumaWords));
    // One pair (4 bytes) for two lanes and two pairs (8 bytes) for four.
    if constexpr (L::kCount == 2) {
        store_le32(d, static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)));
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
    }
}

struct Frame {
    const char* src;
    char* dst;
    int width, height, srcRowBytes, dstRowBytes;
    const ColorMatrix& matrix;
};

// Rows in steps of kCount pixels; at AVX2 a row's odd last pair in two lanes.
template <class L, ChromaMix kMix, class Source>
TARN_LANES_INLINE void EncodeRows(const Frame& f, const Source& source) {
    // Both splats are needed because the row tail runs in SSE2 lanes even when the steps run in
    // AVX2 lanes.
    const auto wide = LanesMatrix<L>::Splat(f.matrix);
    const auto narrow = LanesMatrix<Sse2Lanes>::Splat(f.matrix);
    constexpr int kStepPairs = L::kCount / 2;
    const int pairs = f.width / 2;
    const ptrdiff_t srcStep = RowAdvance(f.srcRowBytes, Source::kRowMultiple);
    const ptrdiff_t dstStep = RowAdvance(f.dstRowBytes);
    for (int row = 0; row < f.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(f.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(f.dst) + row * dstStep;
        // A row's first pair mixes with 128, as if a neutral pair came before it.
        __m128d carry = _mm_set1_pd(kChroma);
        int j = 0;
        for (; j + kStepPairs <= pairs; j += kStepPairs, s += 2 * kStepPairs * Source::kPixelBytes, d += 4 * kStepPairs) {
            EncodePairs<L, kMix>(d, source.template Read<L>(s), wide, carry);
        }
        // Reached only at AVX2 with an odd pair count. For example, width 7 gives 3 pairs: one
        // four-pixel step, then one two-lane pair. The seventh pixel is not encoded.
        if (j < pairs) EncodePairs<Sse2Lanes, kMix>(d, source.template Read<Sse2Lanes>(s), narrow, carry);
    }
}

// Both row functions share one signature, so EncodeFrom can choose either as a plain function
// pointer.
template <ChromaMix kMix, class Source>
void RowsSse2(const Frame& f, const Source& source) {
    EncodeRows<Sse2Lanes, kMix>(f, source);
}

template <ChromaMix kMix, class Source>
TARN_TARGET_AVX2 void RowsAvx2(const Frame& f, const Source& source) {
    EncodeRows<Avx2Lanes, kMix>(f, source);
}

// ---- ARGB at AVX2: one pixel's (Cb, Y', Cr, Y') in four lanes ----

template <ChromaMix kMix>
TARN_TARGET_AVX2 void ArgbProductRows(const Frame& f, const ArgbColumnProducts& products) {
    // Lane order matches the sums' (Cb, Y', Cr, Y').
    const __m256d offsets = _mm256_setr_pd(kChroma, kLuma, kChroma, kLuma);
    const int pairs = f.width / 2;
    const ptrdiff_t srcStep = RowAdvance(f.srcRowBytes);
    const ptrdiff_t dstStep = RowAdvance(f.dstRowBytes);
    for (int row = 0; row < f.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(f.src) + row * srcStep;
        auto* d = reinterpret_cast<uint8_t*>(f.dst) + row * dstStep;
        __m256d previous = _mm256_set1_pd(kChroma);
        for (int j = 0; j < pairs; ++j, s += 8, d += 4) {
            const __m256d first = SumArgbProducts(products, s, offsets);
            const __m256d second = SumArgbProducts(products, s + 4, offsets);
            __m256d chroma = first;
            // The luma lanes are mixed too, but the blend below replaces them.
            if constexpr (kMix == ChromaMix::kThreeTap) {
                const __m256d quarter = _mm256_set1_pd(0.25);
                chroma = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), first),
                                                     _mm256_mul_pd(quarter, previous)),
                                       _mm256_mul_pd(quarter, second));
                // Lanes 0 and 2 of the second pixel are the Cb and Cr that the next pair mixes in.
                previous = second;
            }
            // Cb and Cr from the chroma, Y0 from the first pixel, Y1 from the second.
            const __m256d samples = _mm256_blend_pd(_mm256_blend_pd(chroma, first, 0b0010), second, 0b1000);
            // Packing against zero leaves the four samples in the low 4 bytes, saturated to 0 …
            // 255.
            const __m128i words = _mm_packs_epi32(LanesRound8BeforePack<Avx2Lanes>(samples), _mm_setzero_si128());
            store_le32(d, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))));
        }
    }
}

bool AtAvx2() { return ActiveVectorLevel() >= VectorLevel::kAVX2; }

// rows(band) for each band of the frame, a band being a frame of its own rows.
template <class Rows>
void InBands(const Frame& f, int srcMultiple, const Rows& rows) {
    // The source rows use srcMultiple and the '2vuy' rows use kRowMultiple.
    ForEachRowBand(f.src, f.dst, f.width, f.height, f.srcRowBytes, f.dstRowBytes, srcMultiple, kRowMultiple,
                   [&](const char* s, char* d, int height) {
                       rows(Frame{s, d, f.width, height, f.srcRowBytes, f.dstRowBytes, f.matrix});
                   });
}

template <class Source>
void EncodeFrom(const Frame& f, const Source& source, bool chromaFilter) {
    // Chosen once per frame, outside the band loop.
    const auto rows = chromaFilter
                          ? (AtAvx2() ? RowsAvx2<Source::kFilterMix, Source> : RowsSse2<Source::kFilterMix, Source>)
                          : (AtAvx2() ? RowsAvx2<ChromaMix::kFirstPixel, Source>
                                      : RowsSse2<ChromaMix::kFirstPixel, Source>);
    InBands(f, Source::kRowMultiple, [&](const Frame& band) { rows(band, source); });
}

}  // namespace

void EncodeTwoVuyFrame(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                       const ColorMatrix& matrix, const LookUpTable& table, bool chromaFilter,
                       TwoVuyEncodedSource source) {
    // With fewer than two pixels no whole pair exists, and the destination is left untouched.
    if (width < 2 || height <= 0) return;
    const Frame frame{src, dst, width, height, srcRowBytes, dstRowBytes, matrix};
    if (source == TwoVuyEncodedSource::kArgb) {
        // Without memory for the products the table is read per pixel, to the same bytes.
        if (AtAvx2()) {
            if (const std::unique_ptr<ArgbColumnProducts> products(new (std::nothrow)
                                                                       ArgbColumnProducts(matrix, table.data()));
                products) {
                const auto rows =
                    chromaFilter ? ArgbProductRows<ChromaMix::kThreeTap> : ArgbProductRows<ChromaMix::kFirstPixel>;
                InBands(frame, kRowMultiple, [&](const Frame& band) { rows(band, *products); });
                return;
            }
        }
        EncodeFrom(frame, ArgbSource{table.data()}, chromaFilter);
        return;
    }
    // 64-bit so the product cannot overflow int.
    if (int64_t{width} * height >= kSampleTablePixels) {
        if (const std::unique_ptr<double[]> looked = LookUpEverySample(table)) {
            EncodeFrom(frame, B64ASampleSource{looked.get()}, chromaFilter);
            return;
        }
    }
    // Also reached when the whole-sample table cannot be allocated; the 10-bit table lives until
    // the encode returns.
    const InterpolationTable tenBit(table, kTenBitTableTop);
    EncodeFrom(frame, B64ASource{tenBit}, chromaFilter);
}
