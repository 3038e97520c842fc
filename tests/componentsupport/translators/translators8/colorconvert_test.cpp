/*
 * Checks the colour translators against independent models. The four matrix translators between
 * '2vuy' and ARGB or 'b64a' must match the literal one-pixel models byte for byte at each vector
 * level. A few hand-set pixels pin known BT.601 results. 'b64a' to ARGB is checked over all 65536
 * sample values, for both its scalar level table and its vector rule. The harness fills guarded
 * frames from a seed, runs model and translator over many geometries and compares their bytes.
 * LastTranslatorBody reports the body taken by the most recent call, so a test must call the
 * translator before reading it.
 */
#include "componentsupport/translators/colorconvert.h"

#include <gtest/gtest.h>

#include <random>

#include "componentsupport/translators/translatorconvention.h"
#include "referencemodels.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

using MatrixTranslator = int (*)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&,
                                 unsigned char, unsigned char);
using MatrixModel = void (*)(const char*, char*, const Geometry&, const ColorMatrix&, const LookUpTable&, bool);

// One translator under test: the key that names its test, the call and its model, the frame layout
// the harness sizes rows from, the size passed to the random table builder, and whether the
// standard matrices are built as decode or encode ones.
struct MatrixCase {
    const char* key;
    MatrixTranslator translator;
    MatrixModel model;
    FrameLayout layout;
    int tableTop;
    bool decode;
};

// The 'b64a' cases give the 16-bit side kB64aRowMultiple and the '2vuy' side kRowMultiple,
// matching the multiples the models pass to SourceRow and DestinationRow.
const MatrixCase kMatrixCases[] = {
    {"TwoVuyToARGB", Translate2vuyToARGB, models::Model2vuyToARGB, {TwoVuyLine, FourBytePixelLine}, 256, true},
    {"ARGBTo2vuy", TranslateARGBTo2vuy, models::ModelARGBTo2vuy, {FourBytePixelLine, TwoVuyLine}, 256, false},
    {"TwoVuyToB64A",
     Translate2vuyToB64A,
     models::Model2vuyToB64A,
     {TwoVuyLine, B64ALine, kRowMultiple, kB64aRowMultiple},
     1024,
     true},
    {"B64ATo2vuy",
     TranslateB64ATo2vuy,
     models::ModelB64ATo2vuy,
     {B64ALine, TwoVuyLine, kB64aRowMultiple, kRowMultiple},
     1024,
     false},
};

// A matrix near the given one with every entry disturbed, so no entry is 0
// and rows differ.
ColorMatrix Disturbed(const ColorMatrix& m, uint32_t seed) {
    // The seed is fixed, so each call with the same seed gives the same matrix and a failure
    // reproduces; each entry moves by up to 0.05 either way.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> wobble(-0.05, 0.05);
    ColorMatrix out = m;
    for (double& v : out) v += wobble(random);
    return out;
}

}  // namespace

// The matrix translators give the literal one-pixel rule's bytes at every
// vector level, for the standard matrices and disturbed ones, identity and
// random tables, with and without the filter.
class MatrixTranslators : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixTranslators, SameBytesAsTheLiteralRule) {
    const MatrixCase& c = GetParam();
    ColorMatrix rec601, rec709;
    if (c.decode) {
        MakeRec601DecodeColorMatrix(rec601);
        MakeRec709DecodeColorMatrix(rec709);
    } else {
        MakeRec601EncodeColorMatrix(rec601);
        MakeRec709EncodeColorMatrix(rec709);
    }
    LookUpTable identity;
    MakeLinearLUT(identity);
    // There are three matrix and table pairs. The 601 matrix with an identity table tests the
    // matrix alone. The 709 matrix with a random table exercises the lookup. The disturbed matrix
    // has no zero coefficient that could hide a wrong index.
    const struct {
        const char* what;
        ColorMatrix matrix;
        LookUpTable table;
    } setups[] = {
        {"601, identity", rec601, identity},
        {"709, random table", rec709, reference::RandomTable(5, c.tableTop)},
        {"disturbed, random table", Disturbed(rec601, 9), reference::RandomTable(13, c.tableTop)},
    };
    for (const auto& setup : setups) {
        for (bool filter : {false, true}) {
            SCOPED_TRACE(std::string(setup.what) + (filter ? ", filter" : ""));
            // Both lambdas capture setup and filter by reference; they are only called inside this
            // iteration, while those references are live.
            const TranslatorBodyCall model = [&](const char* s, char* d, const Geometry& g) {
                c.model(s, d, g, setup.matrix, setup.table, filter);
            };
            const TranslatorBodyCall translator = [&](const char* s, char* d, const Geometry& g) {
                // The final argument 1 permits a vector body, so the level loop below has bodies
                // to vary.
                c.translator(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, setup.matrix, setup.table,
                             filter, 1);
            };
            ForEachVectorLevel([&] {
                // The seed restarts at 100 for each level, so every level is fed the same frames
                // and any difference shows up at the same geometry.
                uint32_t seed = 100;
                for (const Geometry& g : DifferentialGeometries(c.layout, 4)) {
                    ASSERT_TRUE(SameBytes(c.layout, g, seed++, model, translator)) << Describe(g);
                }
            });
        }
    }
}

