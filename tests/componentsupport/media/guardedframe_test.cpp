// The test toolkit itself: guard pages fault, canaries see stray writes, and
// the pixel builders store the layouts the formats define.
#include <gtest/gtest.h>

#include <cstring>

#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using namespace testsupport;

TEST(GuardedFrameDeathTest, BytesPastEitherEndFault) {
    // The threadsafe style re-runs the test binary for each death test, so each crashing block
    // runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GuardedBuffer buffer(100);
            volatile uint8_t* p = buffer.data();
            p[100] = 1;
        },
        "");
    EXPECT_DEATH(
        {
            GuardedBuffer buffer(100, 8);
            volatile uint8_t* p = buffer.data();
            p[-4096] = 1;
        },
        "");
    EXPECT_DEATH(
        {
            GuardedFrame frame(2, 64, 64);
            frame.SetReadOnly(true);
            volatile uint8_t* p = frame.data();
            p[0] = 1;
        },
        "");
}

TEST(GuardedFrame, EndsAtTheGuardPageOrStartsMisaligned) {
    GuardedBuffer tight(1000);
    // Without a misalignment argument the buffer ends exactly at the guard page: data + 1000 is
    // page-aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tight.data() + 1000) % PageSize(), 0u);
    for (size_t misalignment : {0u, 4u, 8u, 33u}) {
        GuardedBuffer buffer(1000, misalignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.data()) % kGuardAlignment, misalignment);
        EXPECT_TRUE(buffer.SlackIntact());
        // Flipping one slack byte past the 1000 data bytes must be reported, for each
        // misalignment.
        buffer.data()[1000 + (misalignment == 0 ? 23 : 0)] ^= 1;  // inside the slack
        EXPECT_FALSE(buffer.SlackIntact()) << misalignment;
    }
    // The last row holds only its pixels.
    GuardedFrame frame(3, 100, 60);
    // The size is 2 × 100 + 60 = 260, since the last row carries no padding. Its end, row(2) + 60,
    // sits on a page boundary.
    EXPECT_EQ(frame.size(), 260u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.row(2) + 60) % PageSize(), 0u);
}

TEST(GuardedFrame, CanariesShowWritesOutsideTheRectangle) {
    GuardedFrame frame(4, 16, 16);
    EXPECT_TRUE(frame.CanaryIntact());
    // Offset 1 × 16 + 4 = 20, so writing the complement of CanaryByte(20) spoils exactly one
    // canary.
    frame.row(1)[4] = static_cast<uint8_t>(~CanaryByte(20));
    EXPECT_FALSE(frame.CanaryIntact());
    // The arguments are the first row, the row count, the first byte and the byte count. (1, 1, 4,
    // 1) covers exactly the changed byte. The other two rectangles leave it outside, so they
    // report damage.
    EXPECT_TRUE(frame.CanaryOutside(1, 1, 4, 1));
    EXPECT_FALSE(frame.CanaryOutside(1, 1, 5, 4));
    EXPECT_FALSE(frame.CanaryOutside(0, 1, 0, 16));
    frame.FillCanary();
    EXPECT_TRUE(frame.CanaryIntact());
    // Random fill covers all 4 × 16 bytes of the rectangle and nothing outside it.
    frame.FillRandom(7);
    EXPECT_TRUE(frame.CanaryOutside(0, 4, 0, 16));
}

TEST(PixelBuilders, StoredLayouts) {
    uint8_t row[64] = {};
    // Pair 1 is stored at bytes 4–7, with the four values in the order given.
    Put2vuyPair(row, 1, {1, 2, 3, 4});
    EXPECT_EQ(row[4], 1);
    EXPECT_EQ(row[7], 4);
    EXPECT_EQ(Get2vuyPair(row, 1), (Pair8{1, 2, 3, 4}));
    // Pixel 3's luma is byte 3 × 2 + 1 = 7.
    EXPECT_EQ(Get2vuyLuma(row, 3), 4);

    // The black 'v210' group: 00 02 01 20 40 00 08 04, twice.
    std::memset(row, 0, sizeof row);
    // Three pairs make up one 16-byte group of six pixels, stored as four little-endian 32-bit
    // words.
    for (size_t pair = 0; pair < 3; ++pair) PutV210Pair(row, pair, {512, 64, 512, 64});
    const uint8_t black[] = {0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04,
                             0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04};
    EXPECT_EQ(std::memcmp(row, black, 16), 0);
    EXPECT_EQ(GetV210Pair(row, 2), (Pair10{512, 64, 512, 64}));
    // Sample 13 is the second value of the second group's first word. Pixel 6 is that group's
    // first pixel, so its luma sits in bits 10–19 of the word at byte 16.
    PutV210Sample(row, 13, 940);  // Y0 of the second group
    EXPECT_EQ(GetV210Luma(row, 6), 940);
    EXPECT_EQ(load_le32(row + 16) >> 10 & 0x3FF, 940u);

    // ARGB stores alpha at byte 0 of the pixel. RGBA stores alpha last, so pixel 1's red is at
    // byte 4 and its alpha at byte 7.
    PutARGB(row, 0, {255, 1, 2, 3});
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[3], 3);
    PutRGBA(row, 1, {255, 1, 2, 3});
    EXPECT_EQ(row[4], 1);
    EXPECT_EQ(row[7], 255);
    EXPECT_EQ(GetRGBA(row, 1), (Argb8{255, 1, 2, 3}));
    PutR408(row, 2, {255, 219, 128, 128});
    // Pixel 2 starts at byte 8, and its second component, 219, is at byte 9.
    EXPECT_EQ(row[9], 219);
    EXPECT_EQ(GetR408(row, 2), (Ayuv8{255, 219, 128, 128}));

    PutR4fl(row, 0, {1.0f, 0.5f, 0.25f, -2.0f});
    // Floats are stored big-endian: 1.0f is 0x3F800000, and −2.0f at byte 12 is 0xC0000000.
    EXPECT_EQ(load_be32(row), 0x3F800000u);
    EXPECT_EQ(load_be32(row + 12), 0xC0000000u);
    EXPECT_EQ(GetR4fl(row, 0), (AyuvF{1.0f, 0.5f, 0.25f, -2.0f}));

    PutB64A(row, 1, {65535, 1, 0x0203, 0x0405});
    // Pixel 1 starts at byte 8, with each 16-bit value big-endian: 65535 is FF FF, 1 is 00 01, and
    // 0x0203 is 02 03.
    EXPECT_EQ(row[8], 0xFF);
    EXPECT_EQ(row[11], 1);
    EXPECT_EQ(row[12], 2);
    EXPECT_EQ(GetB64A(row, 1), (Argb16{65535, 1, 0x0203, 0x0405}));

    PutRGB10(row, 0, {1023, 0, 0}, true);
    PutRGB10(row, 1, {1023, 0, 0}, false);
    const uint8_t red[] = {0xFF, 0xC0, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF};
    // The flag picks the byte order of the 32-bit word. True writes FF C0 00 00 and false writes
    // the reverse.
    EXPECT_EQ(std::memcmp(row, red, 8), 0);
    EXPECT_EQ(GetRGB10(row, 1, false), (Rgb10{1023, 0, 0}));
    // Red sits at bit 22, green at bit 12 and blue at bit 2: 64 << 22 = 0x10000000, 64 << 12 =
    // 0x40000, and 64 << 2 = 0x100.
    EXPECT_EQ(RGB10Word({64, 64, 64}), 0x10040100u);
}
