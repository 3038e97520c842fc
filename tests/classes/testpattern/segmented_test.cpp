/*
 * Tests the stored segmented patterns (colour bars, ramp, multiburst and the others) across the
 * frame buffer formats, rasters, masks and transfer modes. Each test reuses or builds a
 * PatternCard, selects raster and format, downloads a pattern by index or name, and checks sampled
 * pixels. Most tests also check that nothing is written past the frame. Others cover line halving
 * in QRez, the header lines and black right edge of the 2K raster, clipping to the frame buffer
 * when drawing straight into the card, and refusing the DV layouts in SD.
 */
#include "testpatterncard.h"

#include "classes/mavklineutilities.h"
#include "classes/mavkboardfeatures.h"
#include "classes/mavkutilities.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testpattern;

namespace {

// Frame rasters of the stored patterns per standard, with the pitch each format gives them.
struct RasterCase {
    // One raster per standard, with its line and pixel counts and whether it uses the SD bar
    // levels.
    MAVKStandard standard;
    MAVKFrameGeometry geometry;
    uint32_t lines;
    uint32_t pixels;
    bool sd;
};

constexpr RasterCase kRasters[] = {
    {MAVK_STANDARD_1080, MAVK_FG_1920x1080, 1080, 1920, false},
    {MAVK_STANDARD_720, MAVK_FG_1280x720, 720, 1280, false},
    {MAVK_STANDARD_525, MAVK_FG_720x486, 486, 720, true},
    {MAVK_STANDARD_625, MAVK_FG_720x576, 576, 720, true},
};

// The 10-bit Y, Cb, Cr levels of the 100% white and blue bars. SD blue differs from HD blue, while
// white is the same.
struct BarLevels {
    Pixel white, blue;  // Y, Cb, Cr
};
constexpr BarLevels kHDBars{{940, 512, 512}, {127, 960, 471}};
constexpr BarLevels kSDBars{{940, 512, 512}, {164, 960, 439}};

// 8-bit YCbCr levels are the 10-bit ones shifted down by two bits, so 940 becomes 235 and 512
// becomes 128.
Pixel To8Bit(Pixel p) { return {p.a >> 2, p.b >> 2, p.c >> 2}; }

}  // namespace

