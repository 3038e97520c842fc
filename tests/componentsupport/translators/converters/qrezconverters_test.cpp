/*
 * Tests for the 'Qrez' converters. These either interpolate a half-size plane up to full '2vuy' or
 * copy it when the destination is half the nominal size, and they reach 'r408' or ARGB through an
 * intermediate '2vuy' frame. Results are compared with the separate TranslateQrezTo2vuy,
 * Translate2vuyToQrez, TranslateR408To2vuy and Translate2vuyToR408 steps applied in order. Two
 * further tests check refusals: sizes that cannot be converted return kConvertSizeErr, and forced
 * allocation failures return memFullErr. Both must leave every destination byte untouched.
 */
#include <gtest/gtest.h>

#include <vector>

#include "componentsupport/translators/frameconvertresult.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/translators/translators8bit.h"
#include "quicktime/toolbox/memory.h"
#include "support/guardedframe.h"

using testsupport::GuardedFrame;

// Equal nominal sizes interpolate; half the size copies the half-size data.
TEST(ConvertQrezTo2vuy, InterpolatesOrCopies) {
    // A 'Qrez' plane for a nominal 1920 × 1080 frame: 540 rows of 1920 bytes.
    GuardedFrame half(540, 1920, 1920);
    half.FillRandom(1);
    half.SetReadOnly(true);
    GuardedFrame expected(1080, 3840, 3840);
    ASSERT_EQ(TranslateQrezTo2vuy(half.base(), expected.base(), 1920, 1080, 1920, 3840, 0, 1), 0);
    GuardedFrame full(1080, 3840, 3840);
    // With equal nominal sizes on both sides, the output must match progressive interpolation to
    // 1920 × 1080 '2vuy'.
    EXPECT_EQ(ConvertQrezTo2vuy(half.base(), 1920, 1080, 1920, full.base(), 1920, 1080, 3840, 0, nullptr), 0);
    EXPECT_EQ(full.Bytes(), expected.Bytes());

    GuardedFrame copy(540, 1920, 1920);
    // A 960 × 540 destination is half the nominal size, and both row byte counts are 1920, so the
    // whole plane is copied unchanged.
    EXPECT_EQ(ConvertQrezTo2vuy(half.base(), 1920, 1080, 1920, copy.base(), 960, 540, 1920, 0, nullptr), 0);
    EXPECT_EQ(copy.Bytes(), half.Bytes());
}

struct RefusedSizes {
    uint32_t srcWidth, srcHeight, dstWidth, dstHeight;
};

// The refused sizes are: a 1280 × 720 target that is neither equal nor half, zero widths, zero
// heights, a zero target width, and a width of 0x80000000 that no 4096-byte row can hold.
constexpr RefusedSizes kRefusedSizes[] = {
    {1920, 1080, 1280, 720}, {0, 1080, 0, 540}, {1920, 0, 960, 0}, {1920, 1080, 0, 1080}, {0x80000000u, 2, 2, 2},
};

// Sizes the converters cannot convert answer -903 and write nothing.
TEST(QrezConverters, RefusedSizesWriteNothing) {
    GuardedFrame src(16, 4096, 4096);
    src.FillRandom(2);
    src.SetReadOnly(true);
    for (const RefusedSizes& s : kRefusedSizes) {
        GuardedFrame dst(16, 4096, 4096);
        EXPECT_EQ(ConvertQrezTo2vuy(src.base(), s.srcWidth, s.srcHeight, 4096, dst.base(), s.dstWidth, s.dstHeight,
                                    4096, 0, nullptr),
                  kConvertSizeErr);
        // The 'r408' converters are held to kConvertSizeErr only for the zero sizes and the
        // over-wide source. The 1920 × 1080 to 1280 × 720 pair is checked on ConvertQrezTo2vuy
        // alone.
        if (s.srcWidth == 0 || s.srcHeight == 0 || s.dstWidth == 0 || s.dstHeight == 0 || s.srcWidth > 4096) {
            EXPECT_EQ(ConvertR408ToQrez(src.base(), s.srcWidth, s.srcHeight, 4096, dst.base(), s.dstWidth,
                                        s.dstHeight, 4096, 0, nullptr),
                      kConvertSizeErr);
            EXPECT_EQ(ConvertQrezToR408(src.base(), s.srcWidth, s.srcHeight, 4096, dst.base(), s.dstWidth,
                                        s.dstHeight, 4096, 0, nullptr),
                      kConvertSizeErr);
        }
        EXPECT_TRUE(dst.CanaryIntact()) << s.srcWidth << "x" << s.srcHeight << " to " << s.dstWidth << "x"
                                        << s.dstHeight;
    }
}

