// The 'r408' translators run their rows in integer lanes; at every vector
// level they must give the bytes of a literal one-pixel transcription of
// the rule, for every width (blocks, full groups after them, a partial last
// group, odd widths) and row bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/v210groups.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

int Eight(int sample) { return std::min((sample + 2) >> 2, 255); }

// Each pixel on its own: its pair's chroma, an odd pixel's mixed with its
// right neighbour's unless it ends the row; luma less 16.
void DecodeModel(const char* src, char* dst, const Geometry& g) {
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes);
        for (int x = 0; x < g.width; ++x) {
            const int even = x & ~1;
            int cb = Eight(GetV210Sample(s, 2 * even)), cr = Eight(GetV210Sample(s, 2 * even + 2));
            if (x % 2 == 1 && x + 1 < g.width) {
                cb = (cb + Eight(GetV210Sample(s, 2 * x + 2)) + 1) >> 1;
                cr = (cr + Eight(GetV210Sample(s, 2 * x + 4)) + 1) >> 1;
            }
            const int y = Eight(GetV210Sample(s, 2 * x + 1));
            PutR408(d, x, {255, static_cast<uint8_t>(y < 16 ? 0 : y - 16), static_cast<uint8_t>(cb),
                           static_cast<uint8_t>(cr)});
        }
    }
}

// Whole groups; a pixel past the width is A 0, Y' 0, Cb and Cr 128, and the
// row's first pixel is its own left neighbour.
void EncodeModel(const char* src, char* dst, const Geometry& g) {
    const int groups = (g.width + 5) / 6;
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes);
        const auto pixel = [&](int x) { return x < g.width ? GetR408(s, x) : Ayuv8{0, 0, 128, 128}; };
        std::fill(d, d + groups * kV210GroupBytes, 0);
        for (int x = 0; x < groups * 6; ++x) {
            const Ayuv8 own = pixel(x);
            PutV210Sample(d, 2 * x + 1, static_cast<uint16_t>(own.y >= 240 ? 1023 : (own.y + 16) * 4));
            if (x % 2 == 1) continue;
            const Ayuv8 left = pixel(x == 0 ? 0 : x - 1), right = pixel(x + 1);
            PutV210Sample(d, 2 * x, static_cast<uint16_t>(left.cb + 2 * own.cb + right.cb));
            PutV210Sample(d, 2 * x + 2, static_cast<uint16_t>(left.cr + 2 * own.cr + right.cr));
        }
    }
}

// Random words whose samples are, one in two, near the ends of the range
// and around the offsets, where the rounding's clamp and the luma's floor
// act.
void FillEdgeSamples(GuardedFrame& src, uint32_t seed) {
    src.FillRandom(seed);
    constexpr uint16_t kEdges[] = {0, 1, 2, 5, 6, 62, 63, 64, 65, 66, 67, 510, 512, 1019, 1020, 1021, 1022, 1023};
    std::mt19937 random(seed);
    const size_t samples = src.lineBytes() / 4 * 3;
    for (size_t y = 0; y < src.rows(); ++y) {
        for (size_t n = 0; n < samples; ++n) {
            if (random() % 2) PutV210Sample(src.row(y), n, kEdges[random() % std::size(kEdges)]);
        }
    }
}

using R408Translator = int (*)(const char*, char*, int, int, int, int, unsigned char);

// The translator against its model on every geometry, at every level, once
// for each source fill.
void ExpectTheModel(const FrameLayout& layout, R408Translator translate, const TranslatorBodyCall& model,
                    const std::vector<SourceFill>& fills) {
    const auto body = [translate](const char* s, char* d, const Geometry& g) {
        translate(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, 0);
    };
    ForEachVectorLevel([&] {
        uint32_t seed = 1;
        for (int block : {6, 24, 48}) {
            for (const Geometry& g : DifferentialGeometries(layout, block)) {
                for (const SourceFill& fill : fills) {
                    ASSERT_TRUE(SameBytes(layout, g, seed++, model, body, fill)) << Describe(g);
                }
            }
        }
    });
}

TEST(R408Lanes, DecodingGivesTheOnePixelRuleAtEveryLevel) {
    ExpectTheModel({V210WordsLine, FourBytePixelLine}, Translatev210ToR408, DecodeModel,
                   {FillEdgeSamples, FillRandomBytes});
}

TEST(R408Lanes, EncodingGivesTheOnePixelRuleAtEveryLevel) {
    ExpectTheModel({FourBytePixelLine, V210Line}, TranslateR408Tov210, EncodeModel, {FillRandomBytes});
}

// Rows of no pixels, or a negative width, write nothing and read nothing.
TEST(R408Lanes, EmptyAndNegativeWidthsWriteNothing) {
    for (int width : {0, -1, -6, -30, -48}) {
        GuardedFrame src(2, 64, 0), dst(2, 64, 64);
        Translatev210ToR408(src.base(), dst.base(), width, 2, 64, 64, 1);
        EXPECT_TRUE(dst.CanaryIntact()) << width;
        TranslateR408Tov210(src.base(), dst.base(), width, 2, 64, 64, 1);
        EXPECT_TRUE(dst.CanaryIntact()) << width;
    }
}

}  // namespace
