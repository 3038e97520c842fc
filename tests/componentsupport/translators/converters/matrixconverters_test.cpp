/*
 * Tests for the converters that change colour model between '2vuy', 'v210', ARGB, 'b64a', 10-bit
 * RGB, 'r4fl' and 'Qrez'. Each converter is given the same size, a 480-row source padded to 486
 * rows, and sizes it must refuse with -903 and no write. The pad fills the destination's black
 * bands only where a black is defined for that format, and 'Qrez' output is compared with a padded
 * '2vuy' frame that is then halved. A table of eight converters runs the common size checks, and
 * separate tests check pixel values for white, for ARGB black and for the 10-bit RGB and 'r4fl'
 * pads.
 */
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "base/byteorder.h"

#include "componentsupport/translators/frameconverters.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/media/pixelformats.h"
#include "converterrows.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using testsupport::GuardedFrame;

using namespace convertertest;

// White '2vuy' decodes to opaque white; the pad's rows are ARGB black.
TEST(MatrixConverters, TwoVuyToARGB) {
    // Each row is 360 pairs of Cb 128, Y' 235, Cr 128, Y' 235, which is 720 pixels in 1440 bytes.
    GuardedFrame white(486, 1440, 1440);
    for (size_t y = 0; y < 486; ++y) {
        for (size_t p = 0; p < 360; ++p) testsupport::Put2vuyPair(white.row(y), p, {128, 235, 128, 235});
    }
    white.SetReadOnly(true);
    GuardedFrame argb(486, 2880, 2880);
    ASSERT_EQ(Convert2vuyToARGB(white.base(), 720, 486, 1440, argb.base(), 720, 486, 2880, nullptr), 0);
    // Every byte is 255: alpha and all three colour channels.
    EXPECT_EQ(argb.Bytes(), std::vector<uint8_t>(argb.size(), 255));

    GuardedFrame padded(486, 2880, 2880);
    ASSERT_EQ(Convert2vuyToARGB(white.base(), 720, 480, 1440, padded.base(), 720, 486, 2880, nullptr), 0);
    std::vector<uint8_t> black;
    // One ARGB black pixel is alpha 255 followed by three zero bytes.
    for (int x = 0; x < 720; ++x) black.insert(black.end(), {255, 0, 0, 0});
    for (size_t y = 0; y < 486; ++y) {
        EXPECT_EQ(Span(padded.row(y), 2880), y < 4 || y >= 484 ? black : std::vector<uint8_t>(2880, 255)) << y;
    }
    GuardedFrame refused(64, 2880, 2880);
    // 640 × 480 is neither the same size nor the pad, so -903 is returned.
    EXPECT_EQ(Convert2vuyToARGB(white.base(), 720, 486, 1440, refused.base(), 640, 480, 2880, nullptr), -903);
    EXPECT_TRUE(refused.CanaryIntact());
}

// The pad through 'Qrez': the intermediate frame is destination-sized and
// all 486 rows are filtered, so all 243 'Qrez' rows are written.
TEST(MatrixConverters, ARGBToQrezFiltersThePaddedFrame) {
    GuardedFrame argb(480, 2880, 2880);
    argb.FillRandom(1);
    argb.SetReadOnly(true);
    GuardedFrame full(486, 1440, 1440);
    // The reference is built in two steps: first pad to a 486-row '2vuy' frame, then halve it as
    // interlaced into 243 'Qrez' rows of 720 bytes.
    ASSERT_EQ(ConvertARGBTo2vuy(argb.base(), 720, 480, 2880, full.base(), 720, 486, 1440, nullptr), 0);
    GuardedFrame expected(243, 720, 720);
    ASSERT_EQ(Translate2vuyToQrez(full.base(), expected.base(), 720, 486, 1440, 720, 1, 1), 0);
    GuardedFrame half(243, 720, 720);
    // The arguments give the 720 × 486 nominal size, 720 'Qrez' row bytes and interlacing on. The
    // result must equal the two-step reference byte for byte.
    ASSERT_EQ(ConvertARGBToQrez(argb.base(), 720, 480, 2880, half.base(), 720, 486, 720, 1, nullptr), 0);
    EXPECT_EQ(half.Bytes(), expected.Bytes());

    GuardedFrame refused(243, 720, 720);
    EXPECT_EQ(ConvertARGBToQrez(argb.base(), 720, 480, 2880, refused.base(), 640, 480, 720, 1, nullptr), -903);
    EXPECT_TRUE(refused.CanaryIntact());
}

