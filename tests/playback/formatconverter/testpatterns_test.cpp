#include "formatconverter/testpatterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byteorder.h"
#include "base/fourcc.h"
#include "componentsupport/media/pixelformats.h"
#include "converterframes.h"
#include "formatconverter/formatconverter.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using convertertest::FrameOf;
using convertertest::RowBytesOf;
using testsupport::Argb8;
using testsupport::GetARGB;
using testsupport::GuardedFrame;

namespace {

int32_t Draw(TestPatternType pattern, uint32_t format, GuardedFrame& frame, uint32_t width, int matrixType = 2) {
    return DrawTestPattern(pattern, format, frame.data(), static_cast<int32_t>(width),
                           static_cast<int32_t>(frame.rows()), static_cast<int32_t>(frame.rowBytes()), matrixType);
}

}  // namespace

TEST(TestPatterns, SeventyFivePercentBarsInRec601TwoVuy) {
    GuardedFrame frame = FrameOf(k2vuyPixelFormat, 720, 4);
    ASSERT_EQ(Draw(kTestPatternColorBars75, k2vuyPixelFormat, frame, 720), 0);
    for (size_t y = 0; y < 4; ++y) {
        const uint8_t* row = frame.row(y);
        // White from pixel 0, yellow from pixel 90.
        EXPECT_EQ(testsupport::Get2vuyPair(row, 10), (testsupport::Pair8{128, 180, 128, 180})) << "row " << y;
        EXPECT_EQ(testsupport::Get2vuyPair(row, 50), (testsupport::Pair8{44, 162, 142, 162})) << "row " << y;
    }
}

// 1920 wide: bars of 240, each 236 solid pixels and 4 pixels mixed toward
// the next bar; the black bar runs to pixel 1919.
TEST(TestPatterns, FullBarsAt1920) {
    GuardedFrame frame = FrameOf(k32ARGBPixelFormat, 1920, 2);
    ASSERT_EQ(Draw(kTestPatternColorBars100, k32ARGBPixelFormat, frame, 1920), 0);
    const Argb8 bars[] = {{255, 255, 255, 255}, {255, 255, 255, 0}, {255, 0, 255, 255}, {255, 0, 255, 0},
                          {255, 255, 0, 255},   {255, 255, 0, 0},   {255, 0, 0, 255},   {255, 0, 0, 0}};
    for (size_t y = 0; y < 2; ++y) {
        for (size_t bar = 0; bar < 8; ++bar) {
            const size_t solid = bar == 7 ? 240 : 236;
            for (size_t x = 240 * bar; x < 240 * bar + solid; ++x) {
                ASSERT_EQ(GetARGB(frame.row(y), x), bars[bar]) << "bar " << bar << " x " << x;
            }
        }
    }
    // White to yellow: blue 255, 191, 128, 64 (the last rounded from 63.75).
    const uint8_t blues[] = {255, 191, 128, 64};
    for (size_t j = 0; j < 4; ++j) EXPECT_EQ(GetARGB(frame.row(0), 236 + j).b, blues[j]) << j;
}

// 1280 wide: six grades of 213 pixels; the last two pixels are not written.
TEST(TestPatterns, RainbowLeavesTheRemainder) {
    GuardedFrame frame = FrameOf(k32ARGBPixelFormat, 1280, 2);
    ASSERT_EQ(Draw(kTestPatternRainbowGrad, k32ARGBPixelFormat, frame, 1280), 0);
    EXPECT_EQ(GetARGB(frame.row(1), 0), (Argb8{255, 255, 0, 0}));
    EXPECT_EQ(GetARGB(frame.row(1), 213), (Argb8{255, 255, 0, 255}));
    // Line 0 keeps the canaries there, and line 1 is its copy.
    for (size_t i = 1278 * 4; i < 1280 * 4; ++i) EXPECT_EQ(frame.row(0)[i], testsupport::CanaryByte(i)) << i;
    EXPECT_EQ(convertertest::RowBytes(frame, 1, frame.rowBytes()), convertertest::RowBytes(frame, 0, frame.rowBytes()));
}