// The name generator turns each key into the test-name suffix, so googletest requires keys to be
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EachTranslator, MatrixTranslators, ::testing::ValuesIn(kMatrixCases),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) { return std::string(info.param.key); });

TEST(Translate2vuyToARGB, WhiteAndBlackThroughBT601) {
    ColorMatrix matrix;
    MakeRec601DecodeColorMatrix(matrix);
    LookUpTable table;
    MakeLinearLUT(table);
    struct Case {
        Pair8 in;
        Argb8 out;
    };
    // The pairs are (cb, y0, cr, y1). Luma 235 with neutral chroma is video-range white and must
    // decode to 255 in every component. Luma 16 is video-range black and must decode to 0, with
    // alpha 255.
    constexpr Case cases[] = {{{128, 235, 128, 235}, {255, 255, 255, 255}}, {{128, 16, 128, 16}, {255, 0, 0, 0}}};
    for (const auto& c : cases) {
        GuardedFrame src(1, 8, 8);
        GuardedFrame dst(1, 16, 16);
        // Both pairs carry the same chroma, so the filter argument 1 passed below averages equal
        // values and cannot move the result.
        Put2vuyPair(src.row(0), 0, c.in);
        Put2vuyPair(src.row(0), 1, c.in);
        // Width 4 is two pairs; source row bytes 8 and destination row bytes 16 are exactly one
        // row of each.
        Translate2vuyToARGB(src.base(), dst.base(), 4, 1, 8, 16, matrix, table, 1, 1);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetARGB(dst.row(0), x), c.out) << x;
    }
}

TEST(TranslateARGBTo2vuy, WhiteAndBlackThroughBT601) {
    ColorMatrix matrix;
    MakeRec601EncodeColorMatrix(matrix);
    LookUpTable table;
    MakeLinearLUT(table);
    struct Case {
        Argb8 in;
        Pair8 out;
    };
    constexpr Case cases[] = {{{255, 255, 255, 255}, {128, 235, 128, 235}}, {{255, 0, 0, 0}, {128, 16, 128, 16}}};
    for (const auto& c : cases) {
        // Every pixel has the same colour with neutral chroma, so the 0.25/0.5/0.25 mix gives the
        // same chroma even with the neutral start, and both filter settings must give identical
        // pairs.
        for (unsigned char filter : {0, 1}) {
            GuardedFrame src(1, 32, 32);
            GuardedFrame dst(1, 16, 16);
            for (int x = 0; x < 8; ++x) PutARGB(src.row(0), x, c.in);
            TranslateARGBTo2vuy(src.base(), dst.base(), 8, 1, 32, 16, matrix, table, filter, 1);
            for (int p = 0; p < 4; ++p) EXPECT_EQ(Get2vuyPair(dst.row(0), p), c.out) << p;
        }
    }
}

