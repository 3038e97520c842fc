// The '2vuy' → ARGB decode leaves the identity table's look-up out for a
// few matrices: every input those matrices can meet must round to the same
// byte either way. The rule's value x = m·(cb, y, cr), summed left to
// right; the decode rounds x itself where the rule rounds the look-up of x.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/twovuydecoderows.h"
#include "referencemodels.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

// Y' − 16, and each chroma as a sum: twice C − 128, or a filtered pixel's
// C − 128 plus its neighbour's. The rule's chroma is half the sum, exactly.
constexpr int kLumaFirst = -16, kLumaLast = 239;
constexpr int kSumFirst = -256, kSumLast = 254;

struct Sweep {
    const LookUpTable& identity;
    int mismatches = 0;

    void Check(double x) {
        if (Round8(x) != Round8(LookUp8Interpolated(identity, x))) ++mismatches;
    }
};

// Red and blue: the matrix's chroma entry of the other chroma is 0, so its
// product adds a zero, which moves no rounding; the pairs of Y' and the one
// chroma are all their inputs.
void SweepPairs(const ColorMatrix& m, int row, int chromaColumn, Sweep& sweep) {
    for (int luma = kLumaFirst; luma <= kLumaLast; ++luma) {
        for (int sum = kSumFirst; sum <= kSumLast; ++sum) {
            const double c = 0.5 * sum, other = 0.0;
            const double cb = chromaColumn == 0 ? c : other, cr = chromaColumn == 2 ? c : other;
            sweep.Check(m[3 * row] * cb + m[3 * row + 1] * luma + m[3 * row + 2] * cr);
        }
    }
}

// Green: x = a + m5 × cr with a = m3 × cb + m4 × y'. The identity table's
// look-up is x to within 1e-12 (a few roundings of values below 257), so
// only an x within that of a rounding edge k − 0.5 can round otherwise. For
// each cr and edge the sorted a's within 1e-6 of the edge less m5 × cr are
// the only candidates (x = a + m5 × cr is off by at most one rounding of
// the sum); each is checked exactly. That covers all 2^26 inputs in a few
// hundred thousand look-ups.
void SweepGreen(const ColorMatrix& m, Sweep& sweep, int& candidates) {
    std::vector<double> partial;
    for (int luma = kLumaFirst; luma <= kLumaLast; ++luma) {
        for (int sum = kSumFirst; sum <= kSumLast; ++sum) partial.push_back(m[3] * (0.5 * sum) + m[4] * luma);
    }
    std::sort(partial.begin(), partial.end());
    constexpr double kWindow = 1e-6;
    for (int sum = kSumFirst; sum <= kSumLast; ++sum) {
        const double term = m[5] * (0.5 * sum);
        for (int k = 0; k <= 256; ++k) {
            const double target = k - 0.5 - term;
            for (auto a = std::lower_bound(partial.begin(), partial.end(), target - kWindow);
                 a != partial.end() && *a <= target + kWindow; ++a) {
                ++candidates;
                sweep.Check(*a + term);
            }
        }
    }
}

// An input as the decode meets it: Y' − 16 and the chroma sums.
struct Input {
    int luma, cbSum, crSum;
};

double DistanceToRoundingEdge(double x) { return std::abs(x + 0.5 - std::round(x + 0.5)); }

// Every input whose rule value x of some component lies within `window` of
// a rounding edge k − 0.5 (red and blue by their pairs of Y' and chroma,
// green by the search above), so every input the single-precision path
// could round otherwise.
std::vector<Input> InputsNearRoundingEdges(const ColorMatrix& m, double window) {
    std::vector<Input> inputs;
    for (int luma = kLumaFirst; luma <= kLumaLast; ++luma) {
        for (int sum = kSumFirst; sum <= kSumLast; ++sum) {
            const int other = (7 * luma + sum) % 255;  // any chroma: the component does not take it
            if (DistanceToRoundingEdge(m[7] * luma + m[8] * (0.5 * sum)) <= window) inputs.push_back({luma, other, sum});
            if (DistanceToRoundingEdge(m[0] * (0.5 * sum) + m[1] * luma) <= window) inputs.push_back({luma, sum, other});
        }
    }
    // Green: the partial sums a = m3 × cb + m4 × y' in buckets of 4 ×
    // window, so each edge less m5 × cr finds its candidates in two buckets.
    struct Partial {
        double a;
        int luma, cbSum;
    };
    std::vector<Partial> partials;
    for (int luma = kLumaFirst; luma <= kLumaLast; ++luma) {
        for (int sum = kSumFirst; sum <= kSumLast; ++sum) partials.push_back({m[3] * (0.5 * sum) + m[4] * luma, luma, sum});
    }
    const double width = 4 * window;
    double low = partials[0].a, high = low;
    for (const Partial& p : partials) low = std::min(low, p.a), high = std::max(high, p.a);
    const int buckets = static_cast<int>((high - low) / width) + 1;
    auto bucketOf = [&](double a) { return static_cast<int>((a - low) / width); };
    std::vector<int> first(buckets + 1, 0);
    for (const Partial& p : partials) ++first[bucketOf(p.a) + 1];
    for (int b = 0; b < buckets; ++b) first[b + 1] += first[b];
    std::vector<Partial> sorted(partials.size());
    std::vector<int> next(first.begin(), first.end() - 1);
    for (const Partial& p : partials) sorted[next[bucketOf(p.a)]++] = p;
    for (int sum = kSumFirst; sum <= kSumLast; ++sum) {
        const double term = m[5] * (0.5 * sum);
        for (int k = -1; k <= 257; ++k) {
            const double target = k - 0.5 - term;
            const int from = std::max(0, bucketOf(target - 2 * window)), to = std::min(buckets - 1, bucketOf(target + 2 * window));
            for (int b = from; b <= to; ++b) {
                for (int i = first[b]; i < first[b + 1]; ++i) {
                    const Partial& p = sorted[i];
                    if (DistanceToRoundingEdge(p.a + term) <= window) inputs.push_back({p.luma, p.cbSum, sum});
                }
            }
        }
    }
    return inputs;
}