// 720 wide: the ramp restarts at 512 (mask 511).
TEST(TestPatterns, HorizontalRampMaskAt720) {
    GuardedFrame frame = FrameOf(k32ARGBPixelFormat, 720, 2);
    ASSERT_EQ(Draw(kTestPatternHRamp0_255Linear, k32ARGBPixelFormat, frame, 720), 0);
    for (size_t x : {0, 1, 255, 256, 511, 512, 600, 719}) {
        const auto v = static_cast<uint8_t>(static_cast<int>(255.0 * static_cast<double>(x & 511) / 511 + 0.5));
        EXPECT_EQ(GetARGB(frame.row(1), x), (Argb8{255, v, v, v})) << "x " << x;
    }
}

// 486 lines: mask 255 and k = 1, video range from line 16 to 235.
TEST(TestPatterns, VerticalVideoRangeRamp) {
    GuardedFrame frame = FrameOf(k2vuyPixelFormat, 8, 486);
    ASSERT_EQ(Draw(kTestPatternVRamp16_235Linear, k2vuyPixelFormat, frame, 8), 0);
    struct Line {
        size_t y;
        uint8_t luma;
    };
    for (const Line& l : {Line{0, 16}, Line{16, 16}, Line{17, 17}, Line{125, 125}, Line{235, 235}, Line{255, 235},
                          Line{256, 16}, Line{400, 144}}) {
        EXPECT_EQ(frame.row(l.y)[1], l.luma) << "line " << l.y;
        EXPECT_EQ(frame.row(l.y)[15], l.luma) << "line " << l.y;
        EXPECT_EQ(frame.row(l.y)[0], 128) << "line " << l.y;
    }
}

// 720 × 486: grid lines every 90 pixels and 81 lines, the centre cross at
// x 360-361 and y 243-244, a two-pixel border.
TEST(TestPatterns, CrosshatchGrid) {
    GuardedFrame frame = FrameOf(k32ARGBPixelFormat, 720, 486);
    ASSERT_EQ(Draw(kTestPatternCrosshatch, k32ARGBPixelFormat, frame, 720), 0);
    const auto white = [&](size_t x, size_t y) { return GetARGB(frame.row(y), x).r == 255; };
    for (size_t x : {0, 1, 90, 180, 360, 361, 450, 630, 718, 719}) EXPECT_TRUE(white(x, 100)) << "x " << x;
    for (size_t x : {2, 89, 91, 359, 362, 717}) EXPECT_FALSE(white(x, 100)) << "x " << x;
    for (size_t y : {0, 1, 81, 162, 243, 244, 405, 484, 485}) EXPECT_TRUE(white(100, y)) << "y " << y;
    for (size_t y : {2, 80, 82, 242, 245, 483}) EXPECT_FALSE(white(100, y)) << "y " << y;
}

// Frames too small for the grid or the bars' transitions: no crash and no
// byte written outside the frame's pixels.
TEST(TestPatterns, TinyFramesStayInside) {
    for (uint32_t format : {k32ARGBPixelFormat, k2vuyPixelFormat, kV210PixelFormat, k64ARGBPixelFormat,
                            kR10kPixelFormat}) {
        SCOPED_TRACE(FourCCText(format));
        const size_t line = GetPackedLineBytes(format, 4);
        GuardedFrame hatch(4, RowBytesOf(format, 4), line);
        ASSERT_EQ(Draw(kTestPatternCrosshatch, format, hatch, 4), 0);
        EXPECT_TRUE(hatch.CanaryOutside(0, 4, 0, line));
        for (TestPatternType bars : {kTestPatternColorBars100, kTestPatternRainbow}) {
            for (uint32_t width : {16u, 5u, 1u}) {
                const size_t barLine = GetPackedLineBytes(format, width);
                GuardedFrame row(1, barLine, barLine);
                ASSERT_EQ(Draw(bars, format, row, width), 0);
                EXPECT_TRUE(row.CanaryOutside(0, 1, 0, barLine)) << width;
            }
        }
    }
    // Narrower than 8 pixels there are no grid columns: between the border
    // and the centre cross of a 7 × 12 frame, off the grid rows, is black.
    GuardedFrame narrow = FrameOf(k32ARGBPixelFormat, 7, 12);
    ASSERT_EQ(Draw(kTestPatternCrosshatch, k32ARGBPixelFormat, narrow, 7), 0);
    EXPECT_EQ(GetARGB(narrow.row(3), 2), (Argb8{255, 0, 0, 0}));
    EXPECT_EQ(GetARGB(narrow.row(3), 3), (Argb8{255, 255, 255, 255}));
    EXPECT_EQ(GetARGB(narrow.row(4), 2), (Argb8{255, 255, 255, 255}));
}

