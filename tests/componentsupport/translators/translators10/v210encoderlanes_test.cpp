// The 'v210' encoders run their one-pixel rule in double lanes; at every
// vector level they must give the bytes of a literal transcription of the
// rule: group by group, pixels past the width zero, the chroma filter from
// 512 at each row's start.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "componentsupport/translators/translators10bit.h"
#include "standardtables.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"
#include "support/translatorreference.h"

using namespace testsupport;

namespace {

// + 0.5, clamped to 0 … 1023 (NaN as 0), truncated.
int Round10(double v) {
    // Rounds by adding one half and then truncating, so 511.5 gives 512. NaN is tested after the
    // addition because NaN + 0.5 stays NaN; it becomes 0. The clamp to 0 is needed because
    // truncation alone would turn −3 + 0.5 = −2.5 into −2.
    v += 0.5;
    if (std::isnan(v) || v < 0) v = 0;
    if (v > 1023) v = 1023;
    return static_cast<int>(v);
}

// Blue, green, red of one source pixel on the 10-bit scale.
using PixelRgb = std::function<std::array<double, 3>(const uint8_t* pixel)>;

// Walks each row in groups of six pixels. Each group gives twelve 10-bit samples, packed into four
// little-endian words, 16 bytes per group. Pixels past the width are read from `zero`, so a
// partial last group still fills its words.
void EncodeModel(const char* src, char* dst, const Geometry& g, int pixelBytes, int srcMultiple, const ColorMatrix& m,
                 bool filter, const PixelRgb& rgb) {
    // Eight bytes covers the larger pixel size, B64A's 8 bytes.
    const uint8_t zero[8] = {};
    for (int row = 0; row < g.height; ++row) {
        const auto* s = reinterpret_cast<const uint8_t*>(src) + row * RowAdvance(g.srcRowBytes, srcMultiple);
        auto* d = reinterpret_cast<uint8_t*>(dst) + row * RowAdvance(g.dstRowBytes);
        // Neutral chroma is the filter's left neighbour for a row's first pixel, and it is reset
        // on every row.
        double leftCb = 512, leftCr = 512;
        // Rounds up: a width of 13 gives 3 groups, the last with one real pixel and five zero
        // pixels.
        for (int group = 0; group < (g.width + 5) / 6; ++group) {
            double cb[6], y[6], cr[6];
            for (int n = 0; n < 6; ++n) {
                const int x = 6 * group + n;
                const auto [b, gr, r] = rgb(x < g.width ? s + x * pixelBytes : zero);
                // Rows 0–2 of the matrix give Cb, rows 3–5 give Y' and rows 6–8 give Cr. Each row
                // is applied to blue, green and red in the order `rgb` returns them.
                cb[n] = m[0] * b + m[1] * gr + m[2] * r + 512;
                y[n] = m[3] * b + m[4] * gr + m[5] * r + 64;
                cr[n] = m[6] * b + m[7] * gr + m[8] * r + 512;
            }
            // Sample order is Cb0 Y0 Cr0 Y1 Cb2 Y2 Cr2 Y3 Cb4 Y4 Cr4 Y5. Even pixel n writes its
            // chroma at 2n and 2n + 2, and every pixel writes Y' at 2n + 1.
            int samples[12];
            for (int n = 0; n < 6; ++n) {
                samples[2 * n + 1] = Round10(y[n]);
                // Odd pixels add only luma; the chroma they computed is used only as filter
                // neighbours.
                if (n % 2) continue;
                double c[2] = {cb[n], cr[n]};
                if (filter) {
                    // Weights are ¼, ½, ¼ over pixels n − 1, n and n + 1. Since n ≤ 4, n + 1 stays
                    // in the group. For example, a Cb of 600 between 500 and 520 gives 300 + 125 +
                    // 130 = 555.
                    c[0] = 0.5 * cb[n] + 0.25 * (n ? cb[n - 1] : leftCb) + 0.25 * cb[n + 1];
                    c[1] = 0.5 * cr[n] + 0.25 * (n ? cr[n - 1] : leftCr) + 0.25 * cr[n + 1];
                }
                samples[2 * n] = Round10(c[0]);
                samples[2 * n + 2] = Round10(c[1]);
            }
            // The last pixel's unfiltered chroma becomes the next group's left neighbour.
            leftCb = cb[5];
            leftCr = cr[5];
            for (int w = 0; w < 4; ++w) {
                // Word w holds samples 3w, 3w+1 and 3w+2 at bits 0, 10 and 20, leaving the top two
                // bits zero.
                store_le32(d + 16 * group + 4 * w, static_cast<uint32_t>(samples[3 * w]) |
                                                       static_cast<uint32_t>(samples[3 * w + 1]) << 10 |
                                                       static_cast<uint32_t>(samples[3 * w + 2]) << 20);
            }
        }
    }
}

// T[c / 64] × (1 − f) + T[c / 64 + 1] × f, f = (c mod 64) / 64.
double LookUp16(const LookUpTable& table, uint16_t c) {
    // With c = 130, i is 2 and f is 2/64, giving table[2]·62/64 + table[3]·2/64. With c = 65535, i
    // is 1023, so entry 1024 is read.
    const int i = c / 64;
    const double f = (c % 64) / 64.0;
    return table[i] * (1 - f) + table[i + 1] * f;
}

// Entries anywhere in -2 … 2, so rows and signs differ from the standard ones.
ColorMatrix RandomMatrix(uint32_t seed) {
    // The fixed seed makes each seed give the same matrix on every run.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> entry(-2.0, 2.0);
    ColorMatrix m;
    for (double& v : m) v = entry(random);
    return m;
}

struct EncoderSetup {
    std::string what;
    ColorMatrix matrix;
    LookUpTable table;
    bool everyGeometry = false;  // else the two-row ones, to keep the suite quick
};

// Standard and random matrices, identity and random tables, a table
// with infinities and NaN, and a matrix whose sums overflow.
std::vector<EncoderSetup> Setups(int tableTop) {
    ColorMatrix rec709;
    MakeRec709EncodeColorMatrix(rec709);
    // The infinities and NaN reach the model's sums. Round10 sends +∞ to 1023, −∞ to 0, and NaN
    // (including ∞ − ∞) to 0, and the encoders must do the same.
    LookUpTable broken = reference::RandomTable(21, tableTop);
    broken[0] = -std::numeric_limits<double>::infinity();
    broken[7] = std::numeric_limits<double>::quiet_NaN();
    broken[tableTop / 2] = std::numeric_limits<double>::infinity();
    ColorMatrix huge = Encode601();
    for (double& v : huge) v *= 1e307;
    // Only the random-matrix setup runs every geometry.
    return {{"601, identity", Encode601(), Linear()},
            {"709, random table", rec709, reference::RandomTable(5, tableTop)},
            {"random matrix and table", RandomMatrix(9), reference::RandomTable(13, tableTop), true},
            {"601, infinities and NaN", Encode601(), broken},
            {"overflowing matrix", huge, reference::RandomTable(17, tableTop)}};
}

struct EncoderCase {
    const char* name;
    // The same signature as TranslateARGBTov210 and TranslateB64ATov210, so either can sit in a
    // case.
    int (*translator)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&, unsigned char,
                      unsigned char);
    FrameLayout layout;
    int pixelBytes;
    int tableTop;
    // Builds the pixel reader for one setup's table.
    std::function<PixelRgb(const LookUpTable&)> rgb;
};

