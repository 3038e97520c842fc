/*
 * Tests DownloadRGBPicture, which puts a caller's RGBA picture into the frame. Picture builds a
 * source image whose bytes encode each pixel's coordinates, and makes it read-only. The tests then
 * check where it lands in the frame, its byte order, what happens to the margins and pictures too
 * large for the frame, and the empty picture.
 */
#include "testpatterncard.h"

#include "support/guardedframe.h"

#include <gtest/gtest.h>

using namespace testpattern;

namespace {

// An RGBA line of 1920 pixels, 4 bytes each.
constexpr size_t kRGBALine = 1920 * 4;

// A picture whose pixel (x, y) has red x, green y, blue 7 and alpha 0xA0, in
// the smallest guarded buffer that holds it, read-only.
testsupport::GuardedFrame Picture(uint32_t width, uint32_t height, uint32_t rowBytes) {
    // The buffer is guarded and only width * 4 bytes of each row are used, so any read past a
    // row's pixels or past the last row would be caught. Rows may be padded when rowBytes is
    // larger.
    testsupport::GuardedFrame picture(height, rowBytes, size_t{width} * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = picture.row(y) + 4 * x;
            // Byte order in memory is A, R, G, B; red and green are truncated to 8 bits, so
            // coordinates wrap at 256.
            p[0] = 0xA0;
            p[1] = static_cast<uint8_t>(x);
            p[2] = static_cast<uint8_t>(y);
            p[3] = 7;
        }
    }
    // Read-only, so the generator may only read the picture, never write to it.
    picture.buffer().SetReadOnly(true);
    return picture;
}

}  // namespace

TEST(TestPatternPicture, CentredAndByteReversed) {
    for (const bool dma : {false, true}) {
        PatternCard card;
        card.tp.SetDMA(dma);
        // The 416-byte rows carry 16 padding bytes past the 400 bytes of pixels, which checks that
        // the row stride is honoured.
        testsupport::GuardedFrame picture = Picture(100, 50, 416);
        card.tp.DownloadRGBPicture(picture.data(), 100, 50, 416);
        EXPECT_EQ(card.tp.GetTestPatternFrameBufferFormat(), MAVK_FBF_RGBA);
        EXPECT_EQ(card.ChannelFormat(), MAVK_FBF_RGBA);
        const uint8_t* frame = card.Drawn();
        // Picture pixel (0, 0) at line 515, pixel 910: A R G B lands as B G R A.
        const uint8_t* first = frame + 515 * kRGBALine + 910 * 4;
        EXPECT_EQ(first[0], 7) << "dma " << dma;
        EXPECT_EQ(first[1], 0);
        EXPECT_EQ(first[2], 0);
        EXPECT_EQ(first[3], 0xA0);
        const uint8_t* last = frame + (515 + 49) * kRGBALine + (910 + 99) * 4;
        EXPECT_EQ(ReadPixel(last - 0, MAVK_FBF_RGBA, 0), (Pixel{99, 49, 7})) << "dma " << dma;
        // Margins are zero on every side, and the frame ends where it should.
        for (const size_t offset : {size_t{0}, 515 * kRGBALine + 909 * 4, 515 * kRGBALine + 1010 * 4,
                                    565 * kRGBALine, 1080 * kRGBALine - 4})
            EXPECT_EQ(load_le32(frame + offset), 0u) << "dma " << dma << " offset " << offset;
        EXPECT_EQ(PatternCard::FirstWritten(frame, 1080 * kRGBALine, 8 << 20), size_t{8} << 20);
    }
}

// An 800x500 picture on a 720x486 raster is not centred. It starts at the frame origin and is cut
// to the frame, so the last pixel shows red 719 & 0xFF and green 485 & 0xFF.
TEST(TestPatternPicture, LargerPicturesAreClampedToTheFrame) {
    PatternCard card;
    card.Raster(MAVK_STANDARD_525, MAVK_FG_720x486);
    testsupport::GuardedFrame picture = Picture(800, 500, 800 * 4);
    card.tp.DownloadRGBPicture(picture.data(), 800, 500, 800 * 4);
    constexpr size_t kLine = 720 * 4;
    EXPECT_EQ(ReadPixel(card.Drawn(), MAVK_FBF_RGBA, 0), (Pixel{0, 0, 7}));
    EXPECT_EQ(ReadPixel(card.Drawn() + 485 * kLine, MAVK_FBF_RGBA, 719), (Pixel{719 & 0xFF, 485 & 0xFF, 7}));
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 486 * kLine, 1 << 20), size_t{1} << 20);
}

// A null, zero-size picture still writes a full frame of zeros from byte 0 and shows the draw
// frame.
TEST(TestPatternPicture, EmptyPictureGivesABlackFrame) {
    PatternCard card;
    card.tp.DownloadRGBPicture(nullptr, 0, 0, 0);
    EXPECT_EQ(PatternCard::FirstWritten(card.Drawn(), 0, 1080 * kRGBALine), 0u);
    EXPECT_EQ(load_le32(card.Drawn() + 540 * kRGBALine + 960 * 4), 0u);
    EXPECT_EQ(card.OutputFrame(), PatternCard::kDrawFrame);
}