// Line-invariant patterns copy line 0 down even when no pixel of the
// format can be written.
TEST(TestPatterns, UnknownFormatsOnlyCopyTheFirstLine) {
    GuardedFrame frame = FrameOf(k4444YpCbCrA8RPixelFormat, 16, 3);
    const std::vector<uint8_t> first(frame.row(0), frame.row(0) + frame.rowBytes());
    ASSERT_EQ(Draw(kTestPatternColorBars100, k4444YpCbCrA8RPixelFormat, frame, 16), 0);
    for (size_t y = 0; y < 3; ++y) EXPECT_EQ(convertertest::RowBytes(frame, y, frame.rowBytes()), first) << y;
    // Patterns drawn line by line write nothing at all.
    GuardedFrame hatch = FrameOf(k4444YpCbCrA8RPixelFormat, 16, 3);
    ASSERT_EQ(Draw(kTestPatternCrosshatch, k4444YpCbCrA8RPixelFormat, hatch, 16), 0);
    EXPECT_TRUE(hatch.CanaryIntact());
}

TEST(TestPatterns, NoiseAndTemporaryRamp) {
    GuardedFrame noise = FrameOf(k32ARGBPixelFormat, 64, 64);
    ASSERT_EQ(Draw(kTestPatternRandomNoise, k32ARGBPixelFormat, noise, 64), 0);
    double sum = 0;
    for (size_t y = 0; y < 64; ++y) {
        for (size_t x = 0; x < 64; ++x) {
            const Argb8 p = GetARGB(noise.row(y), x);
            ASSERT_EQ(p.a, 255);
            sum += p.g;
        }
    }
    EXPECT_GT(sum / 4096, 96.0);
    EXPECT_LT(sum / 4096, 160.0);

    GuardedFrame temp = FrameOf(k32ARGBPixelFormat, 300, 3);
    ASSERT_EQ(Draw(kTestPatternTemp, k32ARGBPixelFormat, temp, 300), 0);
    for (size_t x : {0, 1, 255, 256, 299}) {
        EXPECT_EQ(GetARGB(temp.row(2), x), (Argb8{255, 128, static_cast<uint8_t>(x & 255), 128})) << x;
    }
}

TEST(TestPatterns, Names) {
    EXPECT_EQ(std::string(testPatternMenuName(0)), "H Ramp 0-255 Linear");
    EXPECT_EQ(std::string(testPatternFileName(16)), "HRamp16_235G-04");
    EXPECT_EQ(std::string(testPatternMenuName(21)), " 75% Color Bars");
    EXPECT_EQ(std::string(testPatternFileName(25)), "Temp1");
    EXPECT_EQ(std::string(testPatternMenuName(26)), "UnknownPattern");
    EXPECT_EQ(std::string(testPatternFileName(-1)), "UnknownPattern");
}

