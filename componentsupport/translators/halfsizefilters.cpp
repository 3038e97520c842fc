/*
 * Converts between full-size '2vuy' and the half-size 'Qrez' picture in two separable passes over
 * a work plane. Going down, DecimateColumns halves the lines of each field into the plane, then
 * DecimateRows halves each plane row into the destination. Going up, InterpolateRows doubles each
 * 'Qrez' row into the plane, then InterpolateColumns doubles its lines into the destination.
 * FilterWork holds the plane and both passes' scratch for one call only; if it cannot be had, the
 * call answers memFullErr before anything is written. The scalar line filters can also be called
 * on their own, and a replicating SSE2 body serves the quick enlarger.
 */
#include "componentsupport/translators/halfsizefilters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "componentsupport/media/framemove.h"
#include "componentsupport/translators/halfsizelanes.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translators8bit.h"
#include "componentsupport/translators/translatorconvention.h"
#include "quicktime/toolbox/memory.h"

// Luma in units of 1/128.
#define TARN_LUMA_KERNEL                                                                                         \
    {-1 / 128.0, 0.0, 2 / 128.0,  0.0, -3 / 128.0, 0.0, 6 / 128.0, 0.0, -12 / 128.0, 0.0, 40 / 128.0, 64 / 128.0, \
     40 / 128.0, 0.0, -12 / 128.0, 0.0, 6 / 128.0, 0.0, -3 / 128.0, 0.0, 2 / 128.0,  0.0, -1 / 128.0}
#define TARN_CHROMA_KERNEL \
    {0.0189972, 0.0, -0.0713501, 0.0, 0.305145, 0.5, 0.305145, 0.0, -0.0713501, 0.0, 0.0189972}

namespace {
constexpr double kLumaKernel[kLumaTaps] = TARN_LUMA_KERNEL;
constexpr double kChromaKernel[kChromaTaps] = TARN_CHROMA_KERNEL;
// The lane filters replace the division by the centre tap with a multiplication by its inverse, so
// both centre taps must equal kHalfBandCentre.
static_assert(kLumaKernel[kLumaTaps / 2] == kHalfBandCentre && kChromaKernel[kChromaTaps / 2] == kHalfBandCentre);
}  // namespace

// The exported tables hold the same values as the private copies, and a kind's vertical and
// horizontal tables are identical.
const double pVFilterKernelY[kLumaTaps] = TARN_LUMA_KERNEL;
const double pHFilterKernelY[kLumaTaps] = TARN_LUMA_KERNEL;
const double pVFilterKernelC[kChromaTaps] = TARN_CHROMA_KERNEL;
const double pHFilterKernelC[kChromaTaps] = TARN_CHROMA_KERNEL;

namespace {

constexpr double kChromaBias = 128.0;

// Chroma is told from luma by tap count alone: an 11-tap line is taken to be stored less 128.
double BiasFor(int taps) { return taps == kChromaTaps ? kChromaBias : 0.0; }

// v + 0.5 (already added by the caller) clamped to 0 … 255 and truncated.
unsigned char ToSample(double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)); }

// A call's work memory, freed however the call ends.
class WorkBlock {
public:
    // NewPtr may answer null; ok() then reports false and the destructor disposes nothing.
    explicit WorkBlock(size_t bytes) : p_(NewPtr(static_cast<Size>(bytes))) {}
    ~WorkBlock() {
        if (p_) DisposePtr(p_);
    }
    // Copying is refused so that each block is disposed exactly once.
    WorkBlock(const WorkBlock&) = delete;
    WorkBlock& operator=(const WorkBlock&) = delete;
    bool ok() const { return p_ != nullptr; }
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(p_); }
    double* doubles() const { return reinterpret_cast<double*>(p_); }

private:
    Ptr p_;
};

// A call's work memory: the plane between the passes and the passes' own.
class FilterWork {
public:
    // Example: width 720 over 240 plane rows takes 2 × 720 × 240 = 345600 bytes for the plane,
    // plus the column ring and the four row arrays of doubles.
    FilterWork(int width, int planeRows)
        : width_(width),
          plane_(2 * static_cast<size_t>(width) * planeRows),
          columns_(sizeof(double) * ColumnWorkDoubles()),
          rows_(sizeof(double) * RowWorkDoubles(width)) {
        // The passes read a little past the samples they fill: what lies
        // there starts as 0.0.
        if (!ok()) return;
        std::fill(columns(), columns() + ColumnWorkDoubles(), 0.0);
        std::fill(rows(), rows() + RowWorkDoubles(width), 0.0);
    }
    bool ok() const { return plane_.ok() && columns_.ok() && rows_.ok(); }
    SplitPlane plane() const { return {plane_.bytes(), width_}; }
    double* columns() const { return columns_.doubles(); }
    double* rows() const { return rows_.doubles(); }

private:
    int width_;
    WorkBlock plane_, columns_, rows_;
};

// The filters walk whole 'Qrez' pixel pairs: width / 4 of them.
int FilteredWidth(int width) { return width / 4 * 4; }

}  // namespace

// Fills count + taps − 1 doubles, index i + half holding sample clamp(i, 0, count − 1). Example:
// taps 11 and count 4 give work[0 … 4] = sample 0, work[5 … 8] = samples 0 … 3 and work[9 … 13] =
// sample 3. With no samples, only the taps − 1 margin is zeroed.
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