// The 100% bars in every format on every raster: the white and blue bars
// where they belong, every line drawn, and nothing past the frame.
TEST(TestPatternSegmented, ColourBarsInEveryFormatAndRaster) {
    PatternCard card;
    for (const RasterCase& r : kRasters) {
        card.Raster(r.standard, r.geometry);
        // Every format value from 0 up to MAVK_FBF_10BIT_DPX_LITTLEENDIAN is drawn on every
        // raster.
        for (uint32_t f = 0; f <= MAVK_FBF_10BIT_DPX_LITTLEENDIAN; ++f) {
            const auto format = static_cast<MAVKFrameBufferFormat>(f);
            const FormatDescriptor fd = GetFormatDescriptor(r.standard, format, false, false);
            SCOPED_TRACE(testing::Message() << "standard " << r.standard << " format " << f);
            card.Reset();
            // The channel is set to 10-bit YCbCr first, so a refused format can be seen to leave
            // the channel format unchanged.
            card.tp.SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_10BIT_YCBCR);
            card.tp.SetTestPatternFrameBufferFormat(format);
            card.tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
            // A descriptor with zero pixels marks a format the raster has no layout for. The
            // download must fail with this one error, write nothing and keep the channel's format.
            if (fd.numPixels == 0) {  // the DV layouts in SD
                EXPECT_EQ(card.tp.errors, std::vector<std::string>{
                                              "DVCPro, HDV, and QRez framebuffer formats not supported in 525 and 625."});
                EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 0, 8 << 20), size_t{8} << 20);
                EXPECT_EQ(card.ChannelFormat(), MAVK_FBF_10BIT_YCBCR);
                continue;
            }
            ASSERT_TRUE(card.tp.errors.empty()) << card.tp.errors[0];
            EXPECT_EQ(card.ChannelFormat(), format);
            EXPECT_EQ(card.OutputFrame(), PatternCard::kDrawFrame);

            const size_t lineBytes = size_t{fd.linePitch} * 4;
            const size_t frameBytes = lineBytes * fd.numLines;
            // The 64 KiB after the frame must still hold the canary.
            EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), frameBytes, frameBytes + 65536),
                      frameBytes + 65536);
            const BarLevels& bars = r.sd ? kSDBars : kHDBars;
            // Eight bars across the width: the white bar is sampled at its middle (bar / 2) and
            // the blue bar at the middle of the seventh. For 1920 pixels that is pixels 120 and
            // 1560.
            const uint32_t bar = fd.numPixels / 8;
            for (uint32_t line : {0u, fd.numLines / 2, fd.numLines - 1}) {
                const uint8_t* l = card.Drawn() + line * lineBytes;
                const Pixel white = ReadPixel(l, format, bar / 2);
                const Pixel blue = ReadPixel(l, format, 6 * bar + bar / 2);
                // RGB levels come from a colour conversion, so they are checked within bounds
                // rather than exactly: white within 4 codes of full scale with equal components,
                // blue low in the first two components and high in the third.
                if (IsRGBFormat(format)) {
                    const int top = Is10BitFormat(format) ? 1023 : 255;
                    EXPECT_GE(white.a, top - 4) << "line " << line;
                    EXPECT_EQ(white.a, white.b);
                    EXPECT_EQ(white.a, white.c);
                    EXPECT_LT(blue.a, top / 4) << "line " << line << " blue " << blue;
                    EXPECT_LT(blue.b, top / 4) << "line " << line << " blue " << blue;
                    EXPECT_GT(blue.c, top * 3 / 4) << "line " << line << " blue " << blue;
                } else if (Is10BitFormat(format)) {
                    EXPECT_EQ(white, bars.white) << "line " << line;
                    EXPECT_EQ(blue, bars.blue) << "line " << line;
                } else {
                    EXPECT_EQ(white, To8Bit(bars.white)) << "line " << line;
                    EXPECT_EQ(blue, To8Bit(bars.blue)) << "line " << line;
                }
            }
        }
    }
}

TEST(TestPatternSegmented, TenBitBarsAreIdenticalLittleEndianLines) {
    for (const bool dma : {false, true}) {
        PatternCard card;
        card.tp.SetDMA(dma);
        card.tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
        const uint8_t* frame = card.Drawn();
        // Pixels 120 and 121 of the white bar: Cb 512, Y 940, Cr 512 in word 80.
        const uint8_t white[] = {0x00, 0xB2, 0x0E, 0x20};
        EXPECT_EQ(std::memcmp(frame + 80 * 4, white, 4), 0) << "dma " << dma;
        for (uint32_t line = 1; line < 1080; ++line)
            ASSERT_EQ(std::memcmp(frame, frame + line * 5120, 5120), 0) << "dma " << dma << " line " << line;
        EXPECT_EQ(PatternCard::FirstWritten(frame, 1080 * 5120, 8 << 20), size_t{8} << 20) << "dma " << dma;
    }
}

TEST(TestPatternSegmented, MaskKeepsOnlyTheChosenComponents) {
    struct Case {
        uint16_t mask;
        Pixel blue;
    };
    // Masked-off components fall back to black (Y 64, Cb and Cr 512). For example, mask 6 keeps Cb
    // and Cr of the blue bar and sets its luma to 64.
    const Case cases[] = {{1, {127, 512, 512}}, {2, {64, 960, 512}}, {6, {64, 960, 471}}, {0, {64, 512, 512}}};
    PatternCard card;
    for (const auto& c : cases) {
        card.Reset();
        card.tp.SetSignalMask(c.mask);
        // Selecting the pattern by its name must draw the same as selecting it by index.
        card.tp.DownloadTestPattern("100% ColorBars");
        EXPECT_EQ(ReadPixel(card.Drawn(), MAVK_FBF_10BIT_YCBCR, 6 * 240 + 120), c.blue) << c.mask;
        EXPECT_EQ(ReadPixel(card.Drawn() + 700 * 5120, MAVK_FBF_10BIT_YCBCR, 6 * 240 + 120), c.blue) << c.mask;
    }
}