const EncoderCase kEncoderCases[] = {
    {"ARGB",
     TranslateARGBTov210,
     {FourBytePixelLine, V210Line},
     4,
     256,
     [](const LookUpTable& t) -> PixelRgb {
         // Reads blue from byte 3, green from 2 and red from 1. Each byte indexes the table
         // directly and the result is scaled by 4 to the 10-bit range. The lambda holds `t` by
         // reference, so it is used only while its setup lives.
         return [&t](const uint8_t* p) { return std::array<double, 3>{t[p[3]] * 4, t[p[2]] * 4, t[p[1]] * 4}; };
     }},
    {"B64A",
     TranslateB64ATov210,
     {B64ALine, V210Line, kB64aRowMultiple, kRowMultiple},
     8,
     1024,
     [](const LookUpTable& t) -> PixelRgb {
         return [&t](const uint8_t* p) {
             // Reads big-endian 16-bit samples: blue at offset 6, green at 4, red at 2.
             return std::array<double, 3>{LookUp16(t, load_be16(p + 6)), LookUp16(t, load_be16(p + 4)),
                                          LookUp16(t, load_be16(p + 2))};
         };
     }},
};

class V210EncoderLanes : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(V210EncoderLanes, GiveTheLiteralRuleAtEveryLevel) {
    const EncoderCase& c = GetParam();
    for (const EncoderSetup& setup : Setups(c.tableTop)) {
        const PixelRgb rgb = c.rgb(setup.table);
        std::vector<Geometry> geometries = DifferentialGeometries(c.layout, 12);
        // Keeps only the two-row geometries unless the setup asks for every geometry.
        if (!setup.everyGeometry) std::erase_if(geometries, [](const Geometry& g) { return g.height != 2; });
        for (bool filter : {false, true}) {
            SCOPED_TRACE(setup.what + (filter ? ", filter" : ""));
            const TranslatorBodyCall model = [&](const char* s, char* d, const Geometry& g) {
                EncodeModel(s, d, g, c.pixelBytes, c.layout.srcMultiple, setup.matrix, filter, rgb);
            };
            const TranslatorBodyCall translator = [&](const char* s, char* d, const Geometry& g) {
                c.translator(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, setup.matrix, setup.table, filter,
                             1);
            };
            ForEachVectorLevel([&] {
                // Restarting the seed at each level gives every level the same source bytes for
                // each geometry.
                uint32_t seed = 300;
                for (const Geometry& g : geometries) {
                    ASSERT_TRUE(SameBytes(c.layout, g, seed++, model, translator)) << Describe(g);
                }
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachEncoder, V210EncoderLanes, ::testing::ValuesIn(kEncoderCases),
                         [](const ::testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

// Saturated and dark pixels push the filtered chroma and the luma to both
// ends of the 10-bit range, where the rounding clamps.
TEST(V210EncoderClamps, BothEndsOfTheRange) {
    const FrameLayout layout{FourBytePixelLine, V210Line};
    const SourceFill extremes = [](GuardedFrame& src, uint32_t seed) {
        std::mt19937 random(seed);
        // Every byte, alpha included, is 0 or 255 at random.
        for (size_t i = 0; i < src.size(); ++i) src.data()[i] = random() % 2 ? 255 : 0;
    };
    LookUpTable steep;
    // Entries run from −64 to 318.5, which become −256 and 1274 after the ×4 scaling. Luma and
    // filtered chroma therefore pass both ends of 0 … 1023 and clamp.
    for (int i = 0; i < kLookUpTableSize; ++i) steep[i] = i * 1.5 - 64;
    const ColorMatrix m = Encode601();
    const PixelRgb rgb = [&](const uint8_t* p) {
        return std::array<double, 3>{steep[p[3]] * 4, steep[p[2]] * 4, steep[p[1]] * 4};
    };
    ForEachVectorLevel([&] {
        // Widths of one pixel, exactly one group, just around two groups, and a full line.
        for (int width : {1, 6, 11, 12, 13, 1920}) {
            const Geometry g{width, 2, static_cast<int>(FourBytePixelLine(width)), static_cast<int>(V210Line(width))};
            const TranslatorBodyCall model = [&](const char* s, char* d, const Geometry& geometry) {
                EncodeModel(s, d, geometry, 4, kRowMultiple, m, true, rgb);
            };
            const TranslatorBodyCall translator = [&](const char* s, char* d, const Geometry& geometry) {
                // The filter is always on, so the clamps are also checked on filtered chroma.
                TranslateARGBTov210(s, d, geometry.width, geometry.height, geometry.srcRowBytes, geometry.dstRowBytes,
                                    m, steep, 1, 1);
            };
            ASSERT_TRUE(SameBytes(layout, g, static_cast<uint32_t>(width), model, translator, extremes))
                << Describe(g);
        }
    });
}

// A frame of 65536 pixels or more looks every 16-bit sample up once for
// all; here each channel meets every one of the 65536 values, and the
// width leaves a partial last group.
TEST(V210EncoderSampleTable, EverySixteenBitSampleOfALargeFrame) {
    // 1030 × 64 = 65920 pixels, which is at least 65536. 1030 = 6 × 171 + 4, so each row's last
    // group has two zero pixels.
    const int width = 1030, height = 64;
    const FrameLayout layout{B64ALine, V210Line, kB64aRowMultiple, kRowMultiple};
    const Geometry g{width, height, static_cast<int>(B64ALine(width)), static_cast<int>(V210Line(width))};
    const SourceFill everyValue = [&](GuardedFrame& src, uint32_t seed) {
        std::mt19937 random(seed);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto n = static_cast<uint16_t>((y * width + x) % 65536);
                // Red takes each n. Green's n × 7 + 12345 is wrapped to 16 bits, and since 7 is
                // odd it also meets every value as n does. Blue takes 65535 − n. Alpha alone uses
                // the seed.
                PutB64A(src.row(y), x, {static_cast<uint16_t>(random()), n, static_cast<uint16_t>(n * 7 + 12345),
                                        static_cast<uint16_t>(65535 - n)});
            }
        }
    };
    // The B64A case.
    const EncoderCase& b64a = kEncoderCases[1];
    for (const EncoderSetup& setup : Setups(1024)) {
        const PixelRgb rgb = b64a.rgb(setup.table);
        for (bool filter : {false, true}) {
            SCOPED_TRACE(setup.what + (filter ? ", filter" : ""));
            const TranslatorBodyCall model = [&](const char* s, char* d, const Geometry& geometry) {
                EncodeModel(s, d, geometry, 8, kB64aRowMultiple, setup.matrix, filter, rgb);
            };
            const TranslatorBodyCall translator = [&](const char* s, char* d, const Geometry& geometry) {
                TranslateB64ATov210(s, d, geometry.width, geometry.height, geometry.srcRowBytes, geometry.dstRowBytes,
                                    setup.matrix, setup.table, filter, 1);
            };
            ForEachVectorLevel([&] { ASSERT_TRUE(SameBytes(layout, g, 7, model, translator, everyValue)); });
        }
    }
}

}  // namespace
