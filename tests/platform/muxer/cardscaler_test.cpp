// The card's output scaler on its own: flat pictures stay flat in every
// format pair, a ramp stays the ramp it was, every sample is the mix its
// place names, every sample of the frame is drawn, nothing past the
// picture's bytes is read, and what it cannot draw it refuses with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/byteorder.h"
#include "muxer/cardscaler.h"

namespace {

using muxersim::CardScaler;
using muxersim::FrameShape;
using muxersim::HostPicture;

uint32_t LineBytes(OSType format, uint32_t width) {
    return format == 'v210' ? (width + 5) / 6 * 16 : (width + 1) / 2 * 4;
}
uint32_t RowBytes(OSType format, uint32_t width) {
    return format == 'v210' ? (width + 47) / 48 * 128 : (width + 1) / 2 * 4;
}

// The 10-bit samples of a row, in the stream order Cb Y' Cr Y'.
std::vector<uint32_t> Samples(OSType format, const uint8_t* row, uint32_t width) {
    std::vector<uint32_t> samples(size_t{width} * 2);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = format == 'v210' ? (load_le32(row + n / 3 * 4) >> (10 * (n % 3))) & 0x3FF : uint32_t{row[n]} << 2;
    return samples;
}

// A picture whose bytes end where its last row's pixels do, so that a read
// past them is caught; `sample(x, y, k)` gives the 10-bit value of pixel
// x's luma (k 1) or its pair's Cb (k 0) and Cr (k 2).
struct Picture {
    Picture(OSType format, uint32_t width, uint32_t height, uint32_t (*sample)(uint32_t, uint32_t, int))
        : rowBytes(RowBytes(format, width)),
          bytes(size_t{height - 1} * rowBytes + LineBytes(format, width)),
          picture{bytes.data(), bytes.size(), width, height, rowBytes, format} {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = bytes.data() + size_t{y} * rowBytes;
            const uint32_t samples = format == 'v210' ? (width + 5) / 6 * 12 : width * 2;
            for (uint32_t n = 0; n < samples; ++n) {
                const uint32_t x = std::min(n / 2, width - 1);
                const int kind = n % 2 == 1 ? 1 : (n % 4 == 0 ? 0 : 2);
                const uint32_t value = sample(kind == 1 ? x : x / 2 * 2, y, kind);
                if (format == 'v210') {
                    uint8_t* word = row + n / 3 * 4;
                    store_le32(word, load_le32(word) | value << (10 * (n % 3)));
                } else {
                    row[n] = static_cast<uint8_t>(value >> 2);
                }
            }
        }
        picture.data = bytes.data();
    }
    uint32_t rowBytes;
    std::vector<uint8_t> bytes;
    HostPicture picture;
};

// A picture of one size and format drawn into a frame of another.
struct Scaling {
    OSType from;
    uint32_t width, height;
    OSType to;
    uint32_t frameWidth, frameHeight;
};

TEST(CardScaler, FlatPicturesFillTheWholeFrameFlatInEveryFormatPair) {
    constexpr Scaling cases[] = {
        {'2vuy', 1280, 1080, '2vuy', 1920, 1080}, {'2vuy', 960, 720, '2vuy', 1280, 720},
        {'2vuy', 1440, 1080, '2vuy', 1920, 1080}, {'2vuy', 360, 243, '2vuy', 720, 486},
        {'v210', 1280, 1080, 'v210', 1920, 1080}, {'v210', 640, 540, '2vuy', 1920, 1080},
        {'Qrez', 960, 540, 'v210', 1920, 1080},   {'v210', 720, 486, '2vuy', 720, 486},
    };
    // 8-bit values, so that every format holds them exactly.
    constexpr uint32_t kLuma = 0xB4 << 2, kCb = 0x30 << 2, kCr = 0xD0 << 2;
    CardScaler scaler;
    for (const Scaling& c : cases) {
        const Picture from(c.from, c.width, c.height,
                           [](uint32_t, uint32_t, int k) { return k == 1 ? kLuma : k == 0 ? kCb : kCr; });
        const FrameShape frame{c.frameWidth, c.frameHeight, RowBytes(c.to, c.frameWidth), c.to};
        ASSERT_EQ(CardScaler::Refusal(from.picture, frame), "");
        const std::span<const uint8_t> drawn = scaler.Scale(from.picture, frame);
        ASSERT_EQ(drawn.size(), size_t{frame.rowBytes} * c.frameHeight);
        int wrong = 0;
        for (uint32_t y = 0; y < c.frameHeight; ++y) {
            const std::vector<uint32_t> row = Samples(c.to, drawn.data() + size_t{y} * frame.rowBytes, c.frameWidth);
            for (size_t n = 0; n < row.size(); ++n)
                wrong += row[n] != (n % 2 == 1 ? kLuma : n % 4 == 0 ? kCb : kCr);
        }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << " to " << c.frameWidth << "x" << c.frameHeight;
    }
}

