/*
 * Tests the pattern generator's computed patterns (black, border and slant ramp) by drawing them
 * on a simulated card and reading back pixels. Each test sets the pattern's format, raster, signal
 * mask or transfer mode, then downloads a pattern and checks sampled pixels with ReadPixel.
 * FirstWritten checks that the bytes just past the frame were left alone. Tests that loop over
 * cases call Reset before each case, so every case starts from the same card state.
 */
#include "testpatterncard.h"

#include "classes/mavkutilities.h"

#include <gtest/gtest.h>

using namespace testpattern;

namespace {
// One 1080 line of 10-bit YCbCr is 1280 words, so 5120 bytes, for 1920 pixels.
constexpr size_t k1080Line = 1280 * 4;
}

// YCbCr formats must be filled with video black (64/512/512 in 10 bits, 16/128/128 in 8 bits), and
// RGB formats with zeros.
TEST(TestPatternBlack, YCbCrFormatsGetBlackAndRGBFormatsZeroBytes) {
    struct Case {
        MAVKFrameBufferFormat format;
        Pixel black;
    };
    const Case cases[] = {
        {MAVK_FBF_10BIT_YCBCR, {64, 512, 512}},   {MAVK_FBF_8BIT_YCBCR, {16, 128, 128}},
        {MAVK_FBF_8BIT_YCBCR_YUY2, {16, 128, 128}}, {MAVK_FBF_10BIT_YCBCR_DPX, {64, 512, 512}},
        {MAVK_FBF_8BIT_DVCPRO, {16, 128, 128}},   {MAVK_FBF_8BIT_QREZ, {16, 128, 128}},
        {MAVK_FBF_8BIT_HDV, {16, 128, 128}},      {MAVK_FBF_10BIT_YCBCRA, {64, 512, 512}},
        {MAVK_FBF_ARGB, {0, 0, 0}},               {MAVK_FBF_24BIT_BGR, {0, 0, 0}},
        {MAVK_FBF_10BIT_DPX, {0, 0, 0}},
    };
    // One card is reused across the cases, so the Reset at the top of each pass keeps one format's
    // frame from leaking into the next case's checks.
    PatternCard card;
    for (const auto& c : cases) {
        card.Reset();
        card.tp.SetTestPatternFrameBufferFormat(c.format);
        card.tp.DownloadTestPattern("Black");
        const FormatDescriptor fd = GetFormatDescriptor(MAVK_STANDARD_1080, c.format, false, false);
        // linePitch counts 32-bit words, so it is multiplied by 4 to get bytes per line.
        const size_t lineBytes = fd.linePitch * 4;
        // Only the four corner pixels are read: the first and last pixel of the first and last
        // line.
        for (uint32_t line : {0u, fd.numLines - 1})
            for (uint32_t x : {0u, fd.numPixels - 1})
                EXPECT_EQ(ReadPixel(card.Drawn() + line * lineBytes, c.format, x), c.black)
                    << c.format << " line " << line << " pixel " << x;
        const size_t frameBytes = lineBytes * fd.numLines;
        // Expecting the range end back means none of the 4096 bytes after the frame were written.
        EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), frameBytes, frameBytes + 4096), frameBytes + 4096);
    }
}

// Every byte of a 1920x1080 RGBA frame must be zero, and the byte just past it must still hold the
// canary.
TEST(TestPatternBlack, RGBFramesAreAllZeroBytes) {
    PatternCard card;
    card.tp.SetTestPatternFrameBufferFormat(MAVK_FBF_RGBA);
    card.tp.DownloadBlackTestPattern();
    const uint8_t* frame = card.Drawn();
    // 1080 lines of 1920 pixels at 4 bytes each.
    constexpr size_t kBytes = 1080 * 1920 * 4;
    for (size_t i = 0; i < kBytes; ++i) ASSERT_EQ(frame[i], 0) << i;
    EXPECT_EQ(frame[kBytes], kCanary);
}

