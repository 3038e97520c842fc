/*
 * Checks the look-up-table builders, each of which fills a table of floating-point outputs indexed
 * by input code. Every table starts filled with a sentinel, so a test can tell the entries a
 * builder wrote from the ones it skipped. Gamma arguments are 16.16 fixed-point integers.
 * TranslateGammaARGB8_CPU is driven with a hand-edited identity table to check rounding, clamping
 * and alpha pass-through.
 */
#include "classes/mavklut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Marks entries that no builder call has written; any entry still equal to it was skipped.
constexpr double kUntouched = -777.0;

LookUpTable Sentinels() {
    LookUpTable table;
    table.fill(kUntouched);
    return table;
}

// Gammas are 16.16 fixed point: 0x10000 is 1.0, 0x1CCCC is 117964 / 65536 ≈ 1.8, and 0x23333 is
// 144179 / 65536 ≈ 2.2.
constexpr int32_t kGamma1 = 0x10000;
constexpr int32_t kGamma18 = 0x1CCCC;
constexpr int32_t kGamma22 = 0x23333;

}  // namespace

TEST(LookUpTableBuilders, LinearIsIdentityWithRepeatedLastEntry) {
    LookUpTable table = Sentinels();
    MakeLinearLUT(table);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(table[i], i);
    EXPECT_EQ(table[1024], 1023);
}

TEST(LookUpTableBuilders, PowerCurvesFollowTheExponentOverTheirRange) {
    struct Case {
        void (*make)(LookUpTable&, int32_t, int32_t);
        int black, span, top;
        const char* name;
    };
    const Case cases[] = {
        {MakePowerLUT8_255, 0, 255, 255, "8_255"},
        {MakePowerLUT8_219, 16, 219, 255, "8_219"},
        {MakePowerLUT10_1023, 0, 1023, 1023, "10_1023"},
        {MakePowerLUT10_876, 64, 876, 1023, "10_876"},
    };
    // The expected exponent is the first gamma argument over the second, 2.2 / 1.8 ≈ 1.222.
    const double exponent = (kGamma22 / 65536.0) / (kGamma18 / 65536.0);
    for (const auto& c : cases) {
        LookUpTable table = Sentinels();
        c.make(table, kGamma22, kGamma18);
        for (int i = 0; i <= c.top; ++i) {
            // Only codes from black to black + span - 1 follow the curve, and the rest of 0..top
            // stay identity. For 10_876 the curve covers 64..939, while 0..63 and 940..1023 are
            // unchanged.
            const bool inCurve = i >= c.black && i < c.black + c.span;
            const double want =
                inCurve ? c.black + c.span * std::pow(double(i - c.black) / c.span, exponent) : i;
            ASSERT_DOUBLE_EQ(table[i], want) << c.name << " entry " << i;
        }
        // top + 1 repeats top and everything above it keeps the sentinel. The midpoint 64 + 438 =
        // 502 for 10_876 maps below itself because the exponent exceeds 1.
        EXPECT_EQ(table[c.top + 1], table[c.top]) << c.name;
        // The curve bends: mid-range comes out darker than the input.
        EXPECT_LT(table[c.black + c.span / 2], c.black + c.span / 2) << c.name;
        for (int i = c.top + 2; i < kLookUpTableSize; ++i)
            ASSERT_EQ(table[i], kUntouched) << c.name << " entry " << i;
    }
}

TEST(LookUpTableBuilders, ZeroOrNegativeGammaGivesIdentity) {
    // A zero or negative value in either position yields identity, checked with both the 10_1023
    // and the 8_219 builder.
    const int32_t pairs[][2] = {{0, kGamma22}, {kGamma22, 0}, {-kGamma18, kGamma22}, {kGamma18, -1}};
    for (const auto& p : pairs) {
        LookUpTable table = Sentinels();
        MakePowerLUT10_1023(table, p[0], p[1]);
        for (int i = 0; i < 1024; ++i) ASSERT_DOUBLE_EQ(table[i], i) << p[0] << "/" << p[1];
        MakePowerLUT8_219(table, p[0], p[1]);
        for (int i = 0; i < 256; ++i) ASSERT_DOUBLE_EQ(table[i], i) << p[0] << "/" << p[1];
    }
}

