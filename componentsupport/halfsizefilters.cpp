#include "componentsupport/halfsizefilters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "componentsupport/framemove.h"
#include "componentsupport/pixelformats.h"
#include "componentsupport/translators8bit.h"
#include "componentsupport/translatorconvention.h"
#include "componentsupport/translatorlanes.h"
#include "componentsupport/translatorvector.h"
#include "quicktime/memory.h"

// Luma in units of 1/128.
#define TARN_LUMA_KERNEL                                                                                         \
    {-1 / 128.0, 0.0, 2 / 128.0,  0.0, -3 / 128.0, 0.0, 6 / 128.0, 0.0, -12 / 128.0, 0.0, 40 / 128.0, 64 / 128.0, \
     40 / 128.0, 0.0, -12 / 128.0, 0.0, 6 / 128.0, 0.0, -3 / 128.0, 0.0, 2 / 128.0,  0.0, -1 / 128.0}
#define TARN_CHROMA_KERNEL \
    {0.0189972, 0.0, -0.0713501, 0.0, 0.305145, 0.5, 0.305145, 0.0, -0.0713501, 0.0, 0.0189972}

namespace {
constexpr double kLumaKernel[kLumaTaps] = TARN_LUMA_KERNEL;
constexpr double kChromaKernel[kChromaTaps] = TARN_CHROMA_KERNEL;
}  // namespace

const double pVFilterKernelY[kLumaTaps] = TARN_LUMA_KERNEL;
const double pHFilterKernelY[kLumaTaps] = TARN_LUMA_KERNEL;
const double pVFilterKernelC[kChromaTaps] = TARN_CHROMA_KERNEL;
const double pHFilterKernelC[kChromaTaps] = TARN_CHROMA_KERNEL;

namespace {

constexpr double kChromaBias = 128.0;
constexpr int kLumaHalf = kLumaTaps / 2;
constexpr int kChromaHalf = kChromaTaps / 2;

double BiasFor(int taps) { return taps == kChromaTaps ? kChromaBias : 0.0; }

// v + 0.5 (already added by the caller) clamped to 0 … 255 and truncated.
unsigned char ToSample(double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)); }

// Four neighbouring samples of a '2vuy' row at once: lanes 0 and 2 chroma,
// 1 and 3 luma. Each lane runs the one-line steps' operations in their
// order, so the results are the same to the bit.
typedef double Lanes __attribute__((vector_size(32)));
constexpr int kLaneCount = 4;

constexpr Lanes kLaneBias = {kChromaBias, 0.0, kChromaBias, 0.0};

