#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "componentsupport/media/line21captioner.h"
#include "support/guardedframe.h"

namespace {

constexpr unsigned kBytes = CMAVKLine21Captioner::kLineBytes;

uint8_t Luma(const unsigned char* line, unsigned pixel) { return line[pixel * 2 + 1]; }

std::vector<unsigned char> Encoded(CMAVKLine21Captioner& coder, char first, char second) {
    const unsigned char* line = coder.EncodeLine(first, second);
    return {line, line + kBytes};
}

// A copy of an encoded line in a buffer that ends at a guard page.
testsupport::GuardedFrame Guarded(const unsigned char* line, unsigned bytes = kBytes) {
    testsupport::GuardedFrame frame(1, bytes, bytes);
    std::memcpy(frame.data(), line, bytes);
    return frame;
}

}  // namespace

TEST(Line21, WaveformOfAFreshCoder) {
    CMAVKLine21Captioner coder;
    const unsigned char* line = coder.EncodeLine(static_cast<char>(0x80), static_cast<char>(0x80));
    EXPECT_EQ(coder.EncodeLineLength(), 1440);
    for (unsigned p = 0; p < 720; ++p) ASSERT_EQ(line[p * 2], 128) << "chroma of pixel " << p;
    for (unsigned p = 0; p <= 13; ++p) EXPECT_EQ(Luma(line, p), 16) << p;
    // Run-in from pixel 14: seven cycles.
    const uint8_t clock[] = {16, 17, 22, 29, 38, 49, 61, 74, 86, 98, 108, 116, 122, 125,
                             125, 122, 116, 108, 98, 86, 74, 61, 49, 38, 29, 22, 17};
    for (unsigned p = 14; p < 14 + 189; ++p) EXPECT_EQ(Luma(line, p), clock[(p - 14) % 27]) << p;
    // Start bits: 0, 0, then the step up to 1.
    for (unsigned p = 203; p <= 247; ++p) EXPECT_EQ(Luma(line, p), 16) << p;
    EXPECT_EQ(Luma(line, 248), 36);
    EXPECT_EQ(Luma(line, 250), 106);
    for (unsigned p = 251; p <= 275; ++p) EXPECT_EQ(Luma(line, p), 126) << p;
    // The first transition (1 to bit 0 = 0) at pixel 276.
    EXPECT_EQ(Luma(line, 276), 106);
    EXPECT_EQ(Luma(line, 278), 36);
    for (unsigned c = 0; c < 2; ++c) {
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned from = 279 + 216 * c + 27 * k;
            for (unsigned p = from; p < from + 24; ++p) {
                ASSERT_EQ(Luma(line, p), k == 7 ? 126 : 16) << "character " << c << " bit " << k << " pixel " << p;
            }
        }
    }
    // After the second character's bit 7 (ending at pixel 707): a step down
    // to 0, then black to the end.
    EXPECT_EQ(Luma(line, 708), 106);
    EXPECT_EQ(Luma(line, 710), 36);
    for (unsigned p = 711; p < 720; ++p) EXPECT_EQ(Luma(line, p), 16) << p;
}

TEST(Line21, EveryBytePairRoundTrips) {
    // Each pair on a fresh coder, decoded from a guarded copy of the line.
    testsupport::GuardedFrame frame(1, kBytes, kBytes);
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            CMAVKLine21Captioner coder;
            std::memcpy(frame.data(), coder.EncodeLine(static_cast<char>(first), static_cast<char>(second)), kBytes);
            unsigned char a = 0, b = 0;
            ASSERT_TRUE(coder.DecodeLine(frame.data(), kBytes, &a, &b)) << first << ", " << second;
            ASSERT_EQ(a, first);
            ASSERT_EQ(b, second);
        }
    }
}

TEST(Line21, AReusedCoderRewritesOnlyTheData) {
    CMAVKLine21Captioner coder;
    const std::vector<unsigned char> before = Encoded(coder, '\x14', '\x2C');
    const unsigned char* line = coder.EncodeLine('\x91', '\xFF');
    // Everything before the first transition stays as prepared.
    EXPECT_EQ(std::memcmp(line, before.data(), 276 * 2), 0);
    unsigned char a = 0, b = 0;
    EXPECT_TRUE(coder.DecodeLine(line, kBytes, &a, &b));
    EXPECT_EQ(a, 0x91);
    EXPECT_EQ(b, 0xFF);
}

