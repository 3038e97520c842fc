// RGB and 4:2:2 Y'CbCr conversions of single lines.
#include "classes/mavklineutilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// RGBAlphaPixel lists blue, green, red, alpha in that order, so the arguments are reversed here
// and alpha is 0.
RGBAlphaPixel Rgb(uint8_t r, uint8_t g, uint8_t b) { return {b, g, r, 0}; }

std::string Text(int a, int b, int c) {
    return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c);
}

TEST(LineConversion, RgbToYCbCr) {
    // Each colour runs through both output widths. SD and HD pick different matrices, so the same
    // white gives Y 235 in SD and 234 in HD.
    struct Case { RGBAlphaPixel rgb; bool sd; int y8, cb8, cr8, y10, cb10, cr10; };
    const Case cases[] = {
        {Rgb(255, 255, 255), true, 235, 128, 128, 939, 512, 512},
        {Rgb(0, 0, 0), true, 16, 128, 128, 64, 512, 512},
        {Rgb(255, 0, 0), true, 81, 90, 240, 325, 360, 959},
        {Rgb(0, 255, 0), true, 145, 54, 34, 578, 215, 136},
        {Rgb(0, 0, 255), true, 41, 240, 110, 163, 959, 439},
        {Rgb(255, 255, 255), false, 234, 128, 128, 936, 513, 513},
        {Rgb(255, 0, 0), false, 62, 103, 237, 249, 412, 948},
        {Rgb(0, 0, 255), false, 32, 237, 118, 127, 948, 472},
    };
    for (const auto& c : cases) {
        // Two equal pixels make one 4:2:2 pair, so the pair's chroma is that colour's own.
        const RGBAlphaPixel line[2] = {c.rgb, c.rgb};
        uint8_t bytes[4] = {};
        uint16_t samples[4] = {};
        ConvertLineToYCbCr422(line, bytes, 2, 0, c.sd);
        ConvertLineToYCbCr422(line, samples, 2, 0, c.sd);
        const std::string what = Text(c.rgb.red, c.rgb.green, c.rgb.blue) + (c.sd ? " SD" : " HD");
        // Each pair is laid out as Cb, Y0, Cr, Y1: bytes[1] is luma, bytes[0] is Cb and bytes[2]
        // is Cr, and the second luma must equal the first.
        EXPECT_EQ(Text(bytes[1], bytes[0], bytes[2]), Text(c.y8, c.cb8, c.cr8)) << what;
        EXPECT_EQ(Text(samples[1], samples[0], samples[2]), Text(c.y10, c.cb10, c.cr10)) << what;
        EXPECT_EQ(bytes[3], bytes[1]) << what;
        EXPECT_EQ(samples[3], samples[1]) << what;
    }
}

TEST(LineConversion, RgbToYCbCrPlacesPairsAndTakesTheEvenPixelsChroma) {
    const RGBAlphaPixel line[3] = {Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)};
    std::vector<uint8_t> bytes(12, 0xEE);
    ConvertLineToYCbCr422(line, bytes.data(), 3, 3, true);  // starts at byte 6 & ~3 = 4
    // The red/blue pair keeps red's chroma (90, 240) with lumas 81 and 41. The lone white pixel
    // fills Cb, Y and Cr but leaves its pair's second luma slot untouched, as are the bytes before
    // the start.
    const std::vector<uint8_t> expected = {0xEE, 0xEE, 0xEE, 0xEE, 90, 81, 240, 41, 128, 235, 128, 0xEE};
    EXPECT_EQ(bytes, expected);

    std::vector<uint16_t> samples(12, 0xEEEE);
    ConvertLineToYCbCr422(line, samples.data(), 3, 2, true);  // starts at sample 4
    const std::vector<uint16_t> expected10 = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE, 360, 325, 959, 163,
                                              512, 939, 512, 0xEEEE};
    EXPECT_EQ(samples, expected10);
}