// Lanes pass by reference: by value they would change the calling
// convention with the vector unit's width.
TARN_LANES_INLINE void LoadLanes(Lanes& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// ToSample on every lane.
TARN_LANES_INLINE void StoreLanes(uint8_t* p, const Lanes& v) {
    constexpr Lanes kZero = {}, kTop = {255.0, 255.0, 255.0, 255.0};
    Lanes c = v < kZero ? kZero : v;
    c = c > kTop ? kTop : c;
    typedef int32_t Words __attribute__((vector_size(16)));
    const Words words = __builtin_convertvector(c, Words);
    for (int i = 0; i < kLaneCount; ++i) p[i] = static_cast<uint8_t>(words[i]);
}

// A term of both kernels at the same row distance; luma's outer terms have
// no chroma partner and weigh 0.0 there, which leaves the chroma sum as it
// is.
void PairWeights(Lanes& weights, int lumaTap) {
    const int chromaTap = lumaTap - (kLumaHalf - kChromaHalf);
    const double chroma = chromaTap >= 0 ? kChromaKernel[chromaTap] : 0.0;
    weights = Lanes{chroma, kLumaKernel[lumaTap], chroma, kLumaKernel[lumaTap]};
}

constexpr Lanes kCentreWeights = {0.5, 0.5, 0.5, 0.5};
static_assert(kChromaKernel[kChromaHalf] == 0.5 && kLumaKernel[kLumaHalf] == 0.5);

// Columns [begin, end) of a row, in samples: the vertical passes run strip
// by strip so that the lines they hold stay in the nearest cache.
struct Strip {
    int begin, end;
};
constexpr int kStripSamples = 256;

// The sample lines of one column set (a frame, or one field): sample i is
// row first + i × step, clamped to the `count` samples there are, as the
// loaders store it (less the chroma bias). Each line is converted once into
// a ring that holds more lines than one output needs.
class SampleLines {
public:
    static constexpr int kRing = 32;
    // `storage` holds (kRing + 1) × rowSamples doubles.
    // Only samples strip.begin … strip.end of each line are converted.
    SampleLines(const uint8_t* first, ptrdiff_t step, int count, int rowSamples, Strip strip, double* storage)
        : first_(first), step_(step), count_(count), rowSamples_(rowSamples), strip_(strip), storage_(storage) {
        std::fill(held_, held_ + kRing, -1);
        // The line of a set without samples: the loaders' 0.0.
        std::fill(storage_ + static_cast<size_t>(kRing) * rowSamples_, storage_ + static_cast<size_t>(kRing + 1) * rowSamples_, 0.0);
    }

    int count() const { return count_; }

    const double* Line(int i) {
        if (count_ <= 0) return storage_ + static_cast<size_t>(kRing) * rowSamples_;
        i = std::clamp(i, 0, count_ - 1);
        double* line = storage_ + static_cast<size_t>(i % kRing) * rowSamples_;
        if (held_[i % kRing] != i) {
            const uint8_t* samples = first_ + i * step_;
            for (int x = strip_.begin; x < strip_.end; x += 2) {
                line[x] = samples[x] - kChromaBias;
                line[x + 1] = samples[x + 1];
            }
            held_[i % kRing] = i;
        }
        return line;
    }

private:
    const uint8_t* first_;
    ptrdiff_t step_;
    int count_;
    int rowSamples_;
    Strip strip_;
    double* storage_;
    int held_[kRing];
};

constexpr int kPairTerms = kLumaHalf / 2 + 1;

// One output row of the vertical decimation, centred on sample 2k.
TARN_LANES_INLINE void DecimateRowBody(SampleLines& lines, int k, uint8_t* out, Strip strip) {
    const double* centre = lines.Line(2 * k);
    const double* outer[kPairTerms][2];
    Lanes weights[kPairTerms];
    for (int t = 0; t < kPairTerms; ++t) {
        const int j = 2 * t;
        outer[t][0] = lines.Line(2 * k + j - kLumaHalf);
        outer[t][1] = lines.Line(2 * k + kLumaHalf - j);
        PairWeights(weights[t], j);
    }
    for (int x = strip.begin; x < strip.end; x += kLaneCount) {
        Lanes acc, a, b;
        LoadLanes(acc, centre + x);
        acc *= kCentreWeights;
        for (int t = 0; t < kPairTerms; ++t) {
            LoadLanes(a, outer[t][0] + x);
            LoadLanes(b, outer[t][1] + x);
            acc += weights[t] * (a + b);
        }
        StoreLanes(out + x, acc + kLaneBias + 0.5);
    }
}

// One new output row of the vertical interpolation, between samples k and
// k + 1.
TARN_LANES_INLINE void InterpolateRowBody(SampleLines& lines, int k, uint8_t* out, Strip strip) {
    const double* outer[kPairTerms][2];
    Lanes weights[kPairTerms];
    for (int t = 0; t < kPairTerms; ++t) {
        const int j = 2 * t;
        outer[t][0] = lines.Line(k + (j + 1 - kLumaHalf) / 2);
        outer[t][1] = lines.Line(k + (kLumaHalf + 1 - j) / 2);
        PairWeights(weights[t], j);
    }
    for (int x = strip.begin; x < strip.end; x += kLaneCount) {
        Lanes acc = {0.0, 0.0, 0.0, 0.0}, a, b;
        for (int t = 0; t < kPairTerms; ++t) {
            LoadLanes(a, outer[t][0] + x);
            LoadLanes(b, outer[t][1] + x);
            acc += weights[t] * (a + b);
        }
        StoreLanes(out + x, acc / kCentreWeights + kLaneBias + 0.5);
    }
}

// The row bodies at each vector level: the same operations, four lanes in
// one register where AVX2 may be used.
void DecimateRowSse2(SampleLines& lines, int k, uint8_t* out, Strip strip) {
    DecimateRowBody(lines, k, out, strip);
}
TARN_TARGET_AVX2 void DecimateRowAvx2(SampleLines& lines, int k, uint8_t* out, Strip strip) {
    DecimateRowBody(lines, k, out, strip);
}
void InterpolateRowSse2(SampleLines& lines, int k, uint8_t* out, Strip strip) {
    InterpolateRowBody(lines, k, out, strip);
}
TARN_TARGET_AVX2 void InterpolateRowAvx2(SampleLines& lines, int k, uint8_t* out, Strip strip) {
    InterpolateRowBody(lines, k, out, strip);
}

using RowBody = void (*)(SampleLines&, int, uint8_t*, Strip);

RowBody DecimateRowAtLevel() {
    return ActiveVectorLevel() == VectorLevel::kAVX2 ? DecimateRowAvx2 : DecimateRowSse2;
}
RowBody InterpolateRowAtLevel() {
    return ActiveVectorLevel() == VectorLevel::kAVX2 ? InterpolateRowAvx2 : InterpolateRowSse2;
}

// Two outputs of one line at once.
typedef double TwoLanes __attribute__((vector_size(16)));

// filterAndDecimate two outputs at a time.
void DecimateLine(const double* work, uint8_t* out, int outStride, int count, const double* kernel, int taps) {
    const int half = taps / 2;
    const double bias = BiasFor(taps);
    const int outputs = (count + 1) / 2;
    int k = 0;
    for (; k + 1 < outputs; k += 2) {
        const double* w = work + 2 * k;
        TwoLanes acc = kernel[half] * TwoLanes{w[half], w[half + 2]};
        for (int j = 0; j < half; j += 2) {
            acc += kernel[j] * (TwoLanes{w[j], w[j + 2]} + TwoLanes{w[taps - 1 - j], w[taps + 1 - j]});
        }
        acc += bias + 0.5;
        out[k * outStride] = ToSample(acc[0]);
        out[(k + 1) * outStride] = ToSample(acc[1]);
    }
    if (k < outputs) filterAndDecimate(work + 2 * k, out + k * outStride, outStride, 1, kernel, taps);
}

// filterAndInterpolate two new outputs at a time.
void InterpolateLine(const double* work, uint8_t* out, int outStride, int count, const double* kernel, int taps) {
    const int half = taps / 2;
    const double bias = BiasFor(taps);
    for (int i = 0; i < count; i += 2) out[i * outStride] = ToSample(work[i + half] + bias);
    int k = 0;
    for (; 2 * k + 3 < count; k += 2) {
        const double* w = work + 2 * k + 1;
        TwoLanes acc = {0.0, 0.0};
        for (int j = 0; j < half; j += 2) {
            acc += kernel[j] * (TwoLanes{w[j], w[j + 2]} + TwoLanes{w[taps - 1 - j], w[taps + 1 - j]});
        }
        acc = acc / kernel[half] + bias + 0.5;
        out[(2 * k + 1) * outStride] = ToSample(acc[0]);
        out[(2 * k + 3) * outStride] = ToSample(acc[1]);
    }
    for (; 2 * k + 1 < count; ++k) {
        double acc = 0.0;
        for (int j = 0; j < half; j += 2) acc += kernel[j] * (work[2 * k + 1 + j] + work[2 * k + taps - j]);
        out[(2 * k + 1) * outStride] = ToSample(acc / kernel[half] + bias + 0.5);
    }
}

// A call's work memory, freed however the call ends.
class WorkBlock {
public:
    explicit WorkBlock(size_t bytes) : p_(NewPtr(static_cast<Size>(bytes))) {}
    ~WorkBlock() {
        if (p_) DisposePtr(p_);
    }
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    bool ok() const { return p_ != nullptr; }
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(p_); }
    double* doubles() const { return reinterpret_cast<double*>(p_); }

private:
    Ptr p_;
};

