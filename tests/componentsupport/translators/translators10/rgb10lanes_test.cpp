// The scalar bodies of the 10-bit RGB matrix translators run their
// one-pixel rule in double lanes; at every vector level, on any buffer and
// width, in both word orders, they must give the bytes of a literal
// one-pixel transcription of the rule.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "base/byteorder.h"
#include "componentsupport/translators/translatorlookup.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "standardtables.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

// One call's options: table, levels (source ones for the encoders,
// destination ones for the decoders), chroma filter and word order.
struct Options {
    // Indexed by 10-bit codes. EncodePixel reads it directly and DecodePixel reads it through
    // LookUp10Interpolated.
    LookUpTable table;
    // Used only in EncodePixel's expansion and DecodePixel's leveling. Cases() includes an
    // inverted pair and a pair outside 0…1023.
    int black, white;
    bool filter;
    // Nonzero means big-endian words and zero means little-endian, as LoadWord and StoreWord read
    // it.
    int byteOrder;
};

std::vector<Options> Cases() {
    LookUpTable gamma, broken;
    MakePowerLUT10_1023(gamma, 0x0001CCCC, 0x00023333);
    broken = gamma;
    // The broken table puts infinities of both signs, a NaN and a huge finite value where the
    // look-ups meet them, so model and body must agree on non-finite arithmetic. Entry 1024 lies
    // past EncodePixel's masked indices, which stop at 1023.
    broken[0] = -std::numeric_limits<double>::infinity();
    broken[300] = std::numeric_limits<double>::quiet_NaN();
    broken[700] = 1e300;
    broken[1024] = std::numeric_limits<double>::infinity();
    // Linear and gamma tables at full and 64…940 levels, an inverted pair (900 over 100), and the
    // broken table at full levels and at levels outside the code range. The filter and the byte
    // order vary from entry to entry.
    return {{Linear(), 0, 1023, true, 1},  {Linear(), 64, 940, false, 0}, {gamma, 0, 1023, false, 1},
            {gamma, 64, 940, true, 0},     {gamma, 900, 100, true, 1},    {broken, 0, 1023, true, 0},
            {broken, -20, 1100, false, 1}};
}

uint32_t LoadWord(const uint8_t* at, int byteOrder) { return byteOrder ? load_be32(at) : load_le32(at); }
void StoreWord(uint8_t* at, uint32_t word, int byteOrder) {
    if (byteOrder) {
        store_be32(at, word);
    } else {
        store_le32(at, word);
    }
}

// ---- the encoding rule, one pixel at a time ----

// (Cb, Y', Cr) of one word: direct look-up, source levels expanded to
// 0 … 1023 unless they span 1023 already, encode matrix, offsets.
std::array<double, 3> EncodePixel(const uint8_t* at, const ColorMatrix& m, const Options& o) {
    // Blue sits in bits 2…11, green in 12…21 and red in 22…31. The two low bits are ignored, and
    // red needs no mask because the shift leaves only ten bits.
    const uint32_t word = LoadWord(at, o.byteOrder);
    double blue = o.table[(word >> 2) & 0x3FF], green = o.table[(word >> 12) & 0x3FF], red = o.table[word >> 22];
    const double range = static_cast<double>(o.white) - o.black;
    // Only a span of exactly 1023 is left alone. For levels 64 and 940 the span is 876, so 940
    // becomes (940 − 64) × 1023 / 876 = 1023 and 64 becomes 0. The inverted 900 and 100 give a
    // negative span, which flips the scale.
    if (range != 1023) {
        blue = (blue - o.black) * 1023 / range;
        green = (green - o.black) * 1023 / range;
        red = (red - o.black) * 1023 / range;
    }
    // Matrix rows 0, 1 and 2 give Cb, Y' and Cr on the 10-bit scale, offset by 512, 64 and 512.
    return {m[0] * blue + m[1] * green + m[2] * red + 512, m[3] * blue + m[4] * green + m[5] * red + 64,
            m[6] * blue + m[7] * green + m[8] * red + 512};
}

