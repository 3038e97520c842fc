#include "componentsupport/translators/halfsizelanes.h"

#include <algorithm>
#include <cstring>

#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translatorlanes.h"
#include "componentsupport/translators/translatorvector.h"

// Kernels over AVX2 lanes pass 256-bit values between inlined functions;
// they never cross a real call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

constexpr int kLumaHalf = kLumaTaps / 2;
constexpr int kChromaHalf = kChromaTaps / 2;
constexpr int kChromaBias = 128;

// Outputs are made sixteen at a time and packed into bytes together.
constexpr int kGroup = 16;

// ---- Bytes in and out ----

// n ≤ 16 bytes, zero beyond them: a row's tail is never read past its end.
TARN_LANES_INLINE __m128i LoadBytes(const uint8_t* p, int n) {
    if (n >= kGroup) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) uint8_t part[kGroup] = {};
    if (n > 0) std::memcpy(part, p, static_cast<size_t>(n));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(part));
}

TARN_LANES_INLINE void StoreBytes(uint8_t* p, __m128i v, int n) {
    if (n >= kGroup) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    } else if (n > 0) {
        alignas(16) uint8_t part[kGroup];
        _mm_store_si128(reinterpret_cast<__m128i*>(part), v);
        std::memcpy(p, part, static_cast<size_t>(n));
    }
}

// The first `n` of the 32 bytes low, high.
TARN_LANES_INLINE void StoreBytes(uint8_t* p, __m128i low, __m128i high, int n) {
    StoreBytes(p, low, n);
    StoreBytes(p + kGroup, high, n - kGroup);
}

// The even and the odd bytes of 16, each as eight 16-bit values.
TARN_LANES_INLINE void SplitBytes(__m128i v, __m128i& even, __m128i& odd) {
    even = _mm_and_si128(v, _mm_set1_epi16(0xFF));
    odd = _mm_srli_epi16(v, 8);
}

// The even and the odd byte pairs of 16, each as eight 16-bit values.
TARN_LANES_INLINE void SplitBytePairs(__m128i v, __m128i& even, __m128i& odd) {
    const __m128i pairs = _mm_shuffle_epi32(
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0)),
        _MM_SHUFFLE(3, 1, 2, 0));
    even = _mm_unpacklo_epi8(pairs, _mm_setzero_si128());
    odd = _mm_unpackhi_epi8(pairs, _mm_setzero_si128());
}

// ---- Double lanes ----

TARN_LANES_INLINE void LoadLanes(__m128d& v, const double* p) { v = _mm_loadu_pd(p); }
TARN_TARGET_AVX2 inline void LoadLanes(__m256d& v, const double* p) { v = _mm256_loadu_pd(p); }
TARN_LANES_INLINE void StoreLanes(double* p, __m128d v) { _mm_storeu_pd(p, v); }
TARN_TARGET_AVX2 inline void StoreLanes(double* p, __m256d v) { _mm256_storeu_pd(p, v); }

template <class L>
TARN_LANES_INLINE typename L::Double Load(const double* p) {
    typename L::Double v;
    LoadLanes(v, p);
    return v;
}

// Eight 16-bit samples, less `bias`, as doubles: what the loaders store.
template <class L>
TARN_LANES_INLINE void StoreSamples(double* out, __m128i words, __m128i bias) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ints[2] = {_mm_sub_epi32(_mm_unpacklo_epi16(words, zero), bias),
                             _mm_sub_epi32(_mm_unpackhi_epi16(words, zero), bias)};
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        StoreLanes(out + 4 * h, L::FromInt(ints[h]));
        if constexpr (L::kCount == 2) StoreLanes(out + 4 * h + 2, L::FromInt(_mm_unpackhi_epi64(ints[h], ints[h])));
    }
}

template <class L>
TARN_LANES_INLINE __m128i FourInts(const typename L::Double* v) {
    if constexpr (L::kCount == 4) {
        return L::Truncate(v[0]);
    } else {
        return _mm_unpacklo_epi64(L::Truncate(v[0]), L::Truncate(v[1]));
    }
}