TEST(LookUpTableBuilders, GammaValueCurves) {
    struct Case {
        double gamma;
        bool video, encode;
        double in, out;
    };
    // With video set, the gamma argument is ignored and the Rec. 709 curve applies: 4.5x on the
    // toe and 1.099x^0.45 - 0.099 above it. Decoding inverts both with the exponent 2.22222 as
    // written, which DOUBLE_EQ makes exact. Without video, encoding is x^(1/gamma) and decoding is
    // x^gamma.
    const Case cases[] = {
        {0, true, true, 0.01, 0.045},                                      // linear toe
        {0, true, true, 0.5, 1.099 * std::pow(0.5, 0.45) - 0.099},         // power part
        {0, true, false, 0.045, 0.01},                                     // toe undone
        {0, true, false, 0.5, std::pow(0.599 / 1.099, 2.22222)},           // literal exponent
        {2.0, false, true, 0.25, 0.5},
        {2.0, false, false, 0.5, 0.25},
        {7.0, true, true, 0.01, 0.045},                                    // gamma ignored
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(getGammaValue(c.gamma, c.video, c.in, c.encode), c.out)
            << c.gamma << " " << c.video << " " << c.encode << " " << c.in;
}

TEST(LookUpTableBuilders, GammaLUTBetweenPowersIsThePowerCurve) {
    LookUpTable table = Sentinels();
    LookUpTable power = Sentinels();
    // Between two plain powers the gamma builder matches the 10_1023 power builder entry for
    // entry, sentinels included, since whole tables are compared.
    MakeGammaLUT(table, kGamma18, kGamma22, false);
    MakePowerLUT10_1023(power, kGamma18, kGamma22);
    EXPECT_EQ(table, power);

    table = Sentinels();
    MakeGammaLUT(table, kGamma22, kGamma22, false);
    for (int i = 0; i < 1024; ++i) ASSERT_DOUBLE_EQ(table[i], i);

    // Eight bits: the curve covers 0-256 (256 repeating 255) and the identity
    // of the equal-gamma first pass stays above it.
    table = Sentinels();
    MakeGammaLUT(table, kGamma18, kGamma18, true);
    // Every entry is checked, so with the 8-bit flag no sentinel survives: 0..255 are identity,
    // 256 repeats 255, and the 10-bit identity pass leaves 1024 at 1023.
    for (int i = 0; i < kLookUpTableSize; ++i) {
        const double want = i == 256 ? 255 : i == 1024 ? 1023 : i;
        ASSERT_DOUBLE_EQ(table[i], want) << i;
    }
}

TEST(LookUpTableBuilders, GammaLUTThroughTheVideoCurve) {
    LookUpTable table = Sentinels();
    MakeGammaLUT(table, kRec709Gamma, kRec709Gamma, false);
    // The decoding exponent is not exactly 1 / 0.45 and the two thresholds
    // meet only approximately: about a quarter of a code at worst.
    for (int i = 0; i < 1024; ++i) ASSERT_NEAR(table[i], i, 0.26) << i;
    EXPECT_EQ(table[1024], table[1023]);

    table = Sentinels();
    // Decoding the video curve at 10 bits scales by 1023, so entry 512 is ((512/1023 +
    // 0.099)/1.099)^2.22222 × 1023, and both ends come out exact.
    MakeGammaLUT(table, kRec709Gamma, kGamma1, false);
    EXPECT_EQ(table[0], 0.0);
    EXPECT_DOUBLE_EQ(table[1023], 1023.0);
    EXPECT_EQ(table[1024], table[1023]);
    EXPECT_DOUBLE_EQ(table[512], std::pow((512 / 1023.0 + 0.099) / 1.099, 2.22222) * 1023);

    // Eight bits with the video curve writes 0-256 only.
    table = Sentinels();
    MakeGammaLUT(table, kGamma1, kRec709Gamma, true);
    // At 8 bits the scale is 255, so entry 2 lies on the toe: 4.5 × 2/255 × 255 = 9.
    EXPECT_DOUBLE_EQ(table[2], 4.5 * (2 / 255.0) * 255);
    EXPECT_EQ(table[256], table[255]);
    for (int i = 257; i < kLookUpTableSize; ++i) ASSERT_EQ(table[i], kUntouched) << i;
}

TEST(LookUpTableBuilders, CineonToLinear) {
    LookUpTable table = Sentinels();
    MakeCineonToLinear8LUT(table);
    for (int c = 0; c <= 95; ++c) ASSERT_NEAR(table[c], 0.0, 1e-9) << c;
    for (int c = 0; c < kLookUpTableSize; ++c) ASSERT_GE(table[c], 0.0) << c;
    for (int c = 685; c < kLookUpTableSize; ++c) ASSERT_EQ(table[c], 255.0) << c;
    for (int c = 96; c < 685; ++c) ASSERT_LT(table[c - 1], table[c]) << c;
    // Entry 400 is checked against 10^(-285/300) × gain - (gain - 255), about 26.1. The same
    // expression gives exactly 0 at code 95 and 255 at code 685, the two ends the loops above
    // check.
    const double black = std::pow(10.0, -590 / 300.0);
    const double gain = 255 / (1 - black);
    EXPECT_NEAR(table[400], std::pow(10.0, -285 / 300.0) * gain - (gain - 255), 1e-9);
}

TEST(LookUpTableBuilders, FilmStreamAndLinearVariableClampToTheirDepth) {
    LookUpTable table = Sentinels();
    // With gain 1 and offset 0, entry 0 is 1 / 0.02714 × 0.0625 ≈ 2.30 and entry 500 is ten times
    // that.
    MakeFilmStreamToLinear8LUT(table, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(table[0], 1 / 0.02714 * 0.0625);
    EXPECT_DOUBLE_EQ(table[500], 10 / 0.02714 * 0.0625);
    EXPECT_EQ(table[1024], 255.0);
    // The 10-bit builder adds the offset before the gain and scales by 0.25: (368.46 - 40) × 2 ×
    // 0.25 ≈ 164.2 at entry 500. At entry 0 the result is negative, so it clamps to 0.
    MakeFilmStreamToLinear10LUT(table, 2.0, -40.0);
    EXPECT_DOUBLE_EQ(table[500], (10 / 0.02714 - 40) * 2 * 0.25);
    EXPECT_EQ(table[0], 0.0);  // offset below zero
    EXPECT_EQ(table[1024], 1023.0);

    MakeLinearVariableLUT(table, 1.0, 0.0);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(table[i], i);
    EXPECT_EQ(table[1024], 1023.0);
    // The offset is again added before the gain: (110 - 10) × 0.5 = 50, while (5 - 10) × 0.5 is
    // negative and clamps to 0.
    MakeLinearVariableLUT(table, 0.5, -10.0);
    EXPECT_EQ(table[5], 0.0);
    EXPECT_EQ(table[110], 50.0);
}

TEST(LookUpTableBuilders, RangeConversions) {
    LookUpTable table = Sentinels();
    MakeSMPTEToFullRangeLUT(table);
    struct Point {
        int index;
        double value;
    };
    // Conversion to full range subtracts 64 and scales by 1023/876, clamped to 0..1023, so entry
    // 502 gives 438 × 1023/876 = 511.5.
    for (const Point p : {Point{0, 0}, {64, 0}, {65, 1023 / 876.0}, {502, 438 * 1023 / 876.0},
                          {939, 875 * 1023 / 876.0}, {940, 1023}, {1024, 1023}})
        EXPECT_NEAR(table[p.index], p.value, 1e-9) << "to full " << p.index;

    MakeFullRangeToSMPTELUT(table);
    // The reverse scales by 876/1023 and adds 64 without clamping, so entry 1024 runs just past
    // 940.
    for (const Point p : {Point{0, 64}, {1023, 940}, {1024, 940 + 876 / 1023.0}})
        EXPECT_NEAR(table[p.index], p.value, 1e-9) << "to video " << p.index;
}

TEST(LookUpTableBuilders, TranslateGammaARGB8RoundsClampsAndKeepsAlpha) {
    LookUpTable table;
    MakeLinearLUT(table);
    table[10] = -3.2;
    table[11] = 254.6;
    table[12] = std::numeric_limits<double>::quiet_NaN();
    table[13] = std::numeric_limits<double>::infinity();
    table[14] = 99.49;
    table[15] = 1e300;
    // Two rows of two pixels with row bytes 10, which advance by 8: the
    // second row starts inside the first row's slack.
    const std::vector<uint8_t> source = {
        200, 10, 11, 12, 7, 13, 14, 15,  //
        0xEE, 1, 250, 0, 0, 255, 3, 4,   //
        9, 9,
    };
    std::vector<uint8_t> out(18, 0x55);
    // Byte 0 of each pixel is copied and bytes 1-3 go through the table. So 254.6 rounds to 255
    // and 99.49 to 99, -3.2 and NaN become 0, and infinity and 1e300 clamp to 255.
    EXPECT_EQ(TranslateGammaARGB8_CPU(reinterpret_cast<const char*>(source.data()),
                                      reinterpret_cast<char*>(out.data()), 2, 2, 10, 10, table),
              0);
    const std::vector<uint8_t> want = {
        200, 0, 255, 0, 7, 255, 99, 255,  // -3.2, 254.6, NaN; inf, 99.49, 1e300
        0xEE, 1, 250, 0, 0, 255, 3, 4,    // alpha copied, identity
        0x55, 0x55,
    };
    EXPECT_EQ(out, want);

    std::vector<uint8_t> untouched(18, 0x55);
    // With the second count at zero, nothing is written.
    TranslateGammaARGB8_CPU(reinterpret_cast<const char*>(source.data()),
                            reinterpret_cast<char*>(untouched.data()), 2, 0, 8, 8, table);
    EXPECT_EQ(untouched, std::vector<uint8_t>(18, 0x55));
}