namespace {

using Converter = int32_t (*)(char*, uint32_t, uint32_t, uint32_t, char*, uint32_t, uint32_t, uint32_t,
                              ComponentInstance);

// '2vuy' stores two bytes a pixel, so 720 pixels take 1440 bytes.
uint32_t TwoVuyRow(uint32_t w) { return 2 * w; }

struct MatrixCase {
    const char* name;
    Converter convert;
    uint32_t (*srcRow)(uint32_t);
    uint32_t (*dstRow)(uint32_t);
    uint32_t padFormat;  // 0: the pad answers -903
};

// Every converter to or from 'b64a' refuses the pad. All the others pad with the destination
// format's black.
constexpr MatrixCase kMatrixCases[] = {
    {"2vuy to ARGB", Convert2vuyToARGB, TwoVuyRow, ARGBRow, kRawPixelFormat},
    {"2vuy to b64a", Convert2vuyToB64A, TwoVuyRow, B64ARow, 0},
    {"v210 to ARGB", Convertv210ToARGB, V210Row, ARGBRow, kRawPixelFormat},
    {"v210 to b64a", Convertv210ToB64A, V210Row, B64ARow, 0},
    {"ARGB to 2vuy", ConvertARGBTo2vuy, ARGBRow, TwoVuyRow, k2vuyPixelFormat},
    {"ARGB to v210", ConvertARGBTov210, ARGBRow, V210Row, kV210PixelFormat},
    {"b64a to 2vuy", ConvertB64ATo2vuy, B64ARow, TwoVuyRow, 0},
    {"b64a to v210", ConvertB64ATov210, B64ARow, V210Row, 0},
};

}  // namespace

// Same size converts the frame's rows; the pad blackens its bands where
// the destination has a black, else answers -903; other sizes -903.
TEST(MatrixConverters, SizeDecisions) {
    for (const MatrixCase& c : kMatrixCases) {
        SCOPED_TRACE(c.name);
        // For example, 'v210' to 'b64a' at 720 pixels gives srb = 1920 and drb = 8 × 720 = 5760.
        const uint32_t srb = c.srcRow(720), drb = c.dstRow(720);
        GuardedFrame src(486, srb, srb);
        src.FillRandom(4);
        src.SetReadOnly(true);
        GuardedFrame same(486, drb, drb);
        EXPECT_EQ(c.convert(src.base(), 720, 486, srb, same.base(), 720, 486, drb, nullptr), 0);
        // Row 100 differs from a freshly made frame's row, so the same-size conversion wrote into
        // the picture.
        EXPECT_NE(Span(same.row(100), drb), Span(GuardedFrame(1, drb, drb).row(0), drb));

        GuardedFrame padded(486, drb, drb);
        const int32_t padResult = c.convert(src.base(), 720, 480, srb, padded.base(), 720, 486, drb, nullptr);
        if (c.padFormat == 0) {
            EXPECT_EQ(padResult, -903);
            EXPECT_TRUE(padded.CanaryIntact());
        } else {
            EXPECT_EQ(padResult, 0);
            std::vector<char> black(drb);
            makeBlackLine(c.padFormat, black.data(), 720, 0);
            // The first and last row of each band.
            for (size_t y : {0u, 3u, 484u, 485u}) {
                EXPECT_EQ(Span(padded.row(y), drb), Span(reinterpret_cast<uint8_t*>(black.data()), drb)) << y;
            }
            // The first picture row of the pad equals the first row of the same-size conversion of
            // the same source.
            EXPECT_EQ(Span(padded.row(4), drb), Span(same.row(4 - 4), drb));
        }
        GuardedFrame refused(486, drb, drb);
        EXPECT_EQ(c.convert(src.base(), 720, 486, srb, refused.base(), 640, 480, drb, nullptr), -903);
        // Zero widths on both sides are refused as well.
        EXPECT_EQ(c.convert(src.base(), 0, 486, srb, refused.base(), 0, 486, drb, nullptr), -903);
        EXPECT_TRUE(refused.CanaryIntact());
    }
}