// 'r408' to 'Qrez' goes through a '2vuy' frame of the smaller size, and back.
TEST(QrezConverters, R408GoesThroughTwoVuy) {
    for (bool interlaced : {false, true}) {
        // At 80 × 60, 'r408' takes 320 bytes a row (four bytes a pixel), the intermediate '2vuy'
        // takes 160, and 'Qrez' takes 80 bytes in 30 rows.
        GuardedFrame r408(60, 320, 320);
        r408.FillRandom(4);
        r408.SetReadOnly(true);
        GuardedFrame mid(60, 160, 160);
        ASSERT_EQ(TranslateR408To2vuy(r408.base(), mid.base(), 80, 60, 320, 160, 1, 1), 0);
        GuardedFrame expected(30, 80, 80);
        ASSERT_EQ(Translate2vuyToQrez(mid.base(), expected.base(), 80, 60, 160, 80, interlaced, 1), 0);
        GuardedFrame half(30, 80, 80);
        // The converter must equal 'r408' to '2vuy' to 'Qrez' with the same interlacing.
        EXPECT_EQ(ConvertR408ToQrez(r408.base(), 80, 60, 320, half.base(), 80, 60, 80, interlaced, nullptr), 0);
        EXPECT_EQ(half.Bytes(), expected.Bytes());

        half.SetReadOnly(true);
        GuardedFrame full(60, 160, 160);
        ASSERT_EQ(TranslateQrezTo2vuy(half.base(), full.base(), 80, 60, 80, 160, interlaced, 1), 0);
        GuardedFrame expectedR408(60, 320, 320);
        ASSERT_EQ(Translate2vuyToR408(full.base(), expectedR408.base(), 80, 60, 160, 320, 1, 1), 0);
        GuardedFrame back(60, 320, 320);
        // The reverse direction must equal 'Qrez' to '2vuy' to 'r408'.
        EXPECT_EQ(ConvertQrezToR408(half.base(), 80, 60, 80, back.base(), 80, 60, 320, interlaced, nullptr), 0);
        EXPECT_EQ(back.Bytes(), expectedR408.Bytes());
    }
}

// Out of memory for the intermediate frame or the filters' work (four
// allocations through 'r408' or ARGB, three straight to '2vuy'): -108 and nothing
// written.
TEST(QrezConverters, OutOfMemoryWritesNothing) {
    GuardedFrame src(60, 320, 320);
    src.FillRandom(6);
    src.SetReadOnly(true);
    using Converter = int32_t (*)(char*, uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t, uint32_t,
                                  unsigned char, ComponentInstance);
    const struct {
        Converter convert;
        int allocations;
    } kConverters[] = {{ConvertR408ToQrez, 4}, {ConvertQrezToR408, 4}, {ConvertQrezTo2vuy, 3}, {ConvertARGBToQrez, 4}};
    for (const auto& c : kConverters) {
        // Each count from 0 up to one below the converter's allocation total is passed to
        // ScopedAllocationFailure, so each allocation the converter makes is the one that fails in
        // turn.
        for (int successes = 0; successes < c.allocations; ++successes) {
            GuardedFrame dst(60, 320, 320);
            quicktime::ScopedAllocationFailure failure(successes);
            // Equal 80 × 60 sizes and 320 row bytes on both sides, with interlacing off.
            EXPECT_EQ(c.convert(src.base(), 80, 60, 320, dst.base(), 80, 60, 320, 0, nullptr), memFullErr);
            EXPECT_TRUE(dst.CanaryIntact()) << successes;
        }
    }
}