// A group's values, each already v + 0.5, clamped to 0 … 255 and
// truncated: truncating first and letting the packs saturate gives the
// same bytes, as the filters' values lie far inside 16 bits.
template <class L>
TARN_LANES_INLINE __m128i PackGroup(const typename L::Double* v) {
    constexpr int kQuarter = 4 / L::kCount;
    return _mm_packus_epi16(_mm_packs_epi32(FourInts<L>(v), FourInts<L>(v + kQuarter)),
                            _mm_packs_epi32(FourInts<L>(v + 2 * kQuarter), FourInts<L>(v + 3 * kQuarter)));
}

// ---- The filters on lanes ----

// The pairs of taps each kernel evaluates: j = 0, 2, 4 … below half.
constexpr int kLumaPairs = kLumaTaps / 4 + 1;
constexpr int kChromaPairs = kChromaTaps / 4 + 1;

// A kernel's centre and even taps in every lane. Chroma, filtered around
// its bias, gets it back before the + 0.5.
template <class L, int kTaps>
struct KernelLanes {
    static constexpr int kPairs = kTaps / 4 + 1;
    static constexpr bool kChroma = kTaps == kChromaTaps;
    typename L::Double centre, byCentre, pairs[kPairs], bias, half;
};

template <class L, int kTaps>
TARN_LANES_INLINE KernelLanes<L, kTaps> SplatKernel(const double* kernel) {
    KernelLanes<L, kTaps> k;
    k.centre = L::Splat(kernel[kTaps / 2]);
    k.byCentre = L::Splat(1 / kHalfBandCentre);
    for (int t = 0; t < k.kPairs; ++t) k.pairs[t] = L::Splat(kernel[2 * t]);
    k.bias = L::Splat(k.kChroma ? kChromaBias : 0.0);
    k.half = L::Splat(0.5);
    return k;
}

template <class L>
struct Kernels {
    KernelLanes<L, kLumaTaps> luma;
    KernelLanes<L, kChromaTaps> chroma;
};

template <class L>
TARN_LANES_INLINE Kernels<L> SplatKernels(const double* luma, const double* chroma) {
    return {SplatKernel<L, kLumaTaps>(luma), SplatKernel<L, kChromaTaps>(chroma)};
}

// Where the samples of the outputs at lane offset 0 lie: the centre
// (decimation only) and the pairs of neighbours, outermost first.
template <int kPairs>
struct Taps {
    const double* centre;
    const double* before[kPairs];
    const double* after[kPairs];
};
using LumaTaps = Taps<kLumaPairs>;
using ChromaTaps = Taps<kChromaPairs>;

template <class L, int kTaps>
TARN_LANES_INLINE typename L::Double Rounded(const KernelLanes<L, kTaps>& k, const typename L::Double& acc) {
    // Luma's bias is 0.0, and acc + 0.0 is acc.
    if constexpr (KernelLanes<L, kTaps>::kChroma) return L::Add(L::Add(acc, k.bias), k.half);
    return L::Add(acc, k.half);
}

template <class L, int kTaps>
TARN_LANES_INLINE typename L::Double PairTerm(const KernelLanes<L, kTaps>& k, const Taps<kTaps / 4 + 1>& taps, int t,
                                              ptrdiff_t x) {
    return L::Mul(k.pairs[t], L::Add(Load<L>(taps.before[t] + x), Load<L>(taps.after[t] + x)));
}

// filterAndDecimate: acc = kernel[half] × centre, + each pair's term,
// + bias + 0.5.
template <class L, int kTaps>
TARN_LANES_INLINE typename L::Double Decimated(const KernelLanes<L, kTaps>& k, const Taps<kTaps / 4 + 1>& taps,
                                               ptrdiff_t x) {
    typename L::Double acc = L::Mul(k.centre, Load<L>(taps.centre + x));
#pragma GCC unroll 8
    for (int t = 0; t < k.kPairs; ++t) acc = L::Add(acc, PairTerm(k, taps, t, x));
    return Rounded(k, acc);
}