TEST(CardScaler, ARampIsEnlargedLinearly) {
    // 10-bit luma rising across and down: a linear mix of a linear ramp is
    // the ramp at the output sample's centre, away from the held edges.
    constexpr uint32_t kWidth = 480, kHeight = 360, kFrameWidth = 1280, kFrameHeight = 720;
    const Picture from('v210', kWidth, kHeight, [](uint32_t x, uint32_t y, int k) { return k == 1 ? 100 + x + y : 512u; });
    const FrameShape frame{kFrameWidth, kFrameHeight, RowBytes('v210', kFrameWidth), 'v210'};
    CardScaler scaler;
    const std::span<const uint8_t> drawn = scaler.Scale(from.picture, frame);
    ASSERT_FALSE(drawn.empty());
    double worst = 0;
    for (uint32_t y = 2; y < kFrameHeight - 2; ++y) {
        const std::vector<uint32_t> row = Samples('v210', drawn.data() + size_t{y} * frame.rowBytes, kFrameWidth);
        const double sy = (y + 0.5) * kHeight / kFrameHeight - 0.5;
        for (uint32_t x = 2; x < kFrameWidth - 2; ++x) {
            const double sx = (x + 0.5) * kWidth / kFrameWidth - 0.5;
            worst = std::max(worst, std::abs(double(row[x * 2 + 1]) - (100 + sx + sy)));
        }
    }
    EXPECT_LE(worst, 1.0) << "10-bit steps between the card's mix and the exact one";
}

// The scaler's arithmetic written plainly, one sample at a time: output
// sample i of `to` is centred at (i + 1/2) * from / to - 1/2 source samples,
// in 256ths rounded down and held at the edges, and mixed from the two
// nearest source samples in 10 bits, across first and then down, each step
// rounded; '2vuy' takes the result rounded to 8 bits.
struct ReferenceTap {
    uint32_t first, second, weight;
};
ReferenceTap TapOf(uint32_t i, uint32_t from, uint32_t to) {
    const int64_t at = std::max<int64_t>((int64_t{2} * i + 1) * from - to, 0) * 256 / (int64_t{2} * to);
    const uint32_t first = static_cast<uint32_t>(std::min<int64_t>(at / 256, from - 1));
    return {first, std::min(first + 1, from - 1), first == from - 1 ? 0 : static_cast<uint32_t>(at % 256)};
}
uint32_t MixOf(uint32_t a, uint32_t b, uint32_t weight) { return (a * (256 - weight) + b * weight + 128) >> 8; }

// Stream sample n (Cb Y' Cr Y') of a row, in 10 bits.
uint32_t StreamSample(OSType format, const uint8_t* row, uint32_t n) {
    return format == 'v210' ? (load_le32(row + n / 3 * 4) >> (10 * (n % 3))) & 0x3FF : uint32_t{row[n]} << 2;
}