TEST(Line21, StartOffsets) {
    for (unsigned offset : {0u, 7u, 12u, 16u}) {
        CMAVKLine21Captioner coder;
        coder.InitEncodeBuffer(offset);
        const unsigned char* line = coder.EncodeLine('\x55', '\xAA');
        EXPECT_EQ(Luma(line, offset + 6), 16) << offset;
        EXPECT_EQ(Luma(line, offset + 7 + 13), 125) << offset;  // the first crest of the run-in
        unsigned char a = 0, b = 0;
        EXPECT_TRUE(coder.DecodeLine(line, kBytes, &a, &b)) << offset;
        EXPECT_EQ(a, 0x55) << offset;
        EXPECT_EQ(b, 0xAA) << offset;
    }
}

TEST(Line21, LargeStartOffsetsStayInsideTheLine) {
    // 16 is the largest offset whose characters end inside the 720 pixels;
    // larger ones are drawn as 16.
    CMAVKLine21Captioner at16;
    at16.InitEncodeBuffer(16);
    const std::vector<unsigned char> expected = Encoded(at16, '\xFF', '\xFF');
    for (unsigned offset : {17u, 100u, 0xFFFFFFFFu}) {
        CMAVKLine21Captioner coder;
        coder.InitEncodeBuffer(offset);
        const unsigned char* line = coder.EncodeLine('\xFF', '\xFF');
        EXPECT_EQ(std::memcmp(line, expected.data(), kBytes), 0) << offset;
    }
    // The last transition of offset 16 ends on the line's last pixel.
    EXPECT_EQ(Luma(expected.data(), 717), 106);
    EXPECT_EQ(Luma(expected.data(), 719), 36);
}

TEST(Line21, LinesWithoutAWaveform) {
    CMAVKLine21Captioner coder;
    std::vector<unsigned char> black(kBytes);
    for (unsigned p = 0; p < 720; ++p) {
        black[p * 2] = 128;
        black[p * 2 + 1] = 16;
    }
    unsigned char a = 0, b = 0;
    EXPECT_FALSE(coder.DecodeLine(black.data(), kBytes, &a, &b));
    EXPECT_EQ(a, 0xFF);
    EXPECT_EQ(b, 0xFF);

    // Six good cycles of run-in are not enough: flatten the last one.
    std::vector<unsigned char> line = Encoded(coder, 'A', 'B');
    for (unsigned p = 14 + 162; p < 14 + 189; ++p) line[p * 2 + 1] = 16;
    a = b = 0;
    EXPECT_FALSE(coder.DecodeLine(line.data(), kBytes, &a, &b));
    EXPECT_EQ(a, 0xFF);
    EXPECT_EQ(b, 0xFF);

    // A missing 1 start bit.
    std::vector<unsigned char> noStart = Encoded(coder, 'A', 'B');
    for (unsigned p = 248; p < 276; ++p) noStart[p * 2 + 1] = 16;
    EXPECT_FALSE(coder.DecodeLine(noStart.data(), kBytes, nullptr, nullptr));
}

TEST(Line21, NullOutputsStillAnswer) {
    CMAVKLine21Captioner coder;
    const testsupport::GuardedFrame line = Guarded(coder.EncodeLine('x', 'y'));
    EXPECT_TRUE(coder.DecodeLine(line.data(), kBytes, nullptr, nullptr));
    unsigned char b = 0;
    EXPECT_TRUE(coder.DecodeLine(line.data(), kBytes, nullptr, &b));
    EXPECT_EQ(b, 'y');
    bool found = false;
    const unsigned char* sample = coder.CheckDecodeClock(line.data(), kBytes, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(sample, line.data() + 291 * 2 + 1);
    EXPECT_EQ(coder.CheckDecodeClock(line.data(), kBytes, nullptr), sample);
}

TEST(Line21, ShortLinesAreNotRead) {
    CMAVKLine21Captioner coder;
    const unsigned char* encoded = coder.EncodeLine('x', 'y');
    // The whole waveform but one pixel short: refused without reading past it.
    const testsupport::GuardedFrame line = Guarded(encoded, kBytes - 2);
    unsigned char a = 0, b = 0;
    EXPECT_FALSE(coder.DecodeLine(line.data(), kBytes - 2, &a, &b));
    EXPECT_EQ(a, 0xFF);
    EXPECT_EQ(b, 0xFF);
    bool found = true;
    EXPECT_EQ(coder.CheckDecodeClock(line.data(), kBytes - 2, &found), line.data());
    EXPECT_FALSE(found);
    EXPECT_FALSE(coder.DecodeLine(nullptr, kBytes, &a, &b));
}
