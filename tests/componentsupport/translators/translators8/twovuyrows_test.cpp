// The '2vuy' matrix translators' row bodies against the literal one-pixel
// rule: 'b64a' frames large enough to look every sample value up once, and
// tables holding values that only the rounding's clamps bring back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/translatorconvention.h"
#include "referencemodels.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

using MatrixTranslator = int (*)(const char*, char*, int, int, int, int, const ColorMatrix&, const LookUpTable&,
                                 unsigned char, unsigned char);
using MatrixModel = void (*)(const char*, char*, const Geometry&, const ColorMatrix&, const LookUpTable&, bool);

// Runs the translator and the model on random sources at every level, with
// and without the filter, and compares every byte.
void ExpectSameBytes(MatrixTranslator translator, MatrixModel model, const FrameLayout& layout,
                     const std::vector<Geometry>& geometries, const ColorMatrix& matrix, const LookUpTable& table) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "filter" : "no filter");
        const TranslatorBodyCall reference = [&](const char* s, char* d, const Geometry& g) {
            model(s, d, g, matrix, table, filter);
        };
        const TranslatorBodyCall candidate = [&](const char* s, char* d, const Geometry& g) {
            translator(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, matrix, table, filter, 1);
        };
        ForEachVectorLevel([&] {
            uint32_t seed = 700;
            for (const Geometry& g : geometries) {
                ASSERT_TRUE(SameBytes(layout, g, seed++, reference, candidate)) << Describe(g);
            }
        });
    }
}

ColorMatrix Encode601() {
    ColorMatrix m;
    MakeRec601EncodeColorMatrix(m);
    return m;
}

ColorMatrix Decode601() {
    ColorMatrix m;
    MakeRec601DecodeColorMatrix(m);
    return m;
}

// A random table with NaN, infinities, signed zeros and huge values among
// its entries, so look-ups meet them whole and interpolated.
LookUpTable SpecialTable(int top) {
    LookUpTable table = reference::RandomTable(31, top);
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, -0.0, 0.0, 1e300, -1e300};
    const int step = top / 16;
    for (int k = 0; k < 16; ++k) table[k * step + 1] = specials[k % std::size(specials)];
    table[0] = -inf;
    table[top] = std::numeric_limits<double>::quiet_NaN();
    return table;
}

const FrameLayout kB64ATo2vuy{B64ALine, TwoVuyLine, kB64aRowMultiple, kRowMultiple};

}  // namespace

// From 65536 pixels every 16-bit sample is looked up once for the frame:
// the threshold itself, an odd width with padded rows, and a wide frame.
TEST(TranslateB64ATo2vuy, FramesLookingEverySampleUpOnce) {
    const int tight256 = RoundUp(B64ALine(256), kB64aRowMultiple), tight1920 = RoundUp(B64ALine(1920), kB64aRowMultiple);
    const std::vector<Geometry> geometries = {
        {256, 256, tight256, 512},
        {333, 200, static_cast<int>(B64ALine(333)) + 8 * 5 + 3, 666 + 7},
        {1920, 35, tight1920, 3840},
    };
    ExpectSameBytes(TranslateB64ATo2vuy, models::ModelB64ATo2vuy, kB64ATo2vuy, geometries, Encode601(),
                    reference::RandomTable(17, 1024));
    ExpectSameBytes(TranslateB64ATo2vuy, models::ModelB64ATo2vuy, kB64ATo2vuy, geometries, Encode601(),
                    SpecialTable(1024));
}

// A just smaller frame takes the per-sample look-up with the same results.
TEST(TranslateB64ATo2vuy, FramesBelowTheSampleTable) {
    ExpectSameBytes(TranslateB64ATo2vuy, models::ModelB64ATo2vuy, kB64ATo2vuy,
                    {{255, 257, RoundUp(B64ALine(255), kB64aRowMultiple), 512}}, Encode601(), SpecialTable(1024));
}

// Look-ups meeting NaN, infinities and huge values round as the rule's
// clamps do (NaN to 0) at every level, on every row ending.
TEST(MatrixTranslatorRows, SpecialTableValues) {
    struct Case {
        const char* key;
        MatrixTranslator translator;
        MatrixModel model;
        FrameLayout layout;
        int top;
        bool decode;
    };
    const Case cases[] = {
        {"2vuy to ARGB", Translate2vuyToARGB, models::Model2vuyToARGB, {TwoVuyLine, FourBytePixelLine}, 256, true},
        {"2vuy to b64a",
         Translate2vuyToB64A,
         models::Model2vuyToB64A,
         {TwoVuyLine, B64ALine, kRowMultiple, kB64aRowMultiple},
         1024,
         true},
        {"ARGB to 2vuy", TranslateARGBTo2vuy, models::ModelARGBTo2vuy, {FourBytePixelLine, TwoVuyLine}, 256, false},
        {"b64a to 2vuy", TranslateB64ATo2vuy, models::ModelB64ATo2vuy, kB64ATo2vuy, 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ExpectSameBytes(c.translator, c.model, c.layout, DifferentialGeometries(c.layout, 4),
                        c.decode ? Decode601() : Encode601(), SpecialTable(c.top));
    }
}