// Each input as the second pixel of an even pair, whose chroma bytes are
// half its sums (rounded down) and the next pair's the rest: with the
// filter the pixel takes the sums whole, without it twice the halves (the
// sums themselves where even). Each row ends in four pairs of filler, as
// the vector steps reach four pairs ahead.
constexpr int kInputsPerRow = 128;
constexpr int kPairsPerRow = 2 * kInputsPerRow + 4;

void Put2vuyInputs(GuardedFrame& src, const std::vector<Input>& inputs) {
    for (size_t n = 0; n < inputs.size(); ++n) {
        uint8_t* pair = src.row(n / kInputsPerRow) + 8 * (n % kInputsPerRow);
        const Input& in = inputs[n];
        const int cb = in.cbSum + 256, cr = in.crSum + 256;
        const uint8_t first[8] = {static_cast<uint8_t>(cb / 2), 128, static_cast<uint8_t>(cr / 2),
                                  static_cast<uint8_t>(in.luma + 16), static_cast<uint8_t>(cb - cb / 2), 128,
                                  static_cast<uint8_t>(cr - cr / 2), 128};
        std::copy(std::begin(first), std::end(first), pair);
    }
}

}  // namespace

TEST(TwoVuyDecodeWithoutLookUp, EveryInputRoundsAsThroughTheIdentityTable) {
    LookUpTable identity;
    MakeLinearLUT(identity);
    for (const ColorMatrix& m : MatricesRoundingWithoutLookUp()) {
        ASSERT_EQ(m[6], 0.0);  // red's Cb
        ASSERT_EQ(m[2], 0.0);  // blue's Cr
        Sweep sweep{identity};
        SweepPairs(m, 2, 2, sweep);
        SweepPairs(m, 0, 0, sweep);
        int candidates = 0;
        SweepGreen(m, sweep, candidates);
        EXPECT_EQ(sweep.mismatches, 0);
        EXPECT_GT(candidates, 0);  // the window found the inputs nearest the edges
    }
}

TEST(TwoVuyDecodeWithoutLookUp, OnlyTheIdentityTableAndTheSweptMatrices) {
    LookUpTable identity, bent;
    MakeLinearLUT(identity);
    MakeLinearLUT(bent);
    bent[100] = 100.25;
    ColorMatrix rec601;
    MakeRec601DecodeColorMatrix(rec601);
    ColorMatrix nudged = rec601;
    nudged[4] += 1e-9;
    EXPECT_TRUE(RoundsWithoutLookUp(rec601, InterpolationTable(identity, kEightBitTableTop)));
    EXPECT_FALSE(RoundsWithoutLookUp(rec601, InterpolationTable(bent, kEightBitTableTop)));
    EXPECT_FALSE(RoundsWithoutLookUp(nudged, InterpolationTable(identity, kEightBitTableTop)));
    EXPECT_FALSE(RoundsWithoutLookUp(rec601, InterpolationTable(identity, kTenBitTableTop)));
}

// The single-precision step sends a value to the double rule only when it
// lies within its error bound (a few 1e-4) of a rounding edge: every input
// within 5e-4 of one (the bound is at most 4.1e-4, for Rec. 709's blue),
// decoded at every level, with and without the filter.
TEST(TwoVuyDecodeWithoutLookUp, InputsNearestTheRoundingEdgesDecodeAsTheRule) {
    LookUpTable identity;
    MakeLinearLUT(identity);
    for (const ColorMatrix& m : MatricesRoundingWithoutLookUp()) {
        const std::vector<Input> inputs = InputsNearRoundingEdges(m, 5e-4);
        ASSERT_GT(inputs.size(), 1000u);
        const int rows = static_cast<int>((inputs.size() + kInputsPerRow - 1) / kInputsPerRow);
        const Geometry g{2 * kPairsPerRow, rows, 4 * kPairsPerRow, 8 * kPairsPerRow};
        GuardedFrame src = FrameFor(g.height, g.srcRowBytes, kRowMultiple, TwoVuyLine(g.width));
        std::fill(src.data(), src.data() + src.size(), 128);
        Put2vuyInputs(src, inputs);
        src.SetReadOnly(true);
        for (bool filter : {false, true}) {
            GuardedFrame expected = FrameFor(g.height, g.dstRowBytes, kRowMultiple, FourBytePixelLine(g.width));
            models::Model2vuyToARGB(src.base(), expected.base(), g, m, identity, filter);
            for (VectorLevel level : SupportedVectorLevels()) {
                const ScopedVectorLevel forced(level);
                GuardedFrame decoded = FrameFor(g.height, g.dstRowBytes, kRowMultiple, FourBytePixelLine(g.width));
                Translate2vuyToARGB(src.base(), decoded.base(), g.width, g.height, g.srcRowBytes, g.dstRowBytes, m,
                                    identity, filter, 1);
                EXPECT_TRUE(decoded.Bytes() == expected.Bytes()) << VectorLevelName(level) << (filter ? ", filter" : "");
            }
        }
    }
}
