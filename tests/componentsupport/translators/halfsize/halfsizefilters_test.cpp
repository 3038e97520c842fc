#include "componentsupport/translators/halfsizefilters.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "componentsupport/translators/translatorconvention.h"
#include "halfsizereference.h"
#include "quicktime/toolbox/memory.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using testsupport::Get2vuyPair;
using testsupport::GuardedFrame;
using testsupport::Pair8;
using testsupport::Put2vuyPair;

namespace {

// A '2vuy' or 'Qrez' frame of uniform pairs.
void FillPairs(GuardedFrame& frame, size_t pairsPerRow, Pair8 pair) {
    for (size_t y = 0; y < frame.rows(); ++y) {
        for (size_t p = 0; p < pairsPerRow; ++p) Put2vuyPair(frame.row(y), p, pair);
    }
}

::testing::AssertionResult AllPairs(const GuardedFrame& frame, size_t rows, size_t pairsPerRow, Pair8 pair) {
    for (size_t y = 0; y < rows; ++y) {
        for (size_t p = 0; p < pairsPerRow; ++p) {
            const Pair8 got = Get2vuyPair(frame.row(y), p);
            if (!(got == pair)) {
                return ::testing::AssertionFailure() << "pair " << p << " of row " << y << ": " << int{got.cb} << ","
                                                     << int{got.y0} << "," << int{got.cr} << "," << int{got.y1};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> Rows(const GuardedFrame& frame, size_t rows, size_t bytes) {
    std::vector<uint8_t> out;
    for (size_t y = 0; y < rows; ++y) out.insert(out.end(), frame.row(y), frame.row(y) + bytes);
    return out;
}

}  // namespace

TEST(HalfSizeKernels, WeightsAsStated) {
    EXPECT_DOUBLE_EQ(std::accumulate(pVFilterKernelY, pVFilterKernelY + kLumaTaps, 0.0), 1.0);
    EXPECT_NEAR(std::accumulate(pVFilterKernelC, pVFilterKernelC + kChromaTaps, 0.0), 1.0055842, 1e-9);
    for (int j = 0; j < kLumaTaps; ++j) {
        EXPECT_EQ(pVFilterKernelY[j], pHFilterKernelY[j]);
        if (j % 2 && j != kLumaTaps / 2) {
            EXPECT_EQ(pVFilterKernelY[j], 0.0) << j;
        }
    }
    for (int j = 0; j < kChromaTaps; ++j) {
        EXPECT_EQ(pVFilterKernelC[j], pHFilterKernelC[j]);
        if (j % 2 && j != kChromaTaps / 2) {
            EXPECT_EQ(pVFilterKernelC[j], 0.0) << j;
        }
    }
    // The new sample's weights on its neighbours, nearest first.
    const double luma[] = {0.625, -0.1875, 0.09375, -0.046875, 0.03125, -0.015625};
    for (int n = 0; n < 6; ++n) EXPECT_DOUBLE_EQ(pVFilterKernelY[10 - 2 * n] / pVFilterKernelY[11], luma[n]);
    const double chroma[] = {0.61029, -0.1427002, 0.0379944};
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(pVFilterKernelC[4 - 2 * n] / pVFilterKernelC[5], chroma[n], 1e-12);
}

// Luma keeps its level through both directions, and neutral chroma stays
// exactly 128 (it is filtered around 128).
TEST(HalfSizeFilters, UniformPicturesKeepTheirLevels) {
    const Pair8 grey{128, 100, 128, 100};
    for (bool interlaced : {false, true}) {
        GuardedFrame full(30, 128, 128);
        FillPairs(full, 32, grey);
        GuardedFrame half(15, 64, 64);
        ASSERT_EQ(Translate2vuyToQrez(full.base(), half.base(), 64, 30, 128, 64, interlaced, 1), 0);
        EXPECT_TRUE(AllPairs(half, 15, 16, grey)) << interlaced;
        GuardedFrame back(30, 128, 128);
        ASSERT_EQ(TranslateQrezTo2vuy(half.base(), back.base(), 64, 30, 64, 128, interlaced, 1), 0);
        EXPECT_TRUE(AllPairs(back, 30, 32, grey)) << interlaced;
    }
}

TEST(HalfSizeFilters, HighDefinitionGivesHalfTheRows) {
    GuardedFrame full(1080, 3840, 3840);
    full.FillRandom(7);
    full.SetReadOnly(true);
    GuardedFrame half(541, 1920, 1920);
    ASSERT_EQ(Translate2vuyToQrez(full.base(), half.base(), 1920, 1080, 3840, 1920, 0, 1), 0);
    EXPECT_TRUE(half.CanaryOutside(0, 540, 0, 1920));
}

// Each field of 486 lines has 243 and decimates to 122 rows; the plane
// keeps rows 0 to 242. Back again, exactly rows 0 to 485 are written.
TEST(HalfSizeFilters, InterlacedStandardDefinitionRowCounts) {
    GuardedFrame full(486, 1440, 1440);
    full.FillRandom(3);
    full.SetReadOnly(true);
    GuardedFrame half(244, 720, 720);
    ASSERT_EQ(Translate2vuyToQrez(full.base(), half.base(), 720, 486, 1440, 720, 1, 1), 0);
    EXPECT_TRUE(half.CanaryOutside(0, 243, 0, 720));
    half.SetReadOnly(true);
    GuardedFrame back(487, 1440, 1440);
    ASSERT_EQ(TranslateQrezTo2vuy(half.base(), back.base(), 720, 486, 720, 1440, 1, 1), 0);
    EXPECT_TRUE(back.CanaryOutside(0, 486, 0, 1440));
}

// A bright band at the left border: the margin repeats the first sample, so
// nothing rings there.
TEST(HalfSizeFilters, SharpLeftEdgeDoesNotRing) {
    GuardedFrame full(8, 256, 256);
    for (size_t y = 0; y < 8; ++y) {
        for (size_t p = 0; p < 64; ++p) Put2vuyPair(full.row(y), p, p < 16 ? Pair8{128, 200, 128, 200} : Pair8{128, 50, 128, 50});
    }
    GuardedFrame half(4, 128, 128);
    ASSERT_EQ(Translate2vuyToQrez(full.base(), half.base(), 128, 8, 256, 128, 0, 1), 0);
    for (size_t y = 0; y < 4; ++y) {
        EXPECT_EQ(Get2vuyPair(half.row(y), 0), (Pair8{128, 200, 128, 200})) << y;
        EXPECT_EQ(Get2vuyPair(half.row(y), 1), (Pair8{128, 200, 128, 200})) << y;
    }
}

struct FilterGeometry {
    int width, height;
    bool interlaced;
};

// Columns are filtered in strips of 256 and rows sixteen outputs at a time:
// the widths end strips and groups at every multiple of 4, one is not a
// multiple of 4 at all, and the heights run down to fields of one line or
// none.
constexpr FilterGeometry kFilterGeometries[] = {
    {720, 486, true}, {720, 486, false}, {64, 31, false}, {64, 31, true}, {48, 7, true},  {8, 3, false},
    {8, 2, true},     {4, 1, false},     {1920, 64, false}, {524, 9, false}, {260, 12, true}, {262, 10, false},
    {20, 5, true},    {12, 40, false},   {16, 1, true},   {16, 3, true},   {16, 2, false},
};

// The whole-frame bodies equal the one-line steps composed column by column
// and row by row, to the bit, on random pictures, at every vector level.
TEST(HalfSizeFilters, FramesEqualTheOneLineSteps) {
    testsupport::ForEachVectorLevel([] {
        for (const FilterGeometry& g : kFilterGeometries) {
            // Only whole 'Qrez' pairs are walked; row bytes are whole words,
            // as rows advance by their row bytes rounded down to 4.
            const int w = g.width / 4 * 4;
            const int fullRowBytes = 2 * w + 12, halfRowBytes = w + 20;
            GuardedFrame full(g.height, fullRowBytes, 2 * g.width);
            full.FillRandom(static_cast<uint32_t>(g.width * 1000 + g.height));
            full.SetReadOnly(true);
            const int halfRows = std::max(g.height / 2, 1);
            GuardedFrame half(halfRows, halfRowBytes, g.width);
            ASSERT_EQ(Translate2vuyToQrez(full.base(), half.base(), g.width, g.height, fullRowBytes, halfRowBytes,
                                          g.interlaced, 1), 0);
            EXPECT_EQ(Rows(half, g.height / 2, w),
                      testsupport::ReferenceQrez(full.data(), w, g.height, fullRowBytes, g.interlaced))
                << g.width << "x" << g.height << (g.interlaced ? " interlaced" : "");
            EXPECT_TRUE(half.CanaryOutside(0, g.height / 2, 0, w));

            half.FillRandom(static_cast<uint32_t>(g.height));
            half.SetReadOnly(true);
            GuardedFrame back(g.height, fullRowBytes, 2 * g.width);
            ASSERT_EQ(TranslateQrezTo2vuy(half.base(), back.base(), g.width, g.height, halfRowBytes, fullRowBytes,
                                          g.interlaced, 1), 0);
            EXPECT_EQ(Rows(back, g.height, 2 * w),
                      testsupport::ReferenceFull(half.data(), w, g.height, halfRowBytes, g.interlaced))
                << g.width << "x" << g.height << (g.interlaced ? " interlaced" : "");
            EXPECT_TRUE(back.CanaryOutside(0, g.height, 0, 2 * w));
        }
    });
}

// A width that is not a multiple of 4 walks its whole 'Qrez' pairs only and
// never writes past a 'Qrez' row of width bytes.
TEST(HalfSizeFilters, PartialPairsAreLeftAlone) {
    GuardedFrame full(6, 92, 92);
    full.FillRandom(5);
    GuardedFrame half(3, 48, 46);
    ASSERT_EQ(Translate2vuyToQrez(full.base(), half.base(), 46, 6, 92, 48, 0, 1), 0);
    EXPECT_TRUE(half.CanaryOutside(0, 3, 0, 44));
    GuardedFrame back(6, 92, 92);
    ASSERT_EQ(TranslateQrezTo2vuy(half.base(), back.base(), 46, 6, 48, 92, 0, 1), 0);
    EXPECT_TRUE(back.CanaryOutside(0, 6, 0, 88));
}

TEST(HalfSizeFilters, OutOfMemoryWritesNothing) {
    GuardedFrame full(16, 128, 128);
    full.FillRandom(9);
    for (int successes : {0, 1, 2}) {
        GuardedFrame out(16, 128, 128);
        quicktime::ScopedAllocationFailure failure(successes);
        EXPECT_EQ(Translate2vuyToQrez(full.base(), out.base(), 64, 16, 128, 128, 0, 1), memFullErr);
        EXPECT_EQ(TranslateQrezTo2vuy(full.base(), out.base(), 64, 16, 128, 128, 0, 1), memFullErr);
        EXPECT_TRUE(out.CanaryIntact()) << successes;
    }
}

// Aligned buffers and the permission replicate; anything else interpolates.
// 720 wide with guard pages on both sides: exactly 1440 bytes a row.
TEST(QuickTranslateQrezTo2vuy, ReplicatesWhenAlignedElseInterpolates) {
    GuardedFrame half(240, 720, 720);
    half.FillRandom(11);
    half.SetReadOnly(true);
    GuardedFrame replicated(480, 1440, 1440);
    ASSERT_EQ(QuickTranslateQrezTo2vuy(half.base(), replicated.base(), 720, 480, 720, 1440, 0, 1), 0);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
    EXPECT_TRUE(replicated.CanaryOutside(0, 480, 0, 1440));
    for (size_t y = 0; y < 480; ++y) {
        for (size_t p = 0; p < 180; ++p) {
            const Pair8 q = Get2vuyPair(half.row(y / 2), p);
            ASSERT_EQ(Get2vuyPair(replicated.row(y), 2 * p), (Pair8{q.cb, q.y0, q.cr, q.y0})) << y << " " << p;
            ASSERT_EQ(Get2vuyPair(replicated.row(y), 2 * p + 1), (Pair8{q.cb, q.y1, q.cr, q.y1})) << y << " " << p;
        }
    }

    GuardedFrame interpolated(480, 1440, 1440);
    ASSERT_EQ(TranslateQrezTo2vuy(half.base(), interpolated.base(), 720, 480, 720, 1440, 0, 1), 0);
    GuardedFrame misaligned(480, 1440, 1440, 4);
    ASSERT_EQ(QuickTranslateQrezTo2vuy(half.base(), misaligned.base(), 720, 480, 720, 1440, 0, 1), 0);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    EXPECT_EQ(Rows(misaligned, 480, 1440), Rows(interpolated, 480, 1440));
    GuardedFrame unpermitted(480, 1440, 1440);
    ASSERT_EQ(QuickTranslateQrezTo2vuy(half.base(), unpermitted.base(), 720, 480, 720, 1440, 0, 0), 0);
    EXPECT_EQ(Rows(unpermitted, 480, 1440), Rows(interpolated, 480, 1440));
}