// Each format's stored bytes; components rounded as (int)(v + 0.5).
TEST(TestPatterns, WritePixelStoredBytes) {
    const aColor even = {10.4, 20.5, 30.6}, odd = {40, 99, 77};
    struct Case {
        uint32_t format;
        std::vector<uint8_t> bytes;  // pixel 0 (even), then pixel 1 (odd)
    };
    const Case kCases[] = {
        {k32ARGBPixelFormat, {0xFF, 31, 10, 21, 0xFF, 77, 40, 99}},
        {kRawPixelFormat, {0xFF, 31, 10, 21, 0xFF, 77, 40, 99}},
        {k32RGBAPixelFormat, {31, 10, 21, 0xFF, 77, 40, 99, 0xFF}},
        // The odd pixel takes the even pixel's Cr.
        {k2vuyPixelFormat, {21, 10, 31, 40}},
        {k2VuyCodecType, {21, 10, 31, 40}},
    };
    for (const Case& k : kCases) {
        std::vector<uint8_t> line(k.bytes.size());
        PatternCursor cursor{line.data()};
        writePixel(k.format, cursor, even, 0);
        writePixel(k.format, cursor, odd, 1);
        EXPECT_EQ(line, k.bytes) << FourCCText(k.format);
        EXPECT_EQ(cursor.at, line.data() + line.size()) << FourCCText(k.format);
    }

    // 'v210': Cb, Y0 and Cr in word 0, Y1 in word 1, little-endian.
    std::vector<uint8_t> v210(16);
    PatternCursor cursor{v210.data()};
    writePixel(kV210PixelFormat, cursor, even, 0);
    writePixel(kV210PixelFormat, cursor, odd, 1);
    EXPECT_EQ(load_le32(v210.data()), 21u | 10u << 10 | 31u << 20);
    EXPECT_EQ(load_le32(v210.data() + 4) & 0x3FF, 40u);

    // 'b64a': alpha, red, green, blue as big-endian 16-bit words.
    std::vector<uint8_t> b64a(8);
    cursor = PatternCursor{b64a.data()};
    writePixel(k64ARGBPixelFormat, cursor, {1000.4, 2000.5, 3000.6}, 0);
    EXPECT_EQ(b64a, (std::vector<uint8_t>{0xFF, 0xFF, 0x0B, 0xB9, 0x03, 0xE8, 0x07, 0xD1}));

    // 10-bit RGB: red, green, blue in one word, most significant byte first.
    for (uint32_t format : {kR10kPixelFormat, kR10gPixelFormat}) {
        std::vector<uint8_t> rgb10(4);
        cursor = PatternCursor{rgb10.data()};
        writePixel(format, cursor, {100, 200, 300}, 0);
        EXPECT_EQ(load_be32(rgb10.data()), 300u << 22 | 100u << 12 | 200u << 2) << FourCCText(format);
        EXPECT_EQ(cursor.at, rgb10.data() + 4);
    }

    // A format it does not know: nothing written, the cursor stays.
    std::vector<uint8_t> untouched(4, 0x5A);
    cursor = PatternCursor{untouched.data()};
    writePixel(k4444YpCbCrA8RPixelFormat, cursor, even, 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 0x5A));
    EXPECT_EQ(cursor.at, untouched.data());
}

// Two lines drawn at once keep their own chroma.
TEST(TestPatterns, EachLineKeepsItsOwnChroma) {
    std::vector<uint8_t> a(4), b(4);
    PatternCursor first{a.data()}, second{b.data()};
    writePixel(k2vuyPixelFormat, first, {16, 128, 50}, 0);
    writePixel(k2vuyPixelFormat, second, {16, 128, 200}, 0);
    writePixel(k2vuyPixelFormat, first, {16, 128, 90}, 1);
    writePixel(k2vuyPixelFormat, second, {16, 128, 90}, 1);
    EXPECT_EQ(a[2], 50);
    EXPECT_EQ(b[2], 200);
}

// The converter draws in its destination type with its matrix type.
TEST(TestPatterns, RenderedInTheConvertersDestination) {
    CFormatConverter converter;
    converter.SetDestinationType(kV210PixelFormat);
    converter.SetMatrixType(kNclcMatrixRec709);
    GuardedFrame rendered = FrameOf(kV210PixelFormat, 720, 2), drawn = FrameOf(kV210PixelFormat, 720, 2);
    ASSERT_EQ(converter.RenderTestPattern(kTestPatternColorBars75, rendered.data(), 720, 2,
                                          static_cast<int32_t>(rendered.rowBytes())),
              0);
    ASSERT_EQ(Draw(kTestPatternColorBars75, kV210PixelFormat, drawn, 720, kNclcMatrixRec709), 0);
    EXPECT_EQ(rendered.Bytes(), drawn.Bytes());
    // Rec. 709 yellow at 75 %: Y' 64 + (877 − 64) × 0.75.
    EXPECT_EQ(testsupport::GetV210Luma(rendered.row(1), 100), 674);
}