// Under the filter the first pair mixes in 0.25 of the neutral 128 that
// stands for the pair before the row.
TEST(TranslateARGBTo2vuy, FilterStartsTheRowFromNeutralChroma) {
    ColorMatrix matrix;
    MakeRec601EncodeColorMatrix(matrix);
    LookUpTable table;
    MakeLinearLUT(table);
    GuardedFrame src(1, 16, 16);
    GuardedFrame dst(1, 8, 8);
    // Pair 0 is pure red and pair 1 is white, so the filter shows on both: red is pulled toward
    // the neutral start, and white is pulled toward the red on its left.
    PutARGB(src.row(0), 0, {255, 255, 0, 0});
    PutARGB(src.row(0), 1, {255, 255, 0, 0});
    PutARGB(src.row(0), 2, {255, 255, 255, 255});
    PutARGB(src.row(0), 3, {255, 255, 255, 255});
    const double redCb = matrix[2] * 255 + 128, redCr = matrix[8] * 255 + 128;  // about 90.2 and 240.0
    for (unsigned char filter : {0, 1}) {
        TranslateARGBTo2vuy(src.base(), dst.base(), 4, 1, 16, 8, matrix, table, filter, 1);
        const Pair8 red = Get2vuyPair(dst.row(0), 0), white = Get2vuyPair(dst.row(0), 1);
        if (filter) {
            EXPECT_EQ(red.cb, static_cast<int>(0.5 * redCb + 0.25 * 128 + 0.25 * redCb + 0.5));  // 100, not 90
            EXPECT_EQ(red.cr, static_cast<int>(0.5 * redCr + 0.25 * 128 + 0.25 * redCr + 0.5));
            // White's own chroma is 128, and its filtered cb takes a quarter of red's cb as the
            // pixel before it: 64 + 22.55 + 32 + 0.5 = 119.05, so 119.
            EXPECT_EQ(white.cb, static_cast<int>(0.5 * 128 + 0.25 * redCb + 0.25 * 128 + 0.5));
        } else {
            EXPECT_EQ(red.cb, static_cast<int>(redCb + 0.5));
            EXPECT_EQ(white.cb, 128);
        }
        EXPECT_EQ(red.y0, 81);  // BT.601 red: 81.48
    }
}

TEST(Translate2vuyToB64A, WhiteThroughAnIdentityTable) {
    ColorMatrix matrix;
    MakeRec601DecodeColorMatrix(matrix);
    LookUpTable table;
    MakeLinearLUT(table);
    GuardedFrame src(1, 4, 4);
    GuardedFrame dst(1, 16, 16);
    Put2vuyPair(src.row(0), 0, {128, 235, 128, 235});
    // Width 2 is one pair, and the destination holds two 8-byte 'b64a' pixels in its 16 bytes.
    Translate2vuyToB64A(src.base(), dst.base(), 2, 1, 4, 16, matrix, table, 1, 1);
    for (int x = 0; x < 2; ++x) EXPECT_EQ(GetB64A(dst.row(0), x), (Argb16{65535, 65280, 65280, 65280}));
}

// ---- 'b64a' -> ARGB through levels ----

namespace {

// One row of every 16-bit value: 16384 pixels of four components.
GuardedFrame EverySixteenBitValue() {
    // The 131072 bytes hold 65536 big-endian 16-bit samples, read as 16384 four-component pixels;
    // the frame is then set read-only before it is shared by both calls.
    GuardedFrame src(1, 131072, 131072, 0);
    for (int v = 0; v < 65536; ++v) store_be16(src.row(0) + 2 * v, static_cast<uint16_t>(v));
    src.SetReadOnly(true);
    return src;
}

}  // namespace

TEST(TranslateB64AToARGB, EverySampleOnBothBodies) {
    const GuardedFrame src = EverySixteenBitValue();
    const models::B64ALevelTable table(0, 65535, 0, 255);
    const models::B64AVectorRule rule(0, 65535, 0, 255);
    GuardedFrame scalar(1, 65536, 65536, 0), vector(1, 65536, 65536, 0);
    auto* base = const_cast<char*>(reinterpret_cast<const char*>(src.data()));
    // The last argument selects the body: 0 forces the scalar level table, 1 permits the vector
    // rule, and the check two lines down confirms the vector body ran.
    ASSERT_EQ(TranslateB64AToARGB(base, scalar.base(), 16384, 1, 131072, 65536, 0, 65535, 0, 255, 0), 0);
    ASSERT_EQ(TranslateB64AToARGB(base, vector.base(), 16384, 1, 131072, 65536, 0, 65535, 0, 255, 1), 0);
    ASSERT_EQ(LastTranslatorBody(), TranslatorBody::kVector);
    int lower = 0;
    for (int v = 0; v < 65536; ++v) {
        // Each output byte comes from one input sample, so index v of either frame is the image of
        // value v.
        const int s = scalar.row(0)[v], w = vector.row(0)[v];
        ASSERT_EQ(s, table(static_cast<uint16_t>(v))) << v;
        ASSERT_EQ(w, rule(static_cast<uint16_t>(v))) << v;
        // The bodies differ by at most one, and the vector result is never above the scalar one,
        // because the table index rounds with (v + 32) / 64 while the rule truncates with v >> 6.
        ASSERT_TRUE(w == s || w == s - 1) << v << ": " << w << " against " << s;
        lower += w < s;
    }
    EXPECT_NEAR(lower / 65536.0, 0.2, 0.05);  // about one in five
    struct Case {
        uint16_t v;
        uint8_t scalar, vector;
    };
    // Take v = 1441. The table uses entry 23: 23 × 16335 + 32768 = 408473, and >> 16 gives 6. The
    // rule uses step 22: 22 × 1020 + 2048 = 24488, and >> 12 gives 5. For 32768 both give 128.
    constexpr Case stated[] = {{65535, 255, 255}, {0, 0, 0}, {32768, 128, 128}, {1441, 6, 5}};
    for (const auto& c : stated) {
        EXPECT_EQ(scalar.row(0)[c.v], c.scalar) << c.v;
        EXPECT_EQ(vector.row(0)[c.v], c.vector) << c.v;
    }
}