// filterAndInterpolate's new sample: the pairs' terms summed,
// / kernel[half], + bias + 0.5. Its sum starts at 0.0; starting at the
// first term instead can only turn the sign of a zero sum, which the bias
// and the 0.5 remove. The centre tap is 0.5, and v / 0.5 is v × 2 exactly
// for every v: the same result without a division's wait.
static_assert(kHalfBandCentre == 0.5);
template <class L, int kTaps>
TARN_LANES_INLINE typename L::Double Interpolated(const KernelLanes<L, kTaps>& k, const Taps<kTaps / 4 + 1>& taps,
                                                  ptrdiff_t x) {
    typename L::Double acc = PairTerm(k, taps, 0, x);
#pragma GCC unroll 8
    for (int t = 1; t < k.kPairs; ++t) acc = L::Add(acc, PairTerm(k, taps, t, x));
    return Rounded(k, L::Mul(acc, k.byCentre));
}

enum class Filter { kDecimate, kInterpolate };

// Outputs x … x + 15 as bytes.
template <Filter kFilter, class L, int kTaps>
TARN_LANES_INLINE __m128i FilterGroup(const KernelLanes<L, kTaps>& k, const Taps<kTaps / 4 + 1>& taps, ptrdiff_t x) {
    typename L::Double v[kGroup / L::kCount];
#pragma GCC unroll 8
    for (int i = 0; i < kGroup / L::kCount; ++i) {
        const ptrdiff_t at = x + i * L::kCount;
        v[i] = kFilter == Filter::kDecimate ? Decimated(k, taps, at) : Interpolated(k, taps, at);
    }
    return PackGroup<L>(v);
}

// ---- Column passes ----

// Columns are filtered in strips whose lines stay in the nearest caches;
// each line of a strip is converted once, into a ring.
constexpr int kStripColumns = 256;
constexpr int kChromaAt = kStripColumns + kGroup;  // a group to spare after each kind
constexpr int kLineDoubles = 2 * kChromaAt;
constexpr int kRingLines = 24;  // a decimated output reads 23 lines
constexpr int kPrefetchLines = 8;

TARN_LANES_INLINE void PrefetchBytes(const uint8_t* p, int n) {
    for (int b = 0; b < n; b += 64) _mm_prefetch(reinterpret_cast<const char*>(p + b), _MM_HINT_T0);
}

// Lines of a strip as doubles: luma at 0, chroma less its bias at
// kChromaAt. Line i stands for line clamp(i, 0, count − 1), as the loaders
// replicate the edge samples.
template <class Convert>
class StripRing {
public:
    StripRing(double* storage, int count, const Convert& convert)
        : storage_(storage), count_(count), convert_(convert) {
        std::fill(held_, held_ + kRingLines, -1);
    }

    // Converts the lines from … to that are not held yet, and asks for the
    // bytes of those a few lines further on: a strip's lines lie a frame
    // row apart, where the processor does not look ahead by itself.
    TARN_LANES_INLINE void Hold(int from, int to) {
        for (int i = std::max(from, 0); i <= std::min(to, count_ - 1); ++i) {
            if (held_[i % kRingLines] != i) {
                convert_.Prefetch(std::min(i + kPrefetchLines, count_ - 1));
                convert_(i, storage_ + (i % kRingLines) * kLineDoubles);
                held_[i % kRingLines] = i;
            }
        }
    }

    // The luma taps of pairs (first + t × stride, last − t × stride), and
    // the chroma taps, which are the inner ones on the same lines.
    void Lines(int centre, int first, int last, int stride, LumaTaps& luma, ChromaTaps& chroma) const {
        luma.centre = Line(centre);
        for (int t = 0; t < kLumaPairs; ++t) {
            luma.before[t] = Line(first + t * stride);
            luma.after[t] = Line(last - t * stride);
        }
        chroma.centre = luma.centre + kChromaAt;
        for (int t = 0; t < kChromaPairs; ++t) {
            chroma.before[t] = luma.before[kLumaPairs - kChromaPairs + t] + kChromaAt;
            chroma.after[t] = luma.after[kLumaPairs - kChromaPairs + t] + kChromaAt;
        }
    }

private:
    const double* Line(int i) const { return storage_ + (std::clamp(i, 0, count_ - 1) % kRingLines) * kLineDoubles; }

    double* storage_;
    int count_;
    const Convert& convert_;
    int held_[kRingLines];
};