// The filters walk whole 'Qrez' pixel pairs: width / 4 of them.
int FilteredWidth(int width) { return width / 4 * 4; }

// A row standing for a line of no samples: the loaders' 0.0 in every lane.
void FillBlankRow(uint8_t* row, int rowSamples) {
    for (int x = 0; x < rowSamples; x += 2) {
        row[x] = static_cast<uint8_t>(kChromaBias);
        row[x + 1] = 0;
    }
}

}  // namespace

void loadArray(const unsigned char* samples, int stride, double* work, int count, int taps) {
    const int half = taps / 2;
    if (count <= 0) {
        std::fill(work, work + taps - 1, 0.0);
        return;
    }
    const double bias = BiasFor(taps);
    for (int i = -half; i < count + half; ++i) {
        work[i + half] = samples[static_cast<ptrdiff_t>(std::clamp(i, 0, count - 1)) * stride] - bias;
    }
}

void filterAndDecimate(const double* work, unsigned char* out, int outStride, int count, const double* kernel,
                       int taps) {
    const int half = taps / 2;
    const double bias = BiasFor(taps);
    for (int k = 0; 2 * k < count; ++k) {
        double acc = kernel[half] * work[2 * k + half];
        for (int j = 0; j < half; j += 2) acc += kernel[j] * (work[2 * k + j] + work[2 * k + taps - 1 - j]);
        out[static_cast<ptrdiff_t>(k) * outStride] = ToSample(acc + bias + 0.5);
    }
}