TEST(LineConversion, YCbCrToRgb) {
    enum Converter { From8To8, From10To8, From10To10 };
    struct Case { Converter converter; bool sd; int y, cb, cr; int r, g, b; };
    // These cases cover black and white, then the primaries from the forward table. 8-bit SD red
    // comes back as 254, not 255, and 10-bit white reaches 1020 in SD but 1022 in HD.
    const Case cases[] = {
        {From10To8, true, 64, 512, 512, 0, 0, 0},
        {From10To8, false, 64, 512, 512, 0, 0, 0},
        {From10To10, true, 64, 512, 512, 0, 0, 0},
        {From10To8, true, 940, 512, 512, 255, 255, 255},
        {From10To8, false, 940, 512, 512, 255, 255, 255},  // 256 clamped
        {From10To10, true, 940, 512, 512, 1020, 1020, 1020},
        {From10To10, false, 940, 512, 512, 1022, 1022, 1022},
        {From8To8, true, 16, 128, 128, 0, 0, 0},
        {From8To8, true, 235, 128, 128, 255, 255, 255},
        {From8To8, true, 81, 90, 240, 254, 0, 0},
        {From8To8, false, 62, 103, 237, 255, 0, 0},
        {From10To8, true, 325, 360, 959, 254, 0, 0},
        {From10To10, true, 325, 360, 959, 1017, 0, 0},
        {From10To10, false, 249, 412, 948, 1023, 0, 0},
    };
    for (const auto& c : cases) {
        int r, g, b;
        if (c.converter == From8To8) {
            // The pair holds one colour, so either pixel can be checked: the 8-bit and 10-to-8
            // paths read the second pixel, the 10-to-10 path reads the first, and alpha is
            // expected at full scale (0xFF or 0x3FF).
            const uint8_t line[4] = {uint8_t(c.cb), uint8_t(c.y), uint8_t(c.cr), uint8_t(c.y)};
            RGBAlphaPixel out[2] = {};
            ConvertLinetoRGB(line, out, 2, c.sd);
            r = out[1].red, g = out[1].green, b = out[1].blue;
            EXPECT_EQ(out[0].alpha, 0xFF);
        } else {
            const uint16_t line[4] = {uint16_t(c.cb), uint16_t(c.y), uint16_t(c.cr), uint16_t(c.y)};
            if (c.converter == From10To8) {
                RGBAlphaPixel out[2] = {};
                ConvertLinetoRGB(line, out, 2, c.sd);
                r = out[1].red, g = out[1].green, b = out[1].blue;
                EXPECT_EQ(out[1].alpha, 0xFF);
            } else {
                RGBAlpha10BitPixel out[2] = {};
                ConvertLineto10BitRGB(line, out, 2, c.sd);
                r = out[0].red, g = out[0].green, b = out[0].blue;
                EXPECT_EQ(out[0].alpha, 0x3FF);
            }
        }
        EXPECT_EQ(Text(r, g, b), Text(c.r, c.g, c.b))
            << "converter " << c.converter << (c.sd ? " SD " : " HD ") << Text(c.y, c.cb, c.cr);
    }
}

TEST(LineConversion, OddPixelsAverageChromaWithTheNextPair) {
    // Pair 0 leans blue, pair 1 leans red by the same amount: the odd pixel of
    // pair 0 sees neutral chroma; the last pair has no next and keeps its own.
    const uint16_t line[8] = {612, 500, 412, 500, 412, 500, 612, 500};
    RGBAlpha10BitPixel out[5] = {};
    // This marker sits in the fifth pixel, which the line's two pairs don't cover.
    out[4].red = 77;
    ConvertLineto10BitRGB(line, out, 5, true);  // an odd last pixel is left alone
    const uint16_t grey[4] = {512, 500, 512, 500};
    RGBAlpha10BitPixel neutral[2];
    // The reference grey has Cb and Cr at 512 and the same luma.
    ConvertLineto10BitRGB(grey, neutral, 2, true);
    // (612+412)/2 = 512 for both Cb and Cr, so the first pair's odd pixel matches grey.
    EXPECT_EQ(Text(out[1].red, out[1].green, out[1].blue),
              Text(neutral[0].red, neutral[0].green, neutral[0].blue));
    // The last pair has no next pair, so its odd pixel keeps the even pixel's chroma.
    EXPECT_EQ(Text(out[3].red, out[3].green, out[3].blue), Text(out[2].red, out[2].green, out[2].blue));
    EXPECT_NE(out[0].blue, out[2].blue);
    EXPECT_EQ(out[4].red, 77);
}

TEST(LineConversion, RgbSurvivesTheRoundTrip) {
    // Through 4:2:2 and back, equal pixel pairs come back within rounding (the
    // HD matrices are the less exact pair: white goes to Y 234).
    std::vector<RGBAlphaPixel> line;
    // Steps of 51 give six levels per channel, or 216 colours. Each is pushed twice so that every
    // pair carries one colour, 432 pixels in all.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                line.push_back(Rgb(uint8_t(r), uint8_t(g), uint8_t(b)));
                line.push_back(line.back());
            }
    const auto count = static_cast<uint32_t>(line.size());
    for (bool sd : {true, false}) {
        // 4:2:2 takes two bytes or samples per pixel.
        std::vector<uint8_t> bytes(2 * count);
        std::vector<uint16_t> samples(2 * count);
        ConvertLineToYCbCr422(line.data(), bytes.data(), int(count), 0, sd);
        ConvertLineToYCbCr422(line.data(), samples.data(), int(count), 0, sd);
        std::vector<RGBAlphaPixel> from8(count), from10(count);
        ConvertLinetoRGB(bytes.data(), from8.data(), count, sd);
        ConvertLinetoRGB(samples.data(), from10.data(), count, sd);
        for (uint32_t i = 0; i < count; i += 2) {
            for (const auto* back : {&from8[i], &from10[i]}) {
                // Only even pixels are checked; each channel must come back within 3 of the
                // original through both the 8-bit and the 10-bit path.
                EXPECT_LE(std::abs(back->red - line[i].red), 3) << i << (sd ? " SD" : " HD");
                EXPECT_LE(std::abs(back->green - line[i].green), 3) << i << (sd ? " SD" : " HD");
                EXPECT_LE(std::abs(back->blue - line[i].blue), 3) << i << (sd ? " SD" : " HD");
            }
        }
    }
}

}  // namespace