// Pattern lines at known places: every pattern's segments land on their lines.
TEST(TestPatternSegmented, SegmentsLandOnTheirLines) {
    struct Case {
        uint16_t pattern;
        uint32_t line;
        uint32_t x;
        Pixel want;
    };
    const Case cases[] = {
        {MAVK_TESTPATTERN_CHECKFIELD, 0, 0, {400, 768, 768}},
        {MAVK_TESTPATTERN_CHECKFIELD, 0, 1, {408, 768, 768}},
        {MAVK_TESTPATTERN_CHECKFIELD, 1, 0, {408, 768, 768}},
        {MAVK_TESTPATTERN_CHECKFIELD, 2, 0, {400, 768, 768}},
        {MAVK_TESTPATTERN_CHECKFIELD, 542, 1919, {408, 768, 768}},
        {MAVK_TESTPATTERN_CHECKFIELD, 543, 0, {272, 512, 512}},
        {MAVK_TESTPATTERN_CHECKFIELD, 1079, 1000, {272, 512, 512}},
        {MAVK_TESTPATTERN_FLATFIELD, 500, 960, {502, 512, 512}},
        {MAVK_TESTPATTERN_RAMP, 10, 1919, {940, 960, 960}},
        {MAVK_TESTPATTERN_RAMP, 10, 20, {64, 64, 64}},
        {MAVK_TESTPATTERN_MULTIBURST, 3, 80, {940, 512, 512}},
        {MAVK_TESTPATTERN_MULTIBURST, 3, 240, {64, 512, 512}},
        {MAVK_TESTPATTERN_LINESWEEP, 100, 274, {940, 512, 512}},  // first marker pulse
        {MAVK_TESTPATTERN_LINESWEEP, 100, 40, {502, 512, 512}},
        {MAVK_TESTPATTERN_LINESWEEP, 902, 274, {940, 512, 512}},
        {MAVK_TESTPATTERN_MULTIPATTERN, 215, 120, {940, 512, 512}},
        {MAVK_TESTPATTERN_MULTIPATTERN, 216, 6 * 240 + 120, {111, 848, 481}},  // 75% blue
        {MAVK_TESTPATTERN_MULTIPATTERN, 432, 20, {64, 64, 64}},                // ramp
        {MAVK_TESTPATTERN_MULTIPATTERN, 1079, 960, {502, 512, 512}},           // flat field
    };
    PatternCard card;
    for (const auto& c : cases) {
        card.Reset();
        card.tp.DownloadTestPattern(c.pattern);
        EXPECT_EQ(ReadPixel(card.Drawn() + c.line * 5120, MAVK_FBF_10BIT_YCBCR, c.x), c.want)
            << "pattern " << c.pattern << " line " << c.line << " pixel " << c.x;
    }
    // The sweep lines carry full-swing luma, the markers do not.
    card.Reset();
    // The sweep line is sampled from pixel 100 to 1799, and its luma must swing close to both 64
    // and 940.
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_LINESWEEP);
    int low = 1023, high = 0;
    for (uint32_t x = 100; x < 1800; ++x) {
        const int y = ReadPixel(card.Drawn() + 500 * 5120, MAVK_FBF_10BIT_YCBCR, x).a;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    EXPECT_LE(low, 80);
    EXPECT_GE(high, 924);
}