// Columns x0 … x0 + columns − 1 of '2vuy' lines.
template <class L>
struct TwoVuyStripLines {
    const uint8_t* first;
    ptrdiff_t step;
    int x0, columns;
    TARN_LANES_INLINE void Prefetch(int i) const { PrefetchBytes(first + i * step + 2 * x0, 2 * columns); }
    TARN_LANES_INLINE void operator()(int i, double* line) const {
        const uint8_t* s = first + i * step + 2 * x0;
        const __m128i bias = _mm_set1_epi32(kChromaBias);
        for (int b = 0; b < 2 * columns; b += kGroup) {
            __m128i chroma, luma;
            SplitBytes(LoadBytes(s + b, 2 * columns - b), chroma, luma);
            StoreSamples<L>(line + b / 2, luma, _mm_setzero_si128());
            StoreSamples<L>(line + kChromaAt + b / 2, chroma, bias);
        }
    }
};

// Columns x0 … x0 + columns − 1 of split plane rows.
template <class L>
struct SplitStripLines {
    SplitPlane plane;
    RowSet rows;
    int x0, columns;
    TARN_LANES_INLINE void Prefetch(int i) const {
        const int row = rows.first + i * rows.step;
        PrefetchBytes(plane.luma(row) + x0, columns);
        PrefetchBytes(plane.chroma(row) + x0, columns);
    }
    TARN_LANES_INLINE void operator()(int i, double* line) const {
        const int row = rows.first + i * rows.step;
        const uint8_t* kinds[2] = {plane.luma(row) + x0, plane.chroma(row) + x0};
        const __m128i biases[2] = {_mm_setzero_si128(), _mm_set1_epi32(kChromaBias)};
        for (int kind = 0; kind < 2; ++kind) {
            for (int x = 0; x < columns; x += kGroup) {
                const __m128i v = LoadBytes(kinds[kind] + x, columns - x);
                double* out = line + kind * kChromaAt + x;
                StoreSamples<L>(out, _mm_unpacklo_epi8(v, _mm_setzero_si128()), biases[kind]);
                StoreSamples<L>(out + 8, _mm_unpackhi_epi8(v, _mm_setzero_si128()), biases[kind]);
            }
        }
    }
};

struct DecimateColumnsPass {
    template <class L>
    static TARN_LANES_INLINE void Run(const uint8_t* first, ptrdiff_t step, int count, SplitPlane plane, RowSet out,
                                      double* ring) {
        const Kernels<L> kernels = SplatKernels<L>(pVFilterKernelY, pVFilterKernelC);
        for (int x0 = 0; x0 < plane.width; x0 += kStripColumns) {
            const int columns = std::min(kStripColumns, plane.width - x0);
            const TwoVuyStripLines<L> convert{first, step, x0, columns};
            StripRing lines(ring, count, convert);
            for (int k = 0; k < out.count; ++k) {
                // Centred on line 2k, the pairs 2k − half + 2t and 2k + half − 2t.
                lines.Hold(2 * k - kLumaHalf, 2 * k + kLumaHalf);
                LumaTaps luma;
                ChromaTaps chroma;
                lines.Lines(2 * k, 2 * k - kLumaHalf, 2 * k + kLumaHalf, 2, luma, chroma);
                const int row = out.first + out.step * k;
                for (int x = 0; x < columns; x += kGroup) {
                    StoreBytes(plane.luma(row) + x0 + x, FilterGroup<Filter::kDecimate>(kernels.luma, luma, x),
                               columns - x);
                    StoreBytes(plane.chroma(row) + x0 + x, FilterGroup<Filter::kDecimate>(kernels.chroma, chroma, x),
                               columns - x);
                }
            }
        }
    }
};

// '2vuy' bytes of `pixels` pixels from their chroma and luma bytes.
TARN_LANES_INLINE void InterleaveTwoVuy(const uint8_t* luma, const uint8_t* chroma, uint8_t* out, int pixels) {
    for (int x = 0; x < pixels; x += kGroup) {
        const __m128i y = LoadBytes(luma + x, pixels - x), c = LoadBytes(chroma + x, pixels - x);
        StoreBytes(out + 2 * x, _mm_unpacklo_epi8(c, y), _mm_unpackhi_epi8(c, y), 2 * (pixels - x));
    }
}