// Quarters a 10-bit value to 8 bits, with a half added before ClampTruncate to 255. For example,
// 512 becomes 128.5.
uint8_t TwoVuyByte(double v) { return static_cast<uint8_t>(ClampTruncate(v * 0.25 + 0.5, 255)); }

void TwoVuyModel(const char* src, char* dst, const Geometry& g, const ColorMatrix& m, const Options& o) {
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes);
        // Each row starts from neutral chroma, so the first pair's left neighbour is 512.
        double previousCb = 512, previousCr = 512;
        // Only whole pairs are written, so an odd width's last pixel gives no output.
        for (int pair = 0; pair < g.width / 2; ++pair) {
            const std::array<double, 3> first = EncodePixel(s + 8 * pair, m, o);
            const std::array<double, 3> second = EncodePixel(s + 8 * pair + 4, m, o);
            double cb = first[0], cr = first[2];
            // The filter weighs this pair's first pixel by one half, and by one quarter each the
            // previous pair's second pixel and this pair's second. Unfiltered, the second pixel's
            // chroma is dropped.
            if (o.filter) {
                cb = 0.5 * cb + 0.25 * previousCb + 0.25 * second[0];
                cr = 0.5 * cr + 0.25 * previousCr + 0.25 * second[2];
                // The second pixel's unfiltered chroma is carried to the next pair, not the
                // filtered result.
                previousCb = second[0];
                previousCr = second[2];
            }
            d[4 * pair] = TwoVuyByte(cb);
            d[4 * pair + 1] = TwoVuyByte(first[1]);
            d[4 * pair + 2] = TwoVuyByte(cr);
            d[4 * pair + 3] = TwoVuyByte(second[1]);
        }
    }
}

void PutUnit(uint8_t* at, double v) {
    const double unit = v / 1023;
    // !(unit > 0) sends NaN, zero and negatives to 0, and anything from 1 up becomes 1.
    PutBigFloat(at, !(unit > 0) ? 0.0f : (unit >= 1 ? 1.0f : static_cast<float>(unit)));
}

void R4flModel(const char* src, char* dst, const Geometry& g, const ColorMatrix& m, const Options& o) {
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes, kR4flRowMultiple);
        for (int x = 0; x < g.width; ++x) {
            const std::array<double, 3> ycc = EncodePixel(s + 4 * x, m, o);
            // 16 bytes a pixel as big-endian floats: alpha 1, then Y', Cb and Cr.
            PutBigFloat(d + 16 * x, 1.0f);
            PutUnit(d + 16 * x + 4, ycc[1]);
            PutUnit(d + 16 * x + 8, ycc[0]);
            PutUnit(d + 16 * x + 12, ycc[2]);
        }
    }
}

// ---- the decoding rule, one pixel at a time ----

// One pixel's offset-free (Cb, Y', Cr) as a word: decode matrix, levels
// over the source range, 10-bit interpolated look-up, + 0.5 clamped.
uint32_t DecodePixel(double cb, double y, double cr, double sourceRange, const ColorMatrix& m, const Options& o) {
    // Row r of the matrix gives component r, and the packing below puts row 2 in the red field,
    // row 1 in green and row 0 in blue. Leveling maps 0…sourceRange onto black…white; with 255, 64
    // and 940, a value of 255 becomes 940.
    const auto component = [&](int r) {
        const double v = m[3 * r] * cb + m[3 * r + 1] * y + m[3 * r + 2] * cr;
        const double leveled = v * (static_cast<double>(o.white) - o.black) / sourceRange + o.black;
        return static_cast<uint32_t>(ClampTruncate(LookUp10Interpolated(o.table, leveled) + 0.5, 1023));
    };
    // The two low bits stay zero.
    return component(2) << 22 | component(1) << 12 | component(0) << 2;
}