TEST(TestPatternSegmented, SDFlatFieldDiffersBetween525And625) {
    // The flat-field luma depends on the SD standard: 511 for 525 and 502 for 625. SD lines are
    // 480 words, so 1920 bytes.
    for (const auto& [standard, geometry, y] :
         {std::tuple{MAVK_STANDARD_525, MAVK_FG_720x486, 511}, std::tuple{MAVK_STANDARD_625, MAVK_FG_720x576, 502}}) {
        PatternCard card;
        card.Raster(standard, geometry);
        card.tp.DownloadTestPattern(MAVK_TESTPATTERN_FLATFIELD);
        EXPECT_EQ(ReadPixel(card.Drawn() + 100 * 1920, MAVK_FBF_10BIT_YCBCR, 360), (Pixel{y, 512, 512}));
    }
}

TEST(TestPatternSegmented, QuarterResolutionDrawsEveryOtherLine) {
    PatternCard card;
    card.Raster(MAVK_STANDARD_720, MAVK_FG_1280x720);
    card.tp.SetTestPatternFrameBufferFormat(MAVK_FBF_8BIT_QREZ);
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
    // 360 lines of 640 pixels (320 words).
    const uint8_t* frame = card.Drawn();
    // A QRez frame is 360 lines of 1280 bytes. Pixel 40 lies in the white bar and pixel 639, the
    // last, in the black bar, on every line.
    for (uint32_t line = 0; line < 360; ++line) {
        const uint8_t* l = frame + line * 1280;
        ASSERT_EQ(ReadPixel(l, MAVK_FBF_8BIT_QREZ, 40), (Pixel{235, 128, 128})) << line;
        ASSERT_EQ(ReadPixel(l, MAVK_FBF_8BIT_QREZ, 639), (Pixel{16, 128, 128})) << line;
    }
    EXPECT_EQ(PatternCard::FirstWritten(frame, 360 * 1280, 1 << 20), size_t{1} << 20);

}

// Segment lines are halved: the 1080 check field's first line stays on line 0.
TEST(TestPatternSegmented, QuarterResolutionHalvesSegmentLines) {
    PatternCard checks;
    checks.tp.SetTestPatternFrameBufferFormat(MAVK_FBF_8BIT_QREZ);
    checks.tp.DownloadTestPattern(MAVK_TESTPATTERN_CHECKFIELD);
    // QRez is 8-bit, so the 10-bit levels are compared shifted down by 2.
    EXPECT_EQ(ReadPixel(checks.Drawn(), MAVK_FBF_8BIT_QREZ, 0).a, 400 >> 2);
    EXPECT_EQ(ReadPixel(checks.Drawn() + 1920, MAVK_FBF_8BIT_QREZ, 0).a, 400 >> 2);
    EXPECT_EQ(ReadPixel(checks.Drawn() + 2 * 1920, MAVK_FBF_8BIT_QREZ, 0).a, 408 >> 2);
    EXPECT_EQ(ReadPixel(checks.Drawn() + 539 * 1920, MAVK_FBF_8BIT_QREZ, 0).a, 272 >> 2);
}

// The 2K raster: 32 header lines of the PLL line, then the 1080 pattern with
// its last 128 pixels black, 1588 lines in all.
TEST(TestPatternSegmented, TwoKRasterHasHeaderAndBlackRightEdge) {
    for (const bool dma : {false, true}) {
        PatternCard card(Config2K());
        card.tp.SetDMA(dma);
        card.tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
        ASSERT_TRUE(card.tp.errors.empty());
        const uint8_t* frame = card.Drawn();
        constexpr size_t kLineBytes = 1376 * 4;
        for (uint32_t line : {0u, 31u}) {
            EXPECT_EQ(ReadPixel(frame + line * kLineBytes, MAVK_FBF_10BIT_YCBCR, 100), (Pixel{272, 512, 512}))
                << "dma " << dma << " line " << line;
        }
        for (uint32_t line : {32u, 800u, 1587u}) {
            const uint8_t* l = frame + line * kLineBytes;
            EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 120), (Pixel{940, 512, 512})) << "dma " << dma << " line " << line;
            // Pixels 1920 to 2047 lie beyond the stored 1920-pixel pattern and must be black on
            // every line checked.
            for (uint32_t x = 1920; x < 2048; ++x)
                ASSERT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, x), (Pixel{64, 512, 512})) << "dma " << dma << " " << x;
        }
        EXPECT_EQ(PatternCard::FirstWritten(frame, 1588 * kLineBytes, 16 << 20), size_t{16} << 20) << "dma " << dma;
    }
}