void loadInterpArray(const unsigned char* samples, int stride, double* work, int count, int taps) {
    const int half = taps / 2;
    const int size = 2 * std::max(count, 0) + taps - 1;
    std::fill(work, work + size, 0.0);
    if (count <= 0) return;
    const double bias = BiasFor(taps);
    // Sample m sits at half + 2m; taps / 4 copies of each edge sample beyond
    // it, and one more of the last at the very end.
    for (int m = -(taps / 4); m <= count + taps / 4; ++m) {
        work[half + 2 * m] = samples[static_cast<ptrdiff_t>(std::clamp(m, 0, count - 1)) * stride] - bias;
    }
}

void filterAndInterpolate(const double* work, unsigned char* out, int outStride, int count, const double* kernel,
                          int taps) {
    const int half = taps / 2;
    const double bias = BiasFor(taps);
    for (int k = 0; 2 * k < count; ++k) {
        out[static_cast<ptrdiff_t>(2 * k) * outStride] = ToSample(work[2 * k + half] + bias);
        if (2 * k + 1 >= count) break;
        double acc = 0.0;
        for (int j = 0; j < half; j += 2) acc += kernel[j] * (work[2 * k + 1 + j] + work[2 * k + taps - j]);
        out[static_cast<ptrdiff_t>(2 * k + 1) * outStride] = ToSample(acc / kernel[half] + bias + 0.5);
    }
}

