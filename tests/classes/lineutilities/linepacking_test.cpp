// Frame-buffer word layouts: packing, unpacking, re-layouts and byte orders.
#include "classes/mavklineutilities.h"

#include "base/byteorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies the n bytes at p in memory order, so each expectation states bytes as the buffer holds
// them rather than a word's numeric value.
std::vector<uint8_t> BytesOf(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return {b, b + n};
}

// Seeds a Mersenne Twister with seed and masks each draw to 10 bits, so a given seed always yields
// the same line of samples from 0 to 1023.
std::vector<uint16_t> RandomSamples(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint16_t> samples(n);
    for (auto& s : samples) s = static_cast<uint16_t>(random() & 0x3FF);
    return samples;
}

TEST(LinePacking, KnownWordsAsStoredBytes) {
    // A 75% white bar: Cb 512, Y 721, Cr 512 in one word, little-endian.
    const uint16_t bar[12] = {512, 721, 512, 721, 512, 721, 512, 721, 512, 721, 512, 721};
    uint32_t words[4] = {};
    // The count is pixels at two samples each, so 6 pixels are one 12-sample group in four words.
    // Each word holds three samples from bit 0 up: 0x200 | 0x2D1 << 10 | 0x200 << 20 = 0x200B4600.
    PackLineData(bar, words, 6);
    EXPECT_EQ(BytesOf(words, 4), (std::vector<uint8_t>{0x00, 0x46, 0x0B, 0x20}));
    EXPECT_EQ(BytesOf(words + 1, 4), (std::vector<uint8_t>{0xD1, 0x02, 0x18, 0x2D}));

    // The Y'CbCr DPX word: shifted left by 2 and byte-reversed.
    RePackLineDataForYCbCrDPX(words, 1);
    // 0x200B4600 << 2 is 0x802D1800, and its stored bytes now run from the most significant one
    // down.
    EXPECT_EQ(BytesOf(words, 4), (std::vector<uint8_t>{0x80, 0x2D, 0x18, 0x00}));

    // 10-bit RGB word from 8-bit RGB: red 255, green 32, blue 16, each times 4.
    const RGBAlphaPixel pixel{0x10, 0x20, 0xFF, 0x99};
    uint32_t rgb10 = 0;
    // Fields run blue, green, red, alpha, and the word puts red in bits 0-9, green in 10-19 and
    // blue in 20-29: 1020 | 128 << 10 | 64 << 20 = 0x040203FC, with no trace of alpha.
    ConvertLineto10BitRGB(&pixel, &rgb10, 1);
    EXPECT_EQ(BytesOf(&rgb10, 4), (std::vector<uint8_t>{0xFC, 0x03, 0x02, 0x04}));

    // Y'CbCr with alpha: luma, the pixel's own chroma sample, alpha 940.
    const uint16_t samples[4] = {0x100, 0x080, 0x300, 0x3FF};
    uint32_t ycbcra[2] = {};
    // Pixel i gets samples[2i] in bits 10-19, samples[2i+1] in bits 0-9 and 0x3AC in bits 20-29:
    // 0x080 | 0x100 << 10 | 0x3AC << 20 = 0x3AC40080.
    ConvertLineto10BitYCbCrA(samples, ycbcra, 2);
    EXPECT_EQ(load_le32(ycbcra), 0x3AC40080u);
    EXPECT_EQ(load_le32(ycbcra + 1), 0x3ACC03FFu);
}