// A 2048-wide 1080 raster uses 1376-word lines. The stored 1920-pixel line is kept, and pixels
// beyond it, up to 2047, are black.
TEST(TestPatternSegmented, Wide1080RasterKeepsTheStoredLineAndBlackBeyond) {
    PatternCard card;
    card.Raster(MAVK_STANDARD_1080, MAVK_FG_2048x1080);
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
    const uint8_t* l = card.Drawn() + 1079 * 1376 * 4;
    EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 120), (Pixel{940, 512, 512}));
    EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 2047), (Pixel{64, 512, 512}));
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 1080 * 1376 * 4, 8 << 20), size_t{8} << 20);
}

// Drawing straight into the card stops at the end of the frame buffer: a 2K
// raster on a board still sized for 1080 frames would otherwise run into
// the next frame (or past the end of the window from the last one).
TEST(TestPatternSegmented, MappedDrawingStaysInsideTheFrameBuffer) {
    PatternCard card;
    // The board's frame size stays what it was at start-up, so it is the 1080 size used below.
    const uint32_t frameSize = card.sim().CurrentFrameBufferSize();
    const uint32_t lastFrame = MAVKBoardGetNumberFrameBuffers(BOARD_ID_TARN2) - 1;
    // Canaries are written over the last two frames, so a write past the drawn frame would show in
    // the last one.
    card.FillCanaries(lastFrame - 1, 2);
    card.tp.SetStandard(MAVK_STANDARD_2K);
    // Drawing goes straight into the frame before the last, the one where overrunning would reach
    // the next frame.
    card.tp.SetPCIAccessFrame(MAVK_CHANNEL1, lastFrame - 1, false);
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
    EXPECT_EQ(card.OutputFrame(), lastFrame - 1);
    EXPECT_EQ(PatternCard::FirstWritten(card.FrameBytes(lastFrame), 0, frameSize), frameSize);
    // Only whole 1376-word lines that fit in the frame are drawn, and the last of them must still
    // show the white bar.
    const uint32_t linesThatFit = frameSize / (1376 * 4);
    EXPECT_EQ(ReadPixel(card.FrameBytes(lastFrame - 1) + (linesThatFit - 1) * 1376 * 4, MAVK_FBF_10BIT_YCBCR, 120),
              (Pixel{940, 512, 512}));
}

TEST(TestPatternSegmented, DVFormatsAreRefusedInSD) {
    // With DMA on, each DV layout in 625 must record one error, keep frame 1 on output, and leave
    // the channel in a format other than the one refused.
    for (const auto format : {MAVK_FBF_8BIT_DVCPRO, MAVK_FBF_8BIT_QREZ, MAVK_FBF_8BIT_HDV}) {
        PatternCard card;
        card.Raster(MAVK_STANDARD_625, MAVK_FG_720x576);
        card.tp.SetTestPatternFrameBufferFormat(format);
        card.tp.SetDMA(true);
        card.tp.DownloadTestPattern(MAVK_TESTPATTERN_RAMP);
        EXPECT_EQ(card.tp.errors.size(), 1u);
        EXPECT_EQ(card.OutputFrame(), 1u) << "no page flip";
        EXPECT_NE(card.ChannelFormat(), format);
    }
}