void From2vuyModel(const char* src, char* dst, const Geometry& g, const ColorMatrix& m, const Options& o) {
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes);
        const int pairs = g.width / 2;
        for (int p = 0; p < pairs; ++p) {
            const uint8_t* at = s + 4 * p;
            // '2vuy' bytes are Cb, Y0, Cr, Y1. Chroma loses its 128 offset and luma its 16 before
            // leveling over the 8-bit range of 255.
            const double cb = at[0] - 128, cr = at[2] - 128;
            double nextCb = cb, nextCr = cr;
            // Filtered, the second pixel's chroma is the mean of this pair's and the next pair's.
            // The last pair of a row has no next pair and keeps its own, as does every pair when
            // unfiltered.
            if (o.filter && p + 1 < pairs) {
                nextCb = 0.5 * cb + 0.5 * (at[4] - 128);
                nextCr = 0.5 * cr + 0.5 * (at[6] - 128);
            }
            StoreWord(d + 8 * p, DecodePixel(cb, at[1] - 16, cr, 255, m, o), o.byteOrder);
            StoreWord(d + 8 * p + 4, DecodePixel(nextCb, at[3] - 16, nextCr, 255, m, o), o.byteOrder);
        }
    }
}

void FromR4flModel(const char* src, char* dst, const Geometry& g, const ColorMatrix& m, const Options& o) {
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes, kR4flRowMultiple);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes);
        for (int x = 0; x < g.width; ++x) {
            // Sample 0 is alpha and is not read. Samples 1, 2 and 3 are Y', Cb and Cr. NaN counts
            // as 0, while infinities pass on.
            const auto sample = [&](int k) {
                const float v = GetBigFloat(s + 16 * x + 4 * k);
                return std::isnan(v) ? 0.0 : static_cast<double>(v);
            };
            const uint32_t word =
                DecodePixel(sample(2) * 1023 - 512, sample(1) * 1023 - 64, sample(3) * 1023 - 512, 1023, m, o);
            StoreWord(d + 4 * x, word, o.byteOrder);
        }
    }
}

// 'r4fl' samples mostly around the unit range, with NaNs, infinities and
// raw bit patterns among them.
void FillR4fl(GuardedFrame& frame, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> around(-0.2f, 1.2f);
    for (size_t y = 0; y < frame.rows(); ++y) {
        // Only whole four-byte slots of each line are written.
        for (size_t i = 0; i + 4 <= frame.lineBytes(); i += 4) {
            float v = around(random);
            // One sample in sixteen is each of NaN, negative infinity and a random bit pattern,
            // which may itself be any float.
            switch (random() % 16) {
                case 0: v = std::numeric_limits<float>::quiet_NaN(); break;
                case 1: v = -std::numeric_limits<float>::infinity(); break;
                case 2: v = std::bit_cast<float>(static_cast<uint32_t>(random())); break;
                default: break;
            }
            PutBigFloat(frame.row(y) + i, v);
        }
    }
}

template <class Model, class Body>
void ExpectOnePixelRule(const FrameLayout& layout, const ColorMatrix& m, Model model, Body body,
                        const SourceFill& fill = FillRandomBytes) {
    for (const Options& o : Cases()) {
        SCOPED_TRACE(testing::Message() << "levels " << o.black << ", " << o.white << " filter " << o.filter
                                        << " byte order " << o.byteOrder);
        ForEachVectorLevel([&] {
            // The seed restarts at 1 for each vector level, so every level sees the same source
            // bytes for each geometry.
            uint32_t seed = 1;
            for (const Geometry& g : DifferentialGeometries(layout, 8)) {
                // The model gets the matrix as well as the options, while each body lambda
                // captures its own matrix.
                const auto reference = [&](const char* s, char* d, const Geometry& geometry) {
                    model(s, d, geometry, m, o);
                };
                const auto candidate = [&](const char* s, char* d, const Geometry& geometry) {
                    body(s, d, geometry, o);
                };
                ASSERT_TRUE(SameBytes(layout, g, seed++, reference, candidate, fill)) << Describe(g);
            }
        });
    }
}