TEST(LinePacking, DpxWords) {
    // Red 1023, green 0, blue 512: 0xFFC00800, as the card stores it or byte-reversed.
    struct Case { bool swap; std::vector<uint8_t> bytes; };
    // Red goes to bits 22-31, green to 12-21 and blue to 2-11, so 1023 << 22 | 512 << 2 =
    // 0xFFC00800. Each case packs and unpacks with the same swap flag.
    const Case cases[] = {{false, {0x00, 0x08, 0xC0, 0xFF}}, {true, {0xFF, 0xC0, 0x08, 0x00}}};
    for (const auto& c : cases) {
        RGBAlpha10BitPixel line[2] = {{512, 0, 1023, 7}, {1, 2, 3, 4}};
        // Packing overwrites the first 8 bytes of the pixel array with the two words, which the
        // memcpy then lifts out as the input to unpacking.
        PackRGB10BitFor10BitDPX(line, 2, c.swap);
        EXPECT_EQ(BytesOf(line, 4), c.bytes) << "swap " << c.swap;
        uint32_t words[2];
        std::memcpy(words, line, sizeof words);

        // Alpha starts at 55 so the checks can show that unpacking writes only the colour fields.
        RGBAlpha10BitPixel back[2] = {{0, 0, 0, 55}, {0, 0, 0, 55}};
        UnPack10BitDPXtoRGBAlpha10BitPixel(back, words, 2, c.swap);
        EXPECT_EQ(back[0].red, 1023);
        EXPECT_EQ(back[0].green, 0);
        EXPECT_EQ(back[0].blue, 512);
        EXPECT_EQ(back[0].alpha, 55) << "alpha untouched";
        EXPECT_EQ(back[1].red, 3);
        EXPECT_EQ(back[1].green, 2);
        EXPECT_EQ(back[1].blue, 1);

        uint16_t green[2] = {};
        // The RP215 helpers return only each word's green field; the byte-swapped layout is read
        // by a separate function rather than a flag.
        if (c.swap) {
            UnPack10BitDPXtoForRP215withEndianSwap(green, words, 2);
        } else {
            UnPack10BitDPXtoForRP215(green, words, 2);
        }
        EXPECT_EQ(green[0], 0);
        EXPECT_EQ(green[1], 2);
    }
}

TEST(LinePacking, TenBitRgbPacksInPlace) {
    std::vector<RGBAlpha10BitPixel> line(9);
    for (uint16_t i = 0; i < line.size(); ++i)
        line[i] = {uint16_t(100 + i), uint16_t(200 + i), uint16_t(1000 + i), 1023};
    // Word i lands at byte 4i, inside the bytes of pixel i/2 and never a later pixel's. Expected
    // words put red (1000 + i) in bits 0-9 and blue in bits 20-29, and alpha 1023 is dropped.
    PackRGB10BitFor10BitRGB(line.data(), uint32_t(line.size()));
    for (uint32_t i = 0; i < line.size(); ++i) {
        const uint32_t word = load_le32(reinterpret_cast<const uint8_t*>(line.data()) + 4 * i);
        EXPECT_EQ(word, (1000 + i) | (200 + i) << 10 | (100 + i) << 20) << "pixel " << i;
    }

    std::vector<RGBAlphaPixel> rgb8 = {{1, 2, 3, 4}, {255, 128, 0, 255}};
    std::vector<RGBAlpha10BitPixel> rgb10(2);
    // Every channel, alpha too, is multiplied by 4, so 255 becomes 1020 rather than 1023.
    ConvertRGBLineto10BitRGB(rgb8.data(), rgb10.data(), 2);
    EXPECT_EQ(rgb10[0].blue, 4);
    EXPECT_EQ(rgb10[0].green, 8);
    EXPECT_EQ(rgb10[0].red, 12);
    EXPECT_EQ(rgb10[0].alpha, 16);
    EXPECT_EQ(rgb10[1].blue, 1020);
    EXPECT_EQ(rgb10[1].alpha, 1020);
}