struct InterpolateColumnsPass {
    template <class L>
    static TARN_LANES_INLINE void Run(SplitPlane plane, RowSet samples, uint8_t* dst, ptrdiff_t dstStep, int outputs,
                                      double* ring) {
        // Without samples every output is the loaders' 0.0: neutral chroma
        // and luma 0.
        if (samples.count <= 0) {
            for (int o = 0; o < outputs; ++o) {
                uint8_t* out = dst + o * dstStep;
                for (int x = 0; x < plane.width; ++x) {
                    out[2 * x] = kChromaBias;
                    out[2 * x + 1] = 0;
                }
            }
            return;
        }
        // Output 2k is sample k itself (the last one past the samples).
        for (int o = 0; o < outputs; o += 2) {
            const int row = samples.first + samples.step * std::min(o / 2, samples.count - 1);
            InterleaveTwoVuy(plane.luma(row), plane.chroma(row), dst + o * dstStep, plane.width);
        }
        const Kernels<L> kernels = SplatKernels<L>(pVFilterKernelY, pVFilterKernelC);
        for (int x0 = 0; x0 < plane.width; x0 += kStripColumns) {
            const int columns = std::min(kStripColumns, plane.width - x0);
            const SplitStripLines<L> convert{plane, samples, x0, columns};
            StripRing lines(ring, samples.count, convert);
            for (int o = 1; o < outputs; o += 2) {
                // Between samples k and k + 1, the pairs k − half / 2 + t and
                // k + half / 2 + 1 − t.
                const int k = o / 2;
                lines.Hold(k - kLumaHalf / 2, k + kLumaHalf / 2 + 1);
                LumaTaps luma;
                ChromaTaps chroma;
                lines.Lines(k, k - kLumaHalf / 2, k + kLumaHalf / 2 + 1, 1, luma, chroma);
                uint8_t* out = dst + o * dstStep + 2 * x0;
                for (int x = 0; x < columns; x += kGroup) {
                    const __m128i y = FilterGroup<Filter::kInterpolate>(kernels.luma, luma, x);
                    const __m128i c = FilterGroup<Filter::kInterpolate>(kernels.chroma, chroma, x);
                    StoreBytes(out + 2 * x, _mm_unpacklo_epi8(c, y), _mm_unpackhi_epi8(c, y), 2 * (columns - x));
                }
            }
        }
    }
};

// ---- Row passes ----

// Doubles of one row array: half a row's samples, the margins and groups
// to spare.
size_t RowArrayDoubles(int width) { return static_cast<size_t>(width / 2 + 4 * kGroup); }

// A kind of samples in a row: luma one byte a unit, chroma a Cb, Cr pair.
template <int kUnit, int kTaps>
struct RowKind {
    static constexpr int kUnitBytes = kUnit;
    static constexpr int kHalf = kTaps / 2;
};
using LumaRow = RowKind<1, kLumaTaps>;
using ChromaRow = RowKind<2, kChromaTaps>;

// `count` copies of a unit (kUnit doubles) from `at` on.
template <int kUnit>
void FillUnits(double* at, int count, const double* unit) {
    for (int u = 0; u < count; ++u) std::copy(unit, unit + kUnit, at + kUnit * u);
}

// loadArray's line for a row of `units` units (an even number), split
// into its even positions (`even`) and its odd ones (`odd`): position p is
// even[p / 2] or odd[p / 2], in units. Unit m sits at half + m, an odd
// position for even m as half is odd.
template <class L, class Kind>
TARN_LANES_INLINE void LoadDecimationLine(const uint8_t* row, int units, double* even, double* odd, int bias) {
    constexpr int kUnit = Kind::kUnitBytes, kHalf = Kind::kHalf;
    double* evenUnits = odd + kUnit * ((kHalf - 1) / 2);
    double* oddUnits = even + kUnit * ((kHalf + 1) / 2);
    const int bytes = units * kUnit;
    const __m128i biases = _mm_set1_epi32(bias);
    for (int b = 0; b < bytes; b += kGroup) {
        const __m128i v = LoadBytes(row + b, bytes - b);
        __m128i evenWords, oddWords;
        if constexpr (kUnit == 1) {
            SplitBytes(v, evenWords, oddWords);
        } else {
            SplitBytePairs(v, evenWords, oddWords);
        }
        StoreSamples<L>(evenUnits + b / 2, evenWords, biases);
        StoreSamples<L>(oddUnits + b / 2, oddWords, biases);
    }
    // half copies of the first unit before it and of the last after it.
    const double* first = evenUnits;
    const double* last = oddUnits + kUnit * (units / 2 - 1);
    FillUnits<kUnit>(even, (kHalf + 1) / 2, first);
    FillUnits<kUnit>(odd, (kHalf - 1) / 2, first);
    FillUnits<kUnit>(evenUnits + kUnit * (units / 2), (kHalf + 1) / 2, last);
    FillUnits<kUnit>(oddUnits + kUnit * (units / 2), (kHalf - 1) / 2, last);
}

