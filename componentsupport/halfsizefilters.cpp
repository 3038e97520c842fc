#include "componentsupport/halfsizefilters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "componentsupport/framemove.h"
#include "componentsupport/pixelformats.h"
#include "componentsupport/translators8bit.h"
#include "componentsupport/translatorconvention.h"
#include "quicktime/memory.h"

// Luma in units of 1/128.
#define TARN_LUMA_KERNEL                                                                                         \
    {-1 / 128.0, 0.0, 2 / 128.0,  0.0, -3 / 128.0, 0.0, 6 / 128.0, 0.0, -12 / 128.0, 0.0, 40 / 128.0, 64 / 128.0, \
     40 / 128.0, 0.0, -12 / 128.0, 0.0, 6 / 128.0, 0.0, -3 / 128.0, 0.0, 2 / 128.0,  0.0, -1 / 128.0}
#define TARN_CHROMA_KERNEL \
    {0.0189972, 0.0, -0.0713501, 0.0, 0.305145, 0.5, 0.305145, 0.0, -0.0713501, 0.0, 0.0189972}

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

// Two neighbouring samples of a '2vuy' row at once: lane 0 a chroma byte,
// lane 1 a luma byte. Each lane runs the one-line steps' operations in their
// order, so the results are the same to the bit.
typedef double Lanes __attribute__((vector_size(16)));

constexpr Lanes kLaneBias = {kChromaBias, 0.0};

Lanes LoadPair(const uint8_t* p) { return Lanes{static_cast<double>(p[0]), static_cast<double>(p[1])} - kLaneBias; }

void StorePair(uint8_t* p, Lanes v) {
    p[0] = ToSample(v[0]);
    p[1] = ToSample(v[1]);
}

// A term of both kernels at the same row distance; luma's outer terms have
// no chroma partner and weigh 0.0 there, which leaves the chroma sum as it
// is.
Lanes PairWeights(int lumaTap) {
    const int chromaTap = lumaTap - (kLumaHalf - kChromaHalf);
    return Lanes{chromaTap >= 0 ? pVFilterKernelC[chromaTap] : 0.0, pVFilterKernelY[lumaTap]};
}

// The sample rows of one column set (a frame, or one field): sample i is row
// first + i × step, clamped to the `count` samples there are.
struct SampleRows {
    const uint8_t* first;
    ptrdiff_t step;
    int count;
    const uint8_t* blank;  // the row the loaders' 0.0 stands for, when count is 0

    const uint8_t* Row(int i) const {
        if (count <= 0) return blank;
        return first + std::clamp(i, 0, count - 1) * step;
    }
};

// One output row of the vertical decimation, centred on sample 2k.
void DecimateRow(const SampleRows& rows, int k, uint8_t* out, int rowSamples) {
    const uint8_t* centre = rows.Row(2 * k);
    const uint8_t* outer[kLumaHalf / 2 + 1][2];
    Lanes weights[kLumaHalf / 2 + 1];
    for (int t = 0; t <= kLumaHalf / 2; ++t) {
        const int j = 2 * t;
        outer[t][0] = rows.Row(2 * k + j - kLumaHalf);
        outer[t][1] = rows.Row(2 * k + kLumaHalf - j);
        weights[t] = PairWeights(j);
    }
    const Lanes centreWeight = {pVFilterKernelC[kChromaHalf], pVFilterKernelY[kLumaHalf]};
    for (int x = 0; x < rowSamples; x += 2) {
        Lanes acc = centreWeight * LoadPair(centre + x);
        for (int t = 0; t <= kLumaHalf / 2; ++t) acc += weights[t] * (LoadPair(outer[t][0] + x) + LoadPair(outer[t][1] + x));
        StorePair(out + x, acc + kLaneBias + 0.5);
    }
}

// One new output row of the vertical interpolation, between samples k and
// k + 1.
void InterpolateRow(const SampleRows& rows, int k, uint8_t* out, int rowSamples) {
    const uint8_t* outer[kLumaHalf / 2 + 1][2];
    Lanes weights[kLumaHalf / 2 + 1];
    for (int t = 0; t <= kLumaHalf / 2; ++t) {
        const int j = 2 * t;
        outer[t][0] = rows.Row(k + (j + 1 - kLumaHalf) / 2);
        outer[t][1] = rows.Row(k + (kLumaHalf + 1 - j) / 2);
        weights[t] = PairWeights(j);
    }
    const Lanes centreWeight = {pVFilterKernelC[kChromaHalf], pVFilterKernelY[kLumaHalf]};
    for (int x = 0; x < rowSamples; x += 2) {
        Lanes acc = {0.0, 0.0};
        for (int t = 0; t <= kLumaHalf / 2; ++t) acc += weights[t] * (LoadPair(outer[t][0] + x) + LoadPair(outer[t][1] + x));
        StorePair(out + x, acc / centreWeight + kLaneBias + 0.5);
    }
}

// filterAndDecimate two outputs at a time.
void DecimateLine(const double* work, uint8_t* out, int outStride, int count, const double* kernel, int taps) {
    const int half = taps / 2;
    const double bias = BiasFor(taps);
    const int outputs = (count + 1) / 2;
    int k = 0;
    for (; k + 1 < outputs; k += 2) {
        const double* w = work + 2 * k;
        Lanes acc = kernel[half] * Lanes{w[half], w[half + 2]};
        for (int j = 0; j < half; j += 2) {
            acc += kernel[j] * (Lanes{w[j], w[j + 2]} + Lanes{w[taps - 1 - j], w[taps + 1 - j]});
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
        Lanes acc = {0.0, 0.0};
        for (int j = 0; j < half; j += 2) {
            acc += kernel[j] * (Lanes{w[j], w[j + 2]} + Lanes{w[taps - 1 - j], w[taps + 1 - j]});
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
    if (!plane.ok() || !work.ok()) return memFullErr;

    // Vertical: one output per two source lines of the frame or field.
    const auto* source = reinterpret_cast<const uint8_t*>(src);
    const int fields = interlaced ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        const SampleRows rows{source + f * RowAdvance(srcRowBytes),
                              RowAdvance(srcRowBytes) * fields,
                              interlaced ? (f == 0 ? (height + 1) / 2 : height / 2) : height, nullptr};
        for (int k = 0; 2 * k < rows.count; ++k) {
            const int planeRow = f + fields * k;
            if (planeRow >= planeRows) break;
            DecimateRow(rows, k, plane.bytes() + static_cast<size_t>(planeRow) * rowSamples, rowSamples);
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
    if (!plane.ok() || !work.ok()) return memFullErr;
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
    auto* out = reinterpret_cast<uint8_t*>(dst);
    const int fields = interlaced ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        const SampleRows rows{plane.bytes() + static_cast<size_t>(f) * rowSamples,
                              static_cast<ptrdiff_t>(rowSamples) * fields,
                              interlaced ? (f == 0 ? (planeRows + 1) / 2 : planeRows / 2) : planeRows, blank};
        const int outputs = interlaced ? (f == 0 ? (height + 1) / 2 : height / 2) : height;
        for (int o = 0; o < outputs; ++o) {
            uint8_t* target = out + (f + fields * o) * RowAdvance(dstRowBytes);
            if (o % 2 == 0) {
                std::memcpy(target, rows.Row(o / 2), static_cast<size_t>(rowSamples));
            } else {
                InterpolateRow(rows, o / 2, target, rowSamples);
            }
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
