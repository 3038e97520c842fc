// The '2vuy' → ARGB decode leaves the identity table's look-up out for a
// few matrices: every input those matrices can meet must round to the same
// byte either way. The rule's value x = m·(cb, y, cr), summed left to
// right; the decode rounds x itself where the rule rounds the look-up of x.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/twovuydecoderows.h"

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