TEST(CardScaler, EverySampleIsTheMixItsPlaceNamesWhateverTheSizesAndFormats) {
    // Odd widths, widths between whole 'v210' groups, larger and smaller
    // both ways, one row or column, one size the same.
    constexpr Scaling cases[] = {
        {'2vuy', 7, 5, '2vuy', 13, 11},   {'v210', 13, 9, 'v210', 31, 4},  {'2vuy', 50, 30, 'v210', 17, 45},
        {'v210', 64, 48, '2vuy', 21, 13}, {'Qrez', 1, 1, '2vuy', 9, 3},    {'2vuy', 40, 1, 'v210', 7, 6},
        {'v210', 6, 20, 'v210', 6, 33},   {'2vuy', 19, 8, '2vuy', 19, 9},
    };
    CardScaler scaler;
    for (const Scaling& c : cases) {
        const Picture from(c.from, c.width, c.height,
                           [](uint32_t x, uint32_t y, int k) { return (x * 97 + y * 61 + k * 331) * 7 % 1021; });
        const FrameShape frame{c.frameWidth, c.frameHeight, RowBytes(c.to, c.frameWidth), c.to};
        const std::span<const uint8_t> drawn = scaler.Scale(from.picture, frame);
        ASSERT_FALSE(drawn.empty());
        // Source sample n of row y in 10 bits, and where pixel x's luma and
        // pair p's Cb lie in the stream.
        const auto source = [&](uint32_t y, uint32_t n) {
            return StreamSample(c.from, from.bytes.data() + size_t{y} * from.rowBytes, n);
        };
        const uint32_t pairs = (c.width + 1) / 2, framePairs = (c.frameWidth + 1) / 2;
        int wrong = 0;
        // Frame stream sample n mixed across in source row y.
        const auto across = [&](uint32_t y, uint32_t n) {
            const uint32_t p = n / 4;
            const uint32_t kind = n % 4;
            if (kind % 2 == 0) {
                const ReferenceTap tap = TapOf(p, pairs, framePairs);
                return MixOf(source(y, tap.first * 4 + kind), source(y, tap.second * 4 + kind), tap.weight);
            }
            const uint32_t x = std::min(2 * p + kind / 2, c.frameWidth - 1);
            const ReferenceTap tap = TapOf(x, c.width, c.frameWidth);
            return MixOf(source(y, tap.first * 2 + 1), source(y, tap.second * 2 + 1), tap.weight);
        };
        for (uint32_t y = 0; y < c.frameHeight; ++y) {
            const ReferenceTap down = TapOf(y, c.height, c.frameHeight);
            for (uint32_t n = 0; n < framePairs * 4; ++n) {
                const uint32_t expected = MixOf(across(down.first, n), across(down.second, n), down.weight);
                const uint8_t* row = drawn.data() + size_t{y} * frame.rowBytes;
                if (c.to == 'v210') {
                    wrong += StreamSample(c.to, row, n) != expected;
                } else {
                    wrong += row[n] != std::min<uint32_t>((expected + 2) >> 2, 255);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.width << "x" << c.height << " to " << c.frameWidth << "x" << c.frameHeight;
    }
}

TEST(CardScaler, WhatItCannotDrawIsRefusedWithAReason) {
    const Picture good('2vuy', 64, 32, [](uint32_t, uint32_t, int) { return 512u; });
    const FrameShape frame{128, 64, 256, '2vuy'};
    struct Case {
        const char* what;
        HostPicture picture;
        FrameShape frame;
        const char* reason;  // a part of the reason given
    };
    HostPicture shortOne = good.picture;
    --shortOne.bytes;
    HostPicture narrowRows = good.picture;
    narrowRows.rowBytes = 100;
    HostPicture rgb = good.picture;
    rgb.format = 32;
    HostPicture empty = good.picture;
    empty.height = 0;
    const Case cases[] = {
        {"a byte short", shortOne, frame, "longer than its"},
        {"rows narrower than the width", narrowRows, frame, "longer than its"},
        {"an RGB picture", rgb, frame, "takes '2vuy' and 'v210'"},
        {"into an RGB frame", good.picture, FrameShape{128, 64, 512, 'R10k'}, "takes '2vuy' and 'v210'"},
        {"no rows", empty, frame, "cannot fill"},
        {"frame rows too short", good.picture, FrameShape{128, 64, 200, '2vuy'}, "too short"},
    };
    CardScaler scaler;
    for (const Case& c : cases) {
        const std::string reason = CardScaler::Refusal(c.picture, c.frame);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_TRUE(scaler.Scale(c.picture, c.frame).empty()) << c.what;
    }
}

}  // namespace