TEST(RGB10Lanes, To2vuyGivesTheOnePixelRule) {
    const ColorMatrix m = Encode601();
    ExpectOnePixelRule({FourBytePixelLine, TwoVuyLine}, m, TwoVuyModel,
                       [&](const char* s, char* d, const Geometry& g, const Options& o) {
                           // The _CPU entry is called so that its lane body runs at whatever level
                           // ForEachVectorLevel forces.
                           ASSERT_EQ(0, TranslateRGB10To2vuy_CPU(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes,
                                                                 m, o.table, o.black, o.white, o.filter, o.byteOrder));
                       });
}

TEST(RGB10Lanes, ToR4flGivesTheOnePixelRule) {
    const ColorMatrix m = Encode601();
    ExpectOnePixelRule({FourBytePixelLine, R4flLine, kRowMultiple, kR4flRowMultiple}, m, R4flModel,
                       [&](const char* s, char* d, const Geometry& g, const Options& o) {
                           ASSERT_EQ(0, TranslateRGB10ToR4fl_CPU(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes,
                                                                 m, o.table, o.black, o.white, o.byteOrder));
                       });
}

TEST(RGB10Lanes, From2vuyGivesTheOnePixelRule) {
    const ColorMatrix m = Decode601();
    ExpectOnePixelRule({TwoVuyLine, FourBytePixelLine}, m, From2vuyModel,
                       [&](const char* s, char* d, const Geometry& g, const Options& o) {
                           ASSERT_EQ(0, Translate2vuyToRGB10(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, m,
                                                             o.table, o.black, o.white, o.filter, 1, o.byteOrder));
                       });
}

TEST(RGB10Lanes, FromR4flGivesTheOnePixelRule) {
    const ColorMatrix m = Decode601();
    ExpectOnePixelRule(
        {R4flLine, FourBytePixelLine, kR4flRowMultiple, kRowMultiple}, m, FromR4flModel,
        [&](const char* s, char* d, const Geometry& g, const Options& o) {
            ASSERT_EQ(0, TranslateR4flToRGB10_CPU(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, m, o.table,
                                                  o.black, o.white, o.byteOrder));
        },
        FillR4fl);
}

// The entries on buffers the vector bodies refuse (4 bytes off alignment)
// take the lane bodies, which then give the rule's bytes there too.
TEST(RGB10Lanes, EntriesOnOffsetBuffersGiveTheRule) {
    const int width = 64, height = 2;
    const Options o{Linear(), 0, 1023, true, 1};
    std::vector<uint8_t> src(width * height * 16 + 4), expected(width * height * 16 + 4),
        actual(width * height * 16 + 4);
    std::mt19937 random(5);
    for (uint8_t& b : src) b = static_cast<uint8_t>(random());
    // Source and destination start 4 bytes into their vectors, while the model writes expected
    // from offset 0, so actual is compared from 4 on. Each vector holds 16 bytes a pixel plus the
    // offset, enough for the 'r4fl' output.
    char* const from = reinterpret_cast<char*>(src.data()) + 4;
    const Geometry g{width, height, width * 4, width * 2};
    TwoVuyModel(from, reinterpret_cast<char*>(expected.data()), g, Encode601(), o);
    TranslateRGB10To2vuy(from, reinterpret_cast<char*>(actual.data()) + 4, width, height, width * 4, width * 2,
                         Encode601(), o.table, 0, 1023, 1, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    // Only the 2 × width × height bytes of '2vuy' output are compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + width * height * 2, actual.begin() + 4));
    const Geometry r4fl{width, height, width * 4, width * 16};
    // expected is rewritten for the 'r4fl' pass, whose 16-byte pixels fill it.
    R4flModel(from, reinterpret_cast<char*>(expected.data()), r4fl, Encode601(), o);
    TranslateRGB10ToR4fl(from, reinterpret_cast<char*>(actual.data()) + 4, width, height, width * 4, width * 16,
                         Encode601(), o.table, 0, 1023, 1, 1);
    EXPECT_EQ(LastTranslatorBody(), TranslatorBody::kScalar);
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + width * height * 16, actual.begin() + 4));
}

}  // namespace
