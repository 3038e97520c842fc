/*
 * Tests the generator object itself: its defaults, setter bounds, pattern list, the pitch chosen
 * for the 2048-pixel layout, and what DownloadTestPattern sets up on the channel once the pattern
 * has been sent. The tests also cover an out-of-range access frame, unknown pattern indexes and
 * names, a frame buffer that cannot be mapped, and having no board at all. The last two use
 * RecordingTestPattern directly, so that its recorded errors can be counted.
 */
#include "testpatterncard.h"

#include <gtest/gtest.h>

using namespace testpattern;

TEST(TestPattern, InitialStateAndSetters) {
    CMAVKTestPattern tp;
    EXPECT_EQ(tp.GetChannel(), MAVK_CHANNEL1);
    EXPECT_EQ(tp.GetSignalMask(), 7);
    EXPECT_EQ(tp.GetTestPatternFrameBufferFormat(), MAVK_FBF_10BIT_YCBCR);
    EXPECT_FALSE(tp.GetDualLinkTestPatternOutputEnable());
    // The list holds eleven names; the segmented patterns come first, in the same order as
    // MAVKTestPatternSegments.
    const std::vector<std::string> names = {"100% ColorBars", "75% ColorBars", "Ramp", "Multiburst",
                                            "Linesweep", "Check Field", "Flat Field", "Multi Pattern",
                                            "Black", "Border", "Slant Ramp"};
    EXPECT_EQ(tp.GetTestPatternList(), names);
    for (int i = 0; i < kNumSegmentedTestPatterns; ++i)
        EXPECT_EQ(MAVKTestPatternSegments[i].name, names[i]);

    tp.SetChannel(MAVK_CHANNEL2);
    // Channel values 3 and 0 are ignored, so the channel stays 2.
    tp.SetChannel(static_cast<MAVKChannel>(3));
    tp.SetChannel(static_cast<MAVKChannel>(0));
    EXPECT_EQ(tp.GetChannel(), MAVK_CHANNEL2);
    // Only the low three bits are kept: 0xFFFA & 7 = 2.
    tp.SetSignalMask(0xFFFA);
    EXPECT_EQ(tp.GetSignalMask(), 2);
}

TEST(TestPattern, Wide2KLayoutPerFormat) {
    struct Case {
        uint32_t format, pixels, pitch;
    };
    // Formats that get no 2048 layout zero both outputs, and formats 17 and 99 leave the start
    // values 11 and 22 as they were.
    const Case cases[] = {{0, 2048, 1376}, {1, 2048, 1024}, {5, 2048, 1024}, {2, 2048, 2048}, {3, 2048, 2048},
                          {4, 2048, 2048}, {6, 2048, 2048}, {7, 2048, 2048}, {15, 2048, 2048}, {8, 0, 0},
                          {12, 0, 0},      {14, 0, 0},      {16, 0, 0},      {17, 11, 22},    {99, 11, 22}};
    CMAVKTestPattern tp;
    for (const auto& c : cases) {
        tp.SetTestPatternFrameBufferFormat(static_cast<MAVKFrameBufferFormat>(c.format));
        uint32_t pixels = 11, pitch = 22;
        tp.AdjustFor2048x1080(pixels, pitch);
        EXPECT_EQ(pixels, c.pixels) << c.format;
        EXPECT_EQ(pitch, c.pitch) << c.format;
    }
}

TEST(TestPattern, FinishSetsTheChannelUpAndShowsTheFrame) {
    PatternCard card;
    card.tp.SetChannel(MAVK_CHANNEL2);
    // The output frame is 4 and the access frame 5 before the download; afterwards they are
    // swapped, so the drawn frame 5 is on output.
    card.tp.SetOutputFrame(MAVK_CHANNEL2, 4);
    card.tp.SetPCIAccessFrame(MAVK_CHANNEL2, 5, false);
    card.tp.SetTestPatternFrameBufferFormat(MAVK_FBF_8BIT_YCBCR);
    card.tp.SetDualLinkTestPatternOutputEnable(true);
    card.tp.SetDMA(true);
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_FLATFIELD);
    uint32_t output = 0, access = 0;
    card.tp.GetOutputFrame(MAVK_CHANNEL2, &output);
    card.tp.GetPCIAccessFrame(MAVK_CHANNEL2, &access);
    EXPECT_EQ(output, 5u);
    EXPECT_EQ(access, 4u);
    MAVKFrameBufferFormat format{};
    card.tp.GetFrameBufferFormat(MAVK_CHANNEL2, &format);
    EXPECT_EQ(format, MAVK_FBF_8BIT_YCBCR);
    bool dualLink = false;
    card.tp.GetDualLinkOutputEnable(&dualLink);
    EXPECT_TRUE(dualLink);
    // An 8-bit YCbCr 1080 line is 1920 pixels * 2 bytes = 3840 bytes.
    EXPECT_EQ(ReadPixel(card.FrameBytes(5) + 100 * 3840, MAVK_FBF_8BIT_YCBCR, 900), (Pixel{502 >> 2, 128, 128}));
    // The DMA went to frame 5 through the test-pattern engine, one frame's bytes.
    bool sent = false;
    // Every call with selector 7 is checked, and at least one must have happened. Its size
    // argument, 1080 * 960 * 4, is one frame of 960-word lines.
    for (const auto& call : card.sim().Calls()) {
        if (call.selector != 7) continue;
        sent = true;
        EXPECT_EQ(call.in[0], 7u);
        EXPECT_EQ(call.in[2], 5u);
        EXPECT_EQ(call.in[4], 1080u * 960 * 4);
    }
    EXPECT_TRUE(sent);
}

