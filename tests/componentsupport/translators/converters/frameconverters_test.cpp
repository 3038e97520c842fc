/*
 * Tests for the same-format copy converters for ARGB, 10-bit RGB and 'v210'. A source that is six
 * rows shorter is padded with four black rows above and two below, in each format's own black.
 * ARGB and 10-bit RGB crop a larger source, while 'v210' doubles only at exactly twice the size.
 * Each conversion is checked against makeBlackLine, Scalev210, or the random source rows. A table
 * of refused size pairs, some from the cross-format 'v210' and '2vuy' converters, must return
 * kConvertSizeErr and leave the destination's canary intact.
 */
#include "componentsupport/translators/frameconverters.h"

#include <gtest/gtest.h>

#include <vector>

#include "componentsupport/translators/frameconvertresult.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translators10bit.h"
#include "converterrows.h"
#include "support/guardedframe.h"

using testsupport::GuardedFrame;

using namespace convertertest;

namespace {

using Converter = int32_t (*)(char*, uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t, uint32_t,
                              ComponentInstance);


// One converter under test, the format passed to makeBlackLine for its black, and the function
// that gives its row bytes for a width.
struct PadCase {
    const char* name;
    Converter convert;
    uint32_t format;
    uint32_t (*row)(uint32_t);
};

// For 720 pixels, ARGB and 10-bit RGB rows take 4 × 720 = 2880 bytes. A 'v210' row takes (720 +
// 47) / 48 × 128 = 15 × 128 = 1920 bytes.
constexpr PadCase kPadCases[] = {
    {"ARGB", ConvertARGBToARGB, kRawPixelFormat, ARGBRow},
    {"10-bit RGB", ConvertRGB10ToRGB10, kR10kPixelFormat, ARGBRow},
    {"v210", Convertv210Tov210, kV210PixelFormat, V210Row},
};

}  // namespace

// 720 × 480 into 720 × 486: four black rows, the picture, two black rows,
// in the destination format's black (ARGB 255, 0, 0, 0; 10-bit RGB words 0).
TEST(FrameConverters, PadsWithTheFormatsBlack) {
    for (const PadCase& c : kPadCases) {
        const uint32_t rowBytes = c.row(720);
        GuardedFrame src(480, rowBytes, rowBytes);
        src.FillRandom(1);
        src.SetReadOnly(true);
        GuardedFrame dst(486, rowBytes, rowBytes);
        ASSERT_EQ(c.convert(src.base(), 720, 480, rowBytes, dst.base(), 720, 486, rowBytes, nullptr), 0) << c.name;
        std::vector<char> black(rowBytes);
        // The expected band row is built by makeBlackLine in the case's own format.
        makeBlackLine(c.format, black.data(), 720, 0);
        for (size_t y = 0; y < 486; ++y) {
            // Rows 0 to 3 and 484 to 485 are the black bands. Every other row y holds source row y
            // − 4.
            const uint8_t* expected = y < 4 || y >= 484 ? reinterpret_cast<const uint8_t*>(black.data()) : src.row(y - 4);
            ASSERT_EQ(std::vector<uint8_t>(dst.row(y), dst.row(y) + rowBytes), std::vector<uint8_t>(expected, expected + rowBytes))
                << c.name << " row " << y;
        }
    }
    std::vector<char> argb(8);
    makeBlackLine(kRawPixelFormat, argb.data(), 2, 0);
    // As char, 255 is −1, so each ARGB black pixel is the bytes 255, 0, 0, 0.
    EXPECT_EQ(argb, (std::vector<char>{-1, 0, 0, 0, -1, 0, 0, 0}));
    // The buffer is prefilled with 1, so an all-zero result shows that makeBlackLine wrote every
    // byte.
    std::vector<char> rgb10(8, 1);
    makeBlackLine(kR10kPixelFormat, rgb10.data(), 2, 0);
    EXPECT_EQ(rgb10, std::vector<char>(8, 0));
}

// Other sizes: the ARGB and 10-bit RGB copies crop to the overlapping area,
// 'v210' doubles exactly twice the size, and the rest answer -903 untouched.
TEST(FrameConverters, OtherSizes) {
    GuardedFrame big(600, 3200, 3200);
    big.FillRandom(2);
    big.SetReadOnly(true);
    GuardedFrame cropped(486, 2880, 2880);
    // 800 × 600 into 720 × 486 keeps the top-left 2880 bytes of each of the first 486 source rows.
    EXPECT_EQ(ConvertARGBToARGB(big.base(), 800, 600, 3200, cropped.base(), 720, 486, 2880, nullptr), 0);
    for (size_t y = 0; y < 486; ++y) {
        ASSERT_EQ(std::vector<uint8_t>(cropped.row(y), cropped.row(y) + 2880),
                  std::vector<uint8_t>(big.row(y), big.row(y) + 2880)) << y;
    }

    // V210Row(960) = (960 + 47) / 48 × 128 = 20 × 128 = 2560, and V210Row(1920) = 40 × 128 = 5120.
    GuardedFrame half(540, V210Row(960), V210Row(960));
    half.FillRandom(3);
    half.SetReadOnly(true);
    GuardedFrame expected(1080, V210Row(1920), V210Row(1920));
    // The reference for the exact doubling of 960 × 540 to 1920 × 1080.
    ASSERT_EQ(Scalev210(half.base(), 960, 540, V210Row(960), expected.base(), 1920, 1080, V210Row(1920), 1), 0);
    GuardedFrame doubled(1080, V210Row(1920), V210Row(1920));
    EXPECT_EQ(Convertv210Tov210(half.base(), 960, 540, V210Row(960), doubled.base(), 1920, 1080, V210Row(1920), nullptr), 0);
    EXPECT_EQ(doubled.Bytes(), expected.Bytes());

    struct Refused {
        Converter convert;
        uint32_t sw, sh, dw, dh;
    };
    // Refused pairs: a doubled width with 1088 rows instead of 1080, a 'v210' crop, a pad from
    // 'v210' to '2vuy', a non-whole '2vuy' to 'v210' shrink, and zero sizes on either side.
    const Refused refused[] = {
        {Convertv210Tov210, 960, 540, 1920, 1088}, {Convertv210Tov210, 720, 486, 640, 480},
        {Convertv210To2vuy, 720, 480, 720, 486},   {Convert2vuyTov210, 720, 486, 640, 480},
        {ConvertARGBToARGB, 0, 480, 720, 486},     {ConvertRGB10ToRGB10, 720, 480, 720, 0},
    };
    for (const Refused& r : refused) {
        GuardedFrame dst(64, 8192, 8192);
        // Every refused call reads from big with its 3200 row bytes, whatever sizes the call
        // names, and must not touch dst.
        EXPECT_EQ(r.convert(big.base(), r.sw, r.sh, 3200, dst.base(), r.dw, r.dh, 8192, nullptr), kConvertSizeErr)
            << r.sw << "x" << r.sh << " to " << r.dw << "x" << r.dh;
        EXPECT_TRUE(dst.CanaryIntact());
    }
}