// The 10-bit RGB converters pad with all-zero words, and 'r4fl' with
// A 1.0, Y' 64/1023, Cb and Cr 512/1023 as big-endian floats.
TEST(MatrixConverters, RGB10PaddingRows) {
    GuardedFrame twoVuy(480, 1440, 1440);
    twoVuy.FillRandom(5);
    twoVuy.SetReadOnly(true);
    GuardedFrame rgb10(486, 2880, 2880);
    // 10-bit RGB takes four bytes a pixel, so 720 pixels take 2880 bytes. Its band rows are all
    // zero.
    ASSERT_EQ(Convert2vuyToRGB10(twoVuy.base(), 720, 480, 1440, rgb10.base(), 720, 486, 2880, nullptr, 1), 0);
    for (size_t y : {0u, 3u, 484u, 485u}) EXPECT_EQ(Span(rgb10.row(y), 2880), std::vector<uint8_t>(2880, 0)) << y;

    rgb10.SetReadOnly(true);
    // 'r4fl' stores four 4-byte floats a pixel: 16 × 720 = 11520 row bytes.
    GuardedFrame r4fl(486, 11520, 11520);
    ASSERT_EQ(ConvertRGB10ToR4fl(rgb10.base(), 720, 480, 2880, r4fl.base(), 720, 486, 11520, nullptr, 1), 0);
    for (size_t y : {0u, 3u, 484u, 485u}) {
        for (size_t x : {0u, 719u}) {
            // The first and last pixel of each band row are checked. Each float is read big-endian
            // and compared by its bits.
            const uint8_t* p = r4fl.row(y) + 16 * x;
            EXPECT_EQ(load_be32(p), std::bit_cast<uint32_t>(1.0f));
            EXPECT_EQ(load_be32(p + 4), std::bit_cast<uint32_t>(64.0f / 1023.0f));
            EXPECT_EQ(load_be32(p + 8), std::bit_cast<uint32_t>(512.0f / 1023.0f));
            EXPECT_EQ(load_be32(p + 12), std::bit_cast<uint32_t>(512.0f / 1023.0f));
        }
    }
    GuardedFrame refused(64, 11520, 11520);
    EXPECT_EQ(ConvertRGB10ToR4fl(rgb10.base(), 720, 486, 2880, refused.base(), 640, 480, 11520, nullptr, 1), -903);
    EXPECT_EQ(ConvertRGB10To2vuy(rgb10.base(), 720, 486, 2880, refused.base(), 640, 480, 11520, nullptr, 1), -903);
    // The source here is never read as 'r4fl', because zero widths are refused before any
    // conversion.
    EXPECT_EQ(ConvertR4flToRGB10(rgb10.base(), 0, 486, 2880, refused.base(), 0, 486, 11520, nullptr, 1), -903);
    EXPECT_TRUE(refused.CanaryIntact());
    GuardedFrame same(486, 1440, 1440);
    EXPECT_EQ(ConvertRGB10To2vuy(rgb10.base(), 720, 486, 2880, same.base(), 720, 486, 1440, nullptr, 1), 0);
    // A same-size 10-bit RGB to '2vuy' conversion writes exactly the 486 × 1440 area.
    EXPECT_TRUE(same.CanaryOutside(0, 486, 0, 1440));
}