TEST(LinePacking, PackThenUnpackReturnsTheSamples) {
    // Room for the group each side may reach past the line, then a guard.
    constexpr uint16_t kGuard16 = 0xBEEF;
    constexpr uint32_t kGuard32 = 0xDEADBEEF;
    for (uint32_t pixels : {1u, 2u, 5u, 6u, 7u, 720u, 1280u, 1920u, 2048u}) {
        const uint32_t samples = 2 * pixels;
        // groups rounds up to whole 12-sample groups: 7 pixels are 14 samples, 2 groups and 8
        // words, so the guard word sits at index 8.
        const uint32_t groups = (samples + 11) / 12;
        std::vector<uint16_t> line = RandomSamples(groups * 12, pixels);
        std::vector<uint32_t> words(groups * 4 + 1, kGuard32);
        PackLineData(line.data(), words.data(), pixels);
        EXPECT_EQ(words.back(), kGuard32) << pixels << " pixels: packs whole groups only";

        std::vector<uint16_t> back(groups * 12 + 1, kGuard16);
        UnPackLineData(words.data(), back.data(), pixels);
        // Unpacking writes whole three-sample words: 7 pixels' 14 samples become 15 written, so
        // back[15] through back[24] must still hold the guard.
        const uint32_t written = (samples + 2) / 3 * 3;
        for (uint32_t i = 0; i < samples; ++i) ASSERT_EQ(back[i], line[i]) << pixels << " pixels, sample " << i;
        for (uint32_t i = written; i < back.size(); ++i)
            EXPECT_EQ(back[i], kGuard16) << pixels << " pixels: whole words only, sample " << i;
    }
    // A 720-pixel line is 480 words, a 1920-pixel line 1280.
    std::vector<uint16_t> line(1440, 512);
    // 1440 samples are 120 groups of four words. Samples of 512 pack to 0x20080200, so word 479
    // differs from the guard while word 480 keeps it.
    std::vector<uint32_t> words(481, kGuard32);
    PackLineData(line.data(), words.data(), 720);
    EXPECT_NE(words[479], kGuard32);
    EXPECT_EQ(words[480], kGuard32);
}

TEST(LinePacking, EightBitLayoutsRoundTrip) {
    // 10-bit samples to 8 bits drops the two low bits.
    const uint16_t samples[4] = {0x3FF, 0x100, 0x003, 0x204};
    uint8_t bytes[4];
    // Dropping the two low bits maps 0x3FF to 0xFF, 0x100 to 0x40, 0x003 to 0 and 0x204 to 0x81,
    // which is four samples for two pixels.
    ConvertLineto8BitYCbCr(samples, bytes, 2);
    EXPECT_EQ(BytesOf(bytes, 4), (std::vector<uint8_t>{0xFF, 0x40, 0x00, 0x81}));

    std::vector<uint8_t> line(64);
    for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t(i);
    // count is in shuffle units, 32 byte pairs or 16 four-byte pixels, both spanning the 64 bytes.
    // YUY2 swaps pairs, RGBA reverses each four bytes and ABGR reverses only the first three.
    struct Case { void (*shuffle)(uint8_t*, uint32_t); uint32_t count; std::vector<uint8_t> first8; };
    const Case cases[] = {
        {Convert8BitYCbCrToYUY2, 32, {1, 0, 3, 2, 5, 4, 7, 6}},
        {ConvertARGBYCbCrToRGBA, 16, {3, 2, 1, 0, 7, 6, 5, 4}},
        {ConvertARGBYCbCrToABGR, 16, {2, 1, 0, 3, 6, 5, 4, 7}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> work = line;
        c.shuffle(work.data(), c.count);
        EXPECT_EQ(std::vector<uint8_t>(work.begin(), work.begin() + 8), c.first8);
        c.shuffle(work.data(), c.count);
        EXPECT_EQ(work, line) << "each shuffle undoes itself";
    }

    const uint8_t argb[8] = {10, 20, 30, 40, 11, 21, 31, 41};
    uint8_t rgb[7] = {}, bgr[7] = {};
    rgb[6] = bgr[6] = 0xEE;
    // RGB takes bytes 2, 1, 0 of each pixel and BGR takes bytes 0, 1, 2, dropping byte 3. The 0xEE
    // at index 6 shows that two pixels write exactly six bytes.
    ConvertARGBToRGB(argb, rgb, 2);
    ConvertARGBToBGR(argb, bgr, 2);
    EXPECT_EQ(BytesOf(rgb, 7), (std::vector<uint8_t>{30, 20, 10, 31, 21, 11, 0xEE}));
    EXPECT_EQ(BytesOf(bgr, 7), (std::vector<uint8_t>{10, 20, 30, 11, 21, 31, 0xEE}));
}

}  // namespace