TEST(TranslateB64AToARGB, VideoRangeSourceLevels) {
    GuardedFrame src(1, 128, 128, 0);
    GuardedFrame dst(1, 64, 64, 0);
    // The video-range extremes 4096 and 60160 must stretch to 0 and 255 in both bodies. With these
    // levels the rule's scale is 255 × 4096 / 876 = 1192, which fits, so permission 1 takes the
    // vector body.
    for (int x = 0; x < 16; ++x) PutB64A(src.row(0), x, {60160, 4096, 60160, 4096});
    for (unsigned char permission : {0, 1}) {
        TranslateB64AToARGB(src.base(), dst.base(), 16, 1, 128, 64, 4096, 60160, 0, 255, permission);
        EXPECT_EQ(LastTranslatorBody(), permission ? TranslatorBody::kVector : TranslatorBody::kScalar);
        EXPECT_EQ(GetARGB(dst.row(0), 9), (Argb8{255, 0, 255, 0}));
    }
}

// Levels less than one 10-bit step apart would divide by zero: refused,
// nothing written, on every road in.
TEST(TranslateB64AToARGB, LevelsWithoutARangeAreRefused) {
    struct Case {
        int srcBlack, srcWhite;
    };
    // In every case the source width shifted right by 6 is 0: 63 >> 6 and 60 >> 6 are 0, as are
    // the equal pairs.
    constexpr Case cases[] = {{0, 0}, {1000, 1063}, {4096, 4096}, {-40, 20}};
    for (const auto& c : cases) {
        GuardedFrame src(2, 128, 128, 0);
        GuardedFrame dst(2, 64, 64, 0);
        src.FillRandom(41);
        for (unsigned char permission : {0, 1}) {
            EXPECT_EQ(
                TranslateB64AToARGB(src.base(), dst.base(), 16, 2, 128, 64, c.srcBlack, c.srcWhite, 0, 255, permission),
                -50);
        }
        // Both named bodies are called directly as well, so each must refuse on its own and not
        // only through the dispatcher.
        EXPECT_EQ(TranslateB64AToARGB_CPU(src.base(), dst.base(), 16, 2, 128, 64, c.srcBlack, c.srcWhite, 0, 255), -50);
        EXPECT_EQ(TranslateB64AToARGB_Altivec(src.base(), dst.base(), 16, 2, 128, 64, c.srcBlack, c.srcWhite, 0, 255),
                  -50);
        EXPECT_TRUE(dst.CanaryIntact()) << c.srcBlack << ".." << c.srcWhite;
    }
}