TEST(TestPattern, AccessFrameBeyondTheBuffersSendsToFrameZero) {
    PatternCard card;
    card.tp.SetDMA(true);
    // Frame 1000 is past the board's buffers, so the pattern must land in frame 0.
    card.tp.SetPCIAccessFrame(MAVK_CHANNEL1, 1000, false);
    card.tp.DownloadTestPattern(MAVK_TESTPATTERN_FLATFIELD);
    EXPECT_EQ(ReadPixel(card.FrameBytes(0) + 5120, MAVK_FBF_10BIT_YCBCR, 900), (Pixel{502, 512, 512}));
}

TEST(TestPattern, UnknownIndexOrNameDrawsNothing) {
    PatternCard card;
    card.sim().ClearCalls();
    // Index 11 and the names that do not match a pattern exactly (different case, or empty) must
    // make no call to the card and write nothing.
    card.tp.DownloadTestPattern(static_cast<uint16_t>(11));
    card.tp.DownloadTestPattern(std::string("100% Colorbars"));
    card.tp.DownloadTestPattern(std::string(""));
    EXPECT_TRUE(card.sim().Calls().empty());
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 0, 8 << 20), size_t{8} << 20);

    card.tp.DownloadTestPattern(std::string("Slant Ramp"));
    EXPECT_EQ(ReadPixel(card.Drawn() + 3 * 5120, MAVK_FBF_10BIT_YCBCR, 5).a, 64 + 8);
}

namespace {

// A card whose frame-buffer window cannot be mapped.
class UnmappablePattern : public RecordingTestPattern {
public:
    using RecordingTestPattern::RecordingTestPattern;
    // Refusing the mapping means DownloadTestPattern has no frame buffer to draw into.
    bool MapFrameBuffers() override { return false; }
};

}  // namespace

TEST(TestPattern, NoFrameBufferAddressDrawsNothing) {
    cardsim::ScopedSimCards sims{MAVKSimCardConfig(BOARD_ID_TARN2)};
    UnmappablePattern tp(0, false, static_cast<uint16_t>(sims[0].Config().boardType), false);
    ASSERT_TRUE(tp.BoardOpened());
    // All 32 MiB of frame memory hold the canary, so any write by the eleven downloads shows.
    std::memset(sims[0].FrameMemory(), kCanary, 32 << 20);
    tp.SetFrameBufferFormat(MAVK_CHANNEL1, MAVK_FBF_ARGB);
    // Patterns 0 to 10 each record one error, and the channel keeps the ARGB format set before
    // them.
    for (uint16_t pattern = 0; pattern <= 10; ++pattern) tp.DownloadTestPattern(pattern);
    EXPECT_EQ(tp.errors.size(), 11u);
    EXPECT_EQ(tp.errors[0], "DownloadTestPattern(): No frame buffer to draw into.");
    EXPECT_EQ(PatternCard::FirstWritten(sims[0].FrameMemory(), 0, 32 << 20), size_t{32} << 20);
    MAVKFrameBufferFormat format{};
    tp.GetFrameBufferFormat(MAVK_CHANNEL1, &format);
    EXPECT_EQ(format, MAVK_FBF_ARGB);
}

TEST(TestPattern, WithoutABoardNothingIsDrawn) {
    cardsim::ScopedSimCards none{};
    // With no simulated card present the board never opens. The three downloads together, with
    // SetDMA in between, record exactly three errors.
    RecordingTestPattern tp(0, false, 8, false);
    ASSERT_FALSE(tp.BoardOpened());
    tp.DownloadTestPattern(MAVK_TESTPATTERN_COLORBARS_100);
    tp.DownloadBlackTestPattern();
    tp.SetDMA(true);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    tp.DownloadRGBPicture(pixel, 1, 1, 4);
    EXPECT_EQ(tp.errors.size(), 3u);
}