// loadInterpArray's line without its stuffed zeros, which the even taps
// never meet: unit m at margin + m, with margin = half / 2 copies of the
// first unit before it and margin + 1 of the last after it. The samples
// come from the even (chroma) or odd (luma) bytes of a 'Qrez' row.
template <class Kind>
TARN_LANES_INLINE void FillInterpolationMargins(double* line, int units) {
    constexpr int kUnit = Kind::kUnitBytes, kMargin = Kind::kHalf / 2;
    FillUnits<kUnit>(line, kMargin, line + kUnit * kMargin);
    FillUnits<kUnit>(line + kUnit * (kMargin + units), kMargin + 1, line + kUnit * (kMargin + units - 1));
}

// The taps of the outputs at lane offset 0 of a row, their pairs
// (even + t, even + half − t) in units.
template <class Kind, int kPairs>
void RowTaps(const double* even, const double* centre, Taps<kPairs>& taps) {
    taps.centre = centre;
    for (int t = 0; t < kPairs; ++t) {
        taps.before[t] = even + Kind::kUnitBytes * t;
        taps.after[t] = even + Kind::kUnitBytes * (Kind::kHalf - t);
    }
}

// The row arrays in the work memory.
struct RowArrays {
    double *lumaEven, *lumaOdd, *chromaEven, *chromaOdd;
    RowArrays(double* work, int width)
        : lumaEven(work), lumaOdd(work + RowArrayDoubles(width)), chromaEven(work + 2 * RowArrayDoubles(width)),
          chromaOdd(work + 3 * RowArrayDoubles(width)) {}
};

struct DecimateRowsPass {
    template <class L>
    static TARN_LANES_INLINE void Run(SplitPlane plane, int rows, uint8_t* dst, ptrdiff_t dstStep, double* work) {
        const Kernels<L> kernels = SplatKernels<L>(pHFilterKernelY, pHFilterKernelC);
        const RowArrays a(work, plane.width);
        LumaTaps luma;
        ChromaTaps chroma;
        RowTaps<LumaRow>(a.lumaEven, a.lumaOdd + (kLumaHalf - 1) / 2, luma);
        RowTaps<ChromaRow>(a.chromaEven, a.chromaOdd + 2 * ((kChromaHalf - 1) / 2), chroma);
        // Luma gives width / 2 outputs; Cb and Cr width / 4 each, alternating.
        const int values = plane.width / 2;
        for (int r = 0; r < rows; ++r) {
            LoadDecimationLine<L, LumaRow>(plane.luma(r), plane.width, a.lumaEven, a.lumaOdd, 0);
            LoadDecimationLine<L, ChromaRow>(plane.chroma(r), plane.width / 2, a.chromaEven, a.chromaOdd, kChromaBias);
            uint8_t* out = dst + r * dstStep;
            for (int x = 0; x < values; x += kGroup) {
                const __m128i y = FilterGroup<Filter::kDecimate>(kernels.luma, luma, x);
                const __m128i c = FilterGroup<Filter::kDecimate>(kernels.chroma, chroma, x);
                StoreBytes(out + 2 * x, _mm_unpacklo_epi8(c, y), _mm_unpackhi_epi8(c, y), 2 * (values - x));
            }
        }
    }
};