// Where the vector rule's 16-bit scale would wrap (ranges under about 2048
// in 16-bit units), the scalar body runs; elsewhere the vector body follows
// its rule.
TEST(TranslateB64AToARGB, VectorRuleOnlyWhereItsScaleFits) {
    const GuardedFrame src = EverySixteenBitValue();
    auto* base = const_cast<char*>(reinterpret_cast<const char*>(src.data()));
    struct Case {
        int srcBlack, srcWhite, dstBlack, dstWhite;
        bool fits;
    };
    // Take {0, 2048}: its 32 steps give 255 × 4096 / 32 = 32640, which fits a signed 16-bit scale.
    // {0, 1984} has 31 steps and gives 33693, which does not fit. Reversed source levels give a
    // negative scale of about −1132, which still fits.
    constexpr Case cases[] = {
        {0, 65535, 0, 255, true},     {4096, 60160, 16, 235, true},      {0, 2048, 0, 255, true},
        {0, 1984, 0, 255, false},     {1000, 1064, 0, 255, false},       {0, 8191, 0, 255, true},
        {60000, 1000, 0, 255, true},  {0, 65535, 255, 0, true},          {-65536, 65535, 10, 250, true},
        {0, 65535, 0, 300000, false}, {3000000, 3100000, 0, 255, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(B64AToARGBVectorLevelsFit(c.srcBlack, c.srcWhite, c.dstBlack, c.dstWhite), c.fits) << c.srcWhite;
        const models::B64ALevelTable table(c.srcBlack, c.srcWhite, c.dstBlack, c.dstWhite);
        const models::B64AVectorRule rule(c.srcBlack, c.srcWhite, c.dstBlack, c.dstWhite);
        GuardedFrame dst(1, 65536, 65536, 0);
        // Permission is 1, so only the fit decides which body runs.
        TranslateB64AToARGB(base, dst.base(), 16384, 1, 131072, 65536, c.srcBlack, c.srcWhite, c.dstBlack, c.dstWhite,
                            1);
        EXPECT_EQ(LastTranslatorBody(), c.fits ? TranslatorBody::kVector : TranslatorBody::kScalar);
        for (int v = 0; v < 65536; ++v) {
            const auto sample = static_cast<uint16_t>(v);
            // When the rule fits it is the model, bit for bit; otherwise the scalar level table
            // is.
            ASSERT_EQ(dst.row(0)[v], c.fits ? rule(sample) : table(sample))
                << c.srcBlack << ".." << c.srcWhite << " value " << v;
        }
    }
}

// Narrow source ranges overflowed 32-bit arithmetic in the level table; the
// table saturates as the levels ask.
TEST(TranslateB64AToARGB, NarrowRangesSaturate) {
    GuardedFrame src(1, 32, 32);
    GuardedFrame dst(1, 16, 16);
    // The source range 0..64 is a single 6-bit step, so the table's scale is 16711680 per step.
    // Samples reach an index by (v + 32) / 64: 31 gives index 0, which maps to 0. 32 and 63 give
    // index 1, which clamps to 255. The rule's scale of 1044480 does not fit, so the scalar table
    // runs even with permission 1.
    PutB64A(src.row(0), 0, {0, 63, 64, 65535});
    PutB64A(src.row(0), 1, {32, 31, 95, 96});
    TranslateB64AToARGB(src.base(), dst.base(), 2, 1, 32, 16, 0, 64, 0, 255, 1);
    EXPECT_EQ(GetARGB(dst.row(0), 0), (Argb8{0, 255, 255, 255}));
    EXPECT_EQ(GetARGB(dst.row(0), 1), (Argb8{255, 0, 255, 255}));
}

TEST(TranslateB64AToARGB, DifferentialOverGeometries) {
    const FrameLayout layout{B64ALine, FourBytePixelLine, kB64aRowMultiple, kRowMultiple};
    const models::B64AVectorRule rule(2048, 62000, 5, 250);
    const TranslatorBodyCall model = [&](const char* s, char* d, const Geometry& g) {
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* row = models::SourceRow(s, g, y, kB64aRowMultiple);
            uint8_t* out = models::DestinationRow(d, g, y);
            // Each pixel has four components, and each big-endian sample is mapped on its own by
            // the rule, so alpha is scaled by the same levels as colour.
            for (int k = 0; k < 4 * g.width; ++k) out[k] = rule(load_be16(row + 2 * k));
        }
    };
    // Calls the vector body by name rather than through the dispatcher.
    const TranslatorBodyCall vector = [](const char* s, char* d, const Geometry& g) {
        TranslateB64AToARGB_Altivec(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, 2048, 62000, 5, 250);
    };
    uint32_t seed = 1;
    for (const Geometry& g : DifferentialGeometries(layout, 16)) {
        ASSERT_TRUE(SameBytes(layout, g, seed++, model, vector)) << Describe(g);
    }
}