// Output k is centred on sample 2k, giving (count + 1) / 2 outputs. The kernel is symmetric, so
// each even tap j weighs the samples at j and taps − 1 − j together, and the zero odd taps are
// skipped. Example: taps 11 evaluates j = 0, 2 and 4 plus the centre.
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
    // Samples lie two apart with zeros between them, so the line needs 2 × count + taps − 1
    // doubles; all of them are zeroed first so that the stuffed positions read 0.0.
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

// Here count is the number of outputs. Even outputs return sample k with its bias and no rounding,
// as it is already whole. Odd outputs sum the even taps, which fall on samples because half is
// odd, and divide by the 0.5 centre to make up for the zeros between samples.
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
    // A width under 4 or a height under 2 leaves the destination untouched and answers 0.
    if (w <= 0 || planeRows <= 0) return 0;
    const FilterWork work(w, planeRows);
    if (!work.ok()) return memFullErr;
    const SplitPlane split = work.plane();

    // Vertical: one output per two lines of the frame or field; those that
    // would fall below the plane's last row are not made.
    const auto* source = reinterpret_cast<const uint8_t*>(src);
    const ptrdiff_t srcStep = RowAdvance(srcRowBytes);
    const int fields = interlaced ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        const int lines = interlaced ? (f == 0 ? (height + 1) / 2 : height / 2) : height;
        // Field f fills plane rows f, f + fields and so on, and the second bound stops a field at
        // the plane's end. Example: interlaced height 5 gives field 0 three lines but one output
        // (row 0), and field 1 two lines and row 1.
        const int outputs = std::min((lines + 1) / 2, (planeRows - f + fields - 1) / fields);
        DecimateColumns(source + f * srcStep, srcStep * fields, lines, split, RowSet{f, fields, outputs},
                        work.columns());
    }

    // Horizontal: Cb to bytes 0, 4 …, luma to 1, 3 …, Cr to 2, 6 ….
    DecimateRows(split, planeRows, reinterpret_cast<uint8_t*>(dst), RowAdvance(dstRowBytes), work.rows());
    return 0;
}

int Translate2vuyToQrez(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                        unsigned char interlaced, unsigned char) {
    // TakeVectorBody's answer is discarded, so this entry always runs the filter body.
    TakeVectorBody(false);
    return Translate2vuyToQrez_CPU(src, dst, width, height, srcRowBytes, dstRowBytes, interlaced);
}

int TranslateQrezTo2vuy_CPU(const char* src, char* dst, int width, int height, int srcRowBytes, int dstRowBytes,
                            unsigned char interlaced) {
    const int w = FilteredWidth(width);
    const int planeRows = height / 2;
    // A height of 1 leaves no 'Qrez' rows. The plane still keeps one row so that the column pass
    // can fill that destination row with luma 0 and chroma 128.
    if (w <= 0 || height <= 0) return 0;
    const FilterWork work(w, std::max(planeRows, 1));
    if (!work.ok()) return memFullErr;
    const SplitPlane split = work.plane();

    // Horizontal: each 'Qrez' row to a full-width row of the plane.
    InterpolateRows(reinterpret_cast<const uint8_t*>(src), RowAdvance(srcRowBytes), planeRows, split,
                    work.rows());

    // Vertical: each plane column (or field of it) to twice the lines.
    auto* out = reinterpret_cast<uint8_t*>(dst);
    const ptrdiff_t dstStep = RowAdvance(dstRowBytes);
    const int fields = interlaced ? 2 : 1;
    for (int f = 0; f < fields; ++f) {
        const int samples = interlaced ? (f == 0 ? (planeRows + 1) / 2 : planeRows / 2) : planeRows;
        // Every destination row is written: field 0 takes the (height + 1) / 2 even rows and field
        // 1 the odd ones. Example: interlaced height 5 gives each field one sample row, with three
        // outputs for field 0 and two for field 1.
        const int outputs = interlaced ? (f == 0 ? (height + 1) / 2 : height / 2) : height;
        InterpolateColumns(split, RowSet{f, fields, samples}, out + f * dstStep, dstStep * fields, outputs,
                           work.columns());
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
    // Each 'Qrez' row fills two destination rows, and the field layout plays no part.
    for (int r = 0; r < height / 2; ++r, in += srcStep, out += dstStep) {
        for (int x = 0; x + 16 <= width; x += 16) {
            // Little-endian words Cb | Y0 << 8 | Cr << 16 | Y1 << 24.
            const __m128i q = _mm_load_si128(reinterpret_cast<const __m128i*>(in + x));
            // left becomes Cb Y0 Cr Y0 and right Cb Y1 Cr Y1, so each 'Qrez' pixel pair turns into
            // two whole '2vuy' pairs; the unpacks then put these back in row order.
            const __m128i left =
                _mm_or_si128(_mm_and_si128(q, keepFirstLuma), _mm_slli_epi32(_mm_and_si128(q, firstLuma), 16));
            const __m128i right = _mm_or_si128(_mm_and_si128(q, keepSecondLuma),
                                               _mm_and_si128(_mm_srli_epi32(q, 16), firstLuma));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(left, right));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi32(left, right));
        }
        // The row just made is repeated into the row below it, as dstStep spans two destination
        // rows.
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