// The taller rasters draw all their lines and send exactly those.
TEST(TestPatternBlack, TallGeometriesDrawTheirOwnLineCount) {
    struct Case {
        MAVKStandard standard;
        MAVKFrameGeometry geometry;
        uint32_t lines;
        uint32_t pitch;
    };
    // For these rasters the pitch is in words: 480 words for 720 pixels, 1280 for 1920 and 864 for
    // 1280.
    const Case cases[] = {
        {MAVK_STANDARD_525, MAVK_FG_720x508, 508, 480},
        {MAVK_STANDARD_625, MAVK_FG_720x598, 598, 480},
        {MAVK_STANDARD_1080, MAVK_FG_1920x1112, 1112, 1280},
        {MAVK_STANDARD_720, MAVK_FG_1280x740, 740, 864},
    };
    PatternCard card;
    for (const auto& c : cases) {
        // Each raster is drawn twice, once drawn directly and once sent by DMA, and both must give
        // the same result.
        for (const bool dma : {false, true}) {
            card.Reset();
            card.Raster(c.standard, c.geometry);
            card.tp.SetDMA(dma);
            card.tp.DownloadBlackTestPattern();
            // For 1080 lines at 1280 words this is 5,529,600 bytes; the last line starts one
            // pitch, 5120 bytes, before that.
            const size_t bytes = size_t{c.lines} * c.pitch * 4;
            EXPECT_EQ(ReadPixel(card.Drawn() + bytes - c.pitch * 4, MAVK_FBF_10BIT_YCBCR, 0), (Pixel{64, 512, 512}))
                << c.geometry << " dma " << dma;
            EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), bytes, bytes + 65536), bytes + 65536)
                << c.geometry << " dma " << dma;
        }
    }
}

// With DMA on and page flipping off, the pattern goes into the output frame, frame 1. The draw
// frame's first 4096 bytes must stay untouched.
TEST(TestPatternBlack, WithoutPageFlipTheOutputFrameIsDrawn) {
    PatternCard card;
    card.tp.SetDMA(true);
    card.tp.SetFlipFlopPage(false);
    card.tp.DownloadBlackTestPattern();
    EXPECT_EQ(card.OutputFrame(), 1u);
    EXPECT_EQ(ReadPixel(card.FrameBytes(1), MAVK_FBF_10BIT_YCBCR, 0), (Pixel{64, 512, 512}));
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 0, 4096), 4096u);
}

// Format 16 is not one the generator draws. It must record exactly this error, keep frame 1 on
// output and write nothing in the first 8 MiB.
TEST(TestPatternBlack, UnknownFormatIsRefused) {
    PatternCard card;
    card.tp.SetTestPatternFrameBufferFormat(static_cast<MAVKFrameBufferFormat>(16));
    card.tp.DownloadBlackTestPattern();
    EXPECT_EQ(card.tp.errors, std::vector<std::string>{"Unsupported framebuffer standard requested."});
    EXPECT_EQ(card.OutputFrame(), 1u);
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 0, 8 << 20), size_t{8} << 20);
}

// The default border draws a one-pixel frame at Y 940, Cb 448, Cr 960. Pixel 1 of the inner lines
// keeps the border's chroma with black luma, because pixels 0 and 1 share one Cb/Cr pair.
TEST(TestPatternBorder, OnePixelFrameInTheMaskedColour) {
    PatternCard card;
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_BORDER);
    const uint8_t* f = card.Drawn();
    const Pixel border{940, 448, 960};
    const Pixel black{64, 512, 512};
    // The top and bottom lines are border colour across their whole width.
    for (uint32_t line : {0u, 1079u}) {
        for (uint32_t x : {0u, 1u, 960u, 1918u, 1919u})
            EXPECT_EQ(ReadPixel(f + line * k1080Line, MAVK_FBF_10BIT_YCBCR, x), border) << line << " " << x;
    }
    for (uint32_t line : {1u, 540u, 1078u}) {
        const uint8_t* l = f + line * k1080Line;
        EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 0), border) << line;
        EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 1), (Pixel{64, 448, 960})) << line;
        EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 2), black) << line;
        EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 1917), black) << line;
        // Pixels 1918 and 1919 share a chroma pair, so 1918 shows the full border colour even
        // though only 1919 is the frame edge.
        EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 1918), border) << line;
        EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 1919), border) << line;
    }
}

// With mask 1 only luma is kept, so the border becomes Y 940 with neutral chroma. Pixel 1918 then
// falls back to full black, since its border colour came only from the shared chroma.
TEST(TestPatternBorder, LumaOnlyMaskDarkensThePixelBeforeTheLast) {
    PatternCard card;
    card.tp.SetSignalMask(1);
    card.tp.DownloadBorderTestPattern();
    const uint8_t* l = card.Drawn() + 5 * k1080Line;
    EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 0), (Pixel{940, 512, 512}));
    EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 1918), (Pixel{64, 512, 512}));
    EXPECT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, 1919), (Pixel{940, 512, 512}));
}