int Translate2vuyToQrez_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char interlaced) {
    const int w = FilteredWidth(width);
    const int planeRows = height / 2;
    if (w <= 0 || planeRows <= 0) return 0;
    const int rowSamples = 2 * w;
    WorkBlock plane(static_cast<size_t>(rowSamples) * planeRows);
    WorkBlock work(sizeof(double) * static_cast<size_t>(w + kLumaTaps));
    WorkBlock ring(sizeof(double) * static_cast<size_t>(SampleLines::kRing + 1) * rowSamples);
    if (!plane.ok() || !work.ok() || !ring.ok()) return memFullErr;

    // Vertical: one output per two source lines of the frame or field.
    const RowBody decimateRow = DecimateRowAtLevel();
    const auto* source = reinterpret_cast<const uint8_t*>(src);
    const int fields = interlaced ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        for (int x = 0; x < rowSamples; x += kStripSamples) {
            const Strip strip{x, std::min(x + kStripSamples, rowSamples)};
            SampleLines lines(source + f * RowAdvance(srcRowBytes), RowAdvance(srcRowBytes) * fields,
                              interlaced ? (f == 0 ? (height + 1) / 2 : height / 2) : height, rowSamples, strip,
                              ring.doubles());
            for (int k = 0; 2 * k < lines.count(); ++k) {
                const int planeRow = f + fields * k;
                if (planeRow >= planeRows) break;
                decimateRow(lines, k, plane.bytes() + static_cast<size_t>(planeRow) * rowSamples, strip);
            }
        }
    }

    // Horizontal: Cb to bytes 0, 4 …, luma to 1, 3 …, Cr to 2, 6 ….
    double* line = work.doubles();
    auto* out = reinterpret_cast<uint8_t*>(dst);
    for (int r = 0; r < planeRows; ++r, out += RowAdvance(dstRowBytes)) {
        const uint8_t* in = plane.bytes() + static_cast<size_t>(r) * rowSamples;
        loadArray(in, 4, line, w / 2, kChromaTaps);
        DecimateLine(line, out, 4, w / 2, pHFilterKernelC, kChromaTaps);
        loadArray(in + 1, 2, line, w, kLumaTaps);
        DecimateLine(line, out + 1, 2, w, pHFilterKernelY, kLumaTaps);
        loadArray(in + 2, 4, line, w / 2, kChromaTaps);
        DecimateLine(line, out + 2, 4, w / 2, pHFilterKernelC, kChromaTaps);
    }
    return 0;
}

int Translate2vuyToQrez(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char interlaced, unsigned char) {
    TakeVectorBody(false);
    return Translate2vuyToQrez_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, interlaced);
}

int TranslateQrezTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char interlaced) {
    const int w = FilteredWidth(width);
    const int planeRows = height / 2;
    if (w <= 0 || height <= 0) return 0;
    const int rowSamples = 2 * w;
    // The plane rows, then one blank row for a field of no lines.
    WorkBlock plane(static_cast<size_t>(rowSamples) * (planeRows + 1));
    WorkBlock work(sizeof(double) * static_cast<size_t>(w + kLumaTaps));
    WorkBlock ring(sizeof(double) * static_cast<size_t>(SampleLines::kRing + 1) * rowSamples);
    if (!plane.ok() || !work.ok() || !ring.ok()) return memFullErr;
    uint8_t* blank = plane.bytes() + static_cast<size_t>(planeRows) * rowSamples;
    FillBlankRow(blank, rowSamples);

    // Horizontal: each 'Qrez' row to a full-width row of the plane.
    double* line = work.doubles();
    const auto* in = reinterpret_cast<const uint8_t*>(src);
    for (int r = 0; r < planeRows; ++r, in += RowAdvance(srcRowBytes)) {
        uint8_t* row = plane.bytes() + static_cast<size_t>(r) * rowSamples;
        loadInterpArray(in, 4, line, w / 4, kChromaTaps);
        InterpolateLine(line, row, 4, w / 2, pHFilterKernelC, kChromaTaps);
        loadInterpArray(in + 1, 2, line, w / 2, kLumaTaps);
        InterpolateLine(line, row + 1, 2, w, pHFilterKernelY, kLumaTaps);
        loadInterpArray(in + 2, 4, line, w / 4, kChromaTaps);
        InterpolateLine(line, row + 2, 4, w / 2, pHFilterKernelC, kChromaTaps);
    }

    // Vertical: each plane column (or field of it) to twice the lines.
    const RowBody interpolateRow = InterpolateRowAtLevel();
    auto* out = reinterpret_cast<uint8_t*>(dst);
    const int fields = interlaced ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        const int first = f, step = fields;
        const int count = interlaced ? (f == 0 ? (planeRows + 1) / 2 : planeRows / 2) : planeRows;
        const int outputs = interlaced ? (f == 0 ? (height + 1) / 2 : height / 2) : height;
        auto target = [&](int o) { return out + (f + fields * o) * RowAdvance(dstRowBytes); };
        // The even outputs are the samples themselves.
        for (int o = 0; o < outputs; o += 2) {
            const uint8_t* sample =
                count > 0 ? plane.bytes() + static_cast<size_t>(first + step * std::min(o / 2, count - 1)) * rowSamples
                          : blank;
            std::memcpy(target(o), sample, static_cast<size_t>(rowSamples));
        }
        for (int x = 0; x < rowSamples; x += kStripSamples) {
            const Strip strip{x, std::min(x + kStripSamples, rowSamples)};
            SampleLines lines(plane.bytes() + static_cast<size_t>(first) * rowSamples,
                              static_cast<ptrdiff_t>(step) * rowSamples, count, rowSamples, strip, ring.doubles());
            for (int o = 1; o < outputs; o += 2) interpolateRow(lines, o / 2, target(o), strip);
        }
    }
    return 0;
}

int TranslateQrezTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char interlaced, unsigned char) {
    TakeVectorBody(false);
    return TranslateQrezTo2vuy_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, interlaced);
}

int TranslateQrezTo2vuy_Altivec(const char* src, char* dst, int width, int height, int srcRowBytes,
                                int dstRowBytes) {
    // A 'Qrez' row holds width bytes; 16 of them (four pairs) make 32
    // destination bytes, and a width that is a multiple of 16 needs no tail.
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes, 16);
    const ptrdiff_t dstStep = 2 * RowAdvance(dstRowBytes, 8);
    const auto* in = reinterpret_cast<const uint8_t*>(src);
    auto* out = reinterpret_cast<uint8_t*>(dst);
    const __m128i keepFirstLuma = _mm_set1_epi32(0x00FFFFFF);
    const __m128i firstLuma = _mm_set1_epi32(0x0000FF00);
    const __m128i keepSecondLuma = _mm_set1_epi32(static_cast<int>(0xFFFF00FFu));
    for (int r = 0; r < height / 2; ++r, in += srcStep, out += dstStep) {
        for (int x = 0; x + 16 <= width; x += 16) {
            // Little-endian words Cb | Y0 << 8 | Cr << 16 | Y1 << 24.
            const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i*>(in + x));
            const __m128i left =
                _mm_or_si128(_mm_and_si128(q, keepFirstLuma), _mm_slli_epi32(_mm_and_si128(q, firstLuma), 16));
            const __m128i right = _mm_or_si128(_mm_and_si128(q, keepSecondLuma),
                                               _mm_and_si128(_mm_srli_epi32(q, 16), firstLuma));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(left, right));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi32(left, right));
        }
        BlockMoveUncached(out, out + dstStep / 2, static_cast<Size>(2 * width));
    }
    return 0;
}

int QuickTranslateQrezTo2vuy(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                             unsigned char interlaced, unsigned char vectorPermission) {
    const bool vector = vectorPermission && BuffersAligned(src, dst, srcRowBytes, dstRowBytes) && width % 16 == 0;
    if (TakeVectorBody(vector)) return TranslateQrezTo2vuy_Altivec(src, dst, width, height, srcRowBytes, dstRowBytes);
    return TranslateQrezTo2vuy_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, interlaced);
}