struct InterpolateRowsPass {
    template <class L>
    static TARN_LANES_INLINE void Run(const uint8_t* src, ptrdiff_t srcStep, int rows, SplitPlane plane, double* work) {
        const Kernels<L> kernels = SplatKernels<L>(pHFilterKernelY, pHFilterKernelC);
        const RowArrays a(work, plane.width);
        double* lumaLine = a.lumaEven;
        double* chromaLine = a.chromaEven;
        LumaTaps luma;
        ChromaTaps chroma;
        RowTaps<LumaRow>(lumaLine, nullptr, luma);
        RowTaps<ChromaRow>(chromaLine, nullptr, chroma);
        // A 'Qrez' row of width bytes holds width / 2 luma samples and
        // width / 4 Cb, Cr pairs; each gives as many new outputs.
        const int bytes = plane.width, values = plane.width / 2;
        const __m128i bias = _mm_set1_epi32(kChromaBias);
        for (int r = 0; r < rows; ++r) {
            const uint8_t* in = src + r * srcStep;
            for (int b = 0; b < bytes; b += kGroup) {
                __m128i c, y;
                SplitBytes(LoadBytes(in + b, bytes - b), c, y);
                StoreSamples<L>(lumaLine + LumaRow::kHalf / 2 + b / 2, y, _mm_setzero_si128());
                StoreSamples<L>(chromaLine + 2 * (ChromaRow::kHalf / 2) + b / 2, c, bias);
            }
            FillInterpolationMargins<LumaRow>(lumaLine, values);
            FillInterpolationMargins<ChromaRow>(chromaLine, values / 2);
            for (int x = 0; x < values; x += kGroup) {
                // The samples themselves, then the new outputs between them.
                __m128i c0, y0, c1, y1;
                SplitBytes(LoadBytes(in + 2 * x, 2 * (values - x)), c0, y0);
                SplitBytes(LoadBytes(in + 2 * x + kGroup, 2 * (values - x) - kGroup), c1, y1);
                const __m128i ySamples = _mm_packus_epi16(y0, y1), cSamples = _mm_packus_epi16(c0, c1);
                const __m128i y = FilterGroup<Filter::kInterpolate>(kernels.luma, luma, x);
                const __m128i c = FilterGroup<Filter::kInterpolate>(kernels.chroma, chroma, x);
                StoreBytes(plane.luma(r) + 2 * x, _mm_unpacklo_epi8(ySamples, y), _mm_unpackhi_epi8(ySamples, y),
                           2 * (values - x));
                StoreBytes(plane.chroma(r) + 2 * x, _mm_unpacklo_epi16(cSamples, c), _mm_unpackhi_epi16(cSamples, c),
                           2 * (values - x));
            }
        }
    }
};

// ---- The levels ----

template <class Pass, typename... Args>
void RunSse2(Args... args) {
    Pass::template Run<Sse2Lanes>(args...);
}

template <class Pass, typename... Args>
TARN_TARGET_AVX2 void RunAvx2(Args... args) {
    Pass::template Run<Avx2Lanes>(args...);
}

template <class Pass, typename... Args>
void RunAtActiveLevel(Args... args) {
    if (ActiveVectorLevel() >= VectorLevel::kAVX2) {
        RunAvx2<Pass>(args...);
    } else {
        RunSse2<Pass>(args...);
    }
}

}  // namespace

size_t ColumnWorkDoubles() { return static_cast<size_t>(kRingLines) * kLineDoubles; }

size_t RowWorkDoubles(int width) { return 4 * RowArrayDoubles(width); }

void DecimateColumns(const uint8_t* first, ptrdiff_t step, int count, SplitPlane plane, RowSet out, double* work) {
    RunAtActiveLevel<DecimateColumnsPass>(first, step, count, plane, out, work);
}

void DecimateRows(SplitPlane plane, int rows, uint8_t* dst, ptrdiff_t dstStep, double* work) {
    RunAtActiveLevel<DecimateRowsPass>(plane, rows, dst, dstStep, work);
}

void InterpolateRows(const uint8_t* src, ptrdiff_t srcStep, int rows, SplitPlane plane, double* work) {
    RunAtActiveLevel<InterpolateRowsPass>(src, srcStep, rows, plane, work);
}

void InterpolateColumns(SplitPlane plane, RowSet samples, uint8_t* dst, ptrdiff_t dstStep, int outputs,
                        double* work) {
    RunAtActiveLevel<InterpolateColumnsPass>(plane, samples, dst, dstStep, outputs, work);
}