TEST(TestPatternBorder, QuarterSizeHalvesTheFrame) {
    PatternCard card;
    // Setting bit 11 of register 5 makes the border come out on a 540-line raster of 640-word
    // lines, so the last line is 539 and the right edge is pixel 959.
    card.sim().PokeReg(5, card.sim().Reg(5) | (1u << 11));
    card.tp.DownloadBorderTestPattern();
    constexpr size_t kLine = 640 * 4;
    const Pixel border{940, 448, 960};
    EXPECT_EQ(ReadPixel(card.Drawn() + 539 * kLine, MAVK_FBF_10BIT_YCBCR, 500), border);
    EXPECT_EQ(ReadPixel(card.Drawn() + 300 * kLine, MAVK_FBF_10BIT_YCBCR, 959), border);
    EXPECT_EQ(ReadPixel(card.Drawn() + 300 * kLine, MAVK_FBF_10BIT_YCBCR, 957), (Pixel{64, 512, 512}));
    // Nothing may be written past the 540 half-size lines.
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 540 * kLine, 8 << 20), size_t{8} << 20);
}

TEST(TestPatternBorder, TwoKRasterRulesLine32) {
    PatternCard card(Config2K());
    card.tp.DownloadBorderTestPattern();
    constexpr size_t kLine = 1376 * 4;
    EXPECT_EQ(ReadPixel(card.Drawn() + 32 * kLine, MAVK_FBF_10BIT_YCBCR, 1000).a, 940);
    EXPECT_EQ(ReadPixel(card.Drawn() + 33 * kLine, MAVK_FBF_10BIT_YCBCR, 1000).a, 64);
    EXPECT_EQ(ReadPixel(card.Drawn() + 1555 * kLine, MAVK_FBF_10BIT_YCBCR, 1000).a, 940);
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 1556 * kLine, 16 << 20), size_t{16} << 20);
}

TEST(TestPatternSlantRamp, StepsOneCodePerPixelAndShiftsOnePerLine) {
    struct Case {
        uint16_t mask;
        bool y, cb, cr;
    };
    PatternCard card;
    // The three masks keep all components, only Cb, and Y with Cr. Components that are masked off
    // must read 64 for luma and 512 for chroma.
    for (const Case c : {Case{7, true, true, true}, Case{2, false, true, false}, Case{5, true, false, true}}) {
        card.Reset();
        card.tp.SetSignalMask(c.mask);
        card.tp.DownloadSlantRampTestPattern();
        for (uint32_t line : {0u, 1u, 875u, 876u, 1079u}) {
            const uint8_t* l = card.Drawn() + line * k1080Line;
            for (uint32_t x : {0u, 1u, 2u, 500u, 876u, 877u, 1918u}) {
                const uint32_t v0 = line % 876;
                const int luma = c.y ? int(64 + (v0 + x) % 877) : 64;
                // The chroma of both pixels in a pair comes from the even pixel. Cr takes the code
                // one step above Cb.
                const uint32_t pair = x & ~1u;
                const int cb = c.cb ? int(64 + (v0 + pair) % 877) : 512;
                const int cr = c.cr ? int(64 + (v0 + pair + 1) % 877) : 512;
                ASSERT_EQ(ReadPixel(l, MAVK_FBF_10BIT_YCBCR, x), (Pixel{luma, cb, cr}))
                    << "mask " << c.mask << " line " << line << " pixel " << x;
            }
        }
    }
}

TEST(TestPatternSlantRamp, AlphaFormatCarriesTheRampInAlpha) {
    PatternCard card;
    card.tp.SetTestPatternFrameBufferFormat(MAVK_FBF_10BIT_YCBCRA);
    card.tp.DownloadSlantRampTestPattern();
    // The lines of this format are 1920 words, one per pixel.
    const uint8_t* l = card.Drawn() + 10 * 1920 * 4;
    for (uint32_t x : {0u, 1u, 300u}) {
        const uint32_t word = load_le32(l + 4 * x);
        const uint32_t ramp = 64 + (10 + x) % 877;
        EXPECT_EQ(word >> 20, ramp) << x;
        EXPECT_EQ(word & 0x3FF, 1004 - ramp) << x;
        EXPECT_EQ((word >> 10) & 0x3FF, ramp) << x;  // its own chroma sample
    }
}
