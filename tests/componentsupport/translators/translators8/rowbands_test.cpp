// Large frames are translated in bands of rows on the band pool; the bands
// must give the bytes of one pass at every vector level, however the rows
// divide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "classes/mavklut.h"
#include "componentsupport/media/colormatrix.h"
#include "componentsupport/runtime/bandpool.h"
#include "componentsupport/translators/colorconvert.h"
#include "componentsupport/translators/rowbands.h"
#include "componentsupport/translators/translators10bit.h"
#include "componentsupport/translators/translatorsrgb10.h"
#include "support/translatorharness.h"

using namespace testsupport;

namespace {

// Built once and shared by every translator call. The 8-bit and 10-bit power tables take the same
// two constants in opposite order. The decode matrix serves the 2vuy, v210 and R4fl sources, and
// the encode matrix the ARGB, B64A and RGB10 sources.
struct Tables {
    ColorMatrix decode, encode;
    LookUpTable gamma8, gamma10;
    Tables() {
        MakeRec601DecodeColorMatrix(decode);
        MakeRec601EncodeColorMatrix(encode);
        MakePowerLUT8_255(gamma8, 0x00023333, 0x0001CCCC);
        MakePowerLUT10_1023(gamma10, 0x0001CCCC, 0x00023333);
    }
};
// The function-local static is built on the first call, and C++ builds it only once even if
// several threads reach it. The returned reference stays valid for the whole run, so lambdas can
// read T() whenever they are invoked.
const Tables& T() {
    static const Tables tables;
    return tables;
}

// The name feeds SCOPED_TRACE and the filter by name in LargeFramesSplitByThemselves. The layout
// gives the line-size functions and row multiples used to size test frames. The call runs the body
// on a given geometry.
struct Translator {
    const char* name;
    FrameLayout layout;
    TranslatorBodyCall call;
};

// The translators that band their frames, each with and without its chroma
// filter where it has one. The RGB10 ones run their lane bodies (vector
// permission off, or a table the vector bodies do not take).
std::vector<Translator> BandedTranslators() {
    // Gets 20 entries from the two filter passes and five single entries after them, 25 in all.
    std::vector<Translator> all;
    // The lambdas capture by copy ([=]), so each one keeps its own filter value after the loop
    // moves on.
    for (const unsigned char filter : {0, 1}) {
        const std::vector<Translator> some = {
            {"Translate2vuyToARGB", {TwoVuyLine, FourBytePixelLine},
             [=](const char* s, char* d, const Geometry& g) {
                 Translate2vuyToARGB(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().decode, T().gamma8,
                                     filter, 1);
             }},
            {"Translate2vuyToB64A", {TwoVuyLine, B64ALine, kRowMultiple, kB64aRowMultiple},
             [=](const char* s, char* d, const Geometry& g) {
                 Translate2vuyToB64A(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().decode, T().gamma10,
                                     filter, 1);
             }},
            {"TranslateARGBTo2vuy", {FourBytePixelLine, TwoVuyLine},
             [=](const char* s, char* d, const Geometry& g) {
                 TranslateARGBTo2vuy(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().encode, T().gamma8,
                                     filter, 1);
             }},
            {"TranslateB64ATo2vuy", {B64ALine, TwoVuyLine, kB64aRowMultiple, kRowMultiple},
             [=](const char* s, char* d, const Geometry& g) {
                 TranslateB64ATo2vuy(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().encode, T().gamma10,
                                     filter, 1);
             }},
            {"Translatev210ToARGB", {V210WordsLine, FourBytePixelLine},
             [=](const char* s, char* d, const Geometry& g) {
                 Translatev210ToARGB(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().decode, T().gamma10,
                                     filter, 1);
             }},
            {"Translatev210ToB64A", {V210WordsLine, B64ALine, kRowMultiple, kB64aRowMultiple},
             [=](const char* s, char* d, const Geometry& g) {
                 Translatev210ToB64A(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().decode, T().gamma10,
                                     filter, 1);
             }},
            {"TranslateARGBTov210", {FourBytePixelLine, V210Line},
             [=](const char* s, char* d, const Geometry& g) {
                 TranslateARGBTov210(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().encode, T().gamma10,
                                     filter, 1);
             }},
            {"TranslateB64ATov210", {B64ALine, V210Line, kB64aRowMultiple, kRowMultiple},
             [=](const char* s, char* d, const Geometry& g) {
                 TranslateB64ATov210(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().encode, T().gamma10,
                                     filter, 1);
             }},
            {"Translate2vuyToRGB10", {TwoVuyLine, FourBytePixelLine},
             [=](const char* s, char* d, const Geometry& g) {
                 Translate2vuyToRGB10(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().decode, T().gamma10,
                                      0, 1023, filter, 1, 1);
             }},
            {"TranslateRGB10To2vuy", {FourBytePixelLine, TwoVuyLine},
             [=](const char* s, char* d, const Geometry& g) {
                 TranslateRGB10To2vuy(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().encode, T().gamma10,
                                      0, 1023, filter, 0, 1);
             }},
        };
        // Each pass appends its ten entries, so every banded translator appears once with filter 0
        // and once with filter 1.
        all.insert(all.end(), some.begin(), some.end());
    }
    // The vector bodies of the RGB10 matrix translators, with rules of their
    // own; their rows advance by row bytes rounded down to 16.
    all.push_back({"TranslateRGB10To2vuy_Altivec", {FourBytePixelLine, TwoVuyLine, 16, 16},
                   [](const char* s, char* d, const Geometry& g) {
                       TranslateRGB10To2vuy_Altivec(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes,
                                                    T().encode, 0, 1023);
                   }});
    all.push_back({"TranslateRGB10ToR4fl_Altivec", {FourBytePixelLine, R4flLine, 16, 16},
                   [](const char* s, char* d, const Geometry& g) {
                       TranslateRGB10ToR4fl_Altivec(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes,
                                                    T().encode, 0, 1023);
                   }});
    all.push_back({"TranslateR4flToRGB10_Altivec", {R4flLine, FourBytePixelLine, 16, 16},
                   [](const char* s, char* d, const Geometry& g) {
                       TranslateR4flToRGB10_Altivec(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes,
                                                    T().decode, 0, 1023);
                   }});
    // The lane bodies of the RGB10/R4fl pair also have no filter variant here. Their trailing
    // arguments are fixed per direction.
    all.push_back({"TranslateRGB10ToR4fl", {FourBytePixelLine, R4flLine, kRowMultiple, kR4flRowMultiple},
                   [](const char* s, char* d, const Geometry& g) {
                       TranslateRGB10ToR4fl(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().encode,
                                            T().gamma10, 0, 1023, 0, 0);
                   }});
    all.push_back({"TranslateR4flToRGB10", {R4flLine, FourBytePixelLine, kR4flRowMultiple, kRowMultiple},
                   [](const char* s, char* d, const Geometry& g) {
                       TranslateR4flToRGB10(s, d, g.width, g.height, g.srcRowBytes, g.dstRowBytes, T().decode,
                                            T().gamma10, 0, 1023, 0, 1);
                   }});
    return all;
}

// Wraps a call so that a ScopedRowBands guard forcing the given band count lives exactly as long
// as that call. The wrapper copies the call, so it can outlive the argument.
TranslatorBodyCall InBands(int bands, const TranslatorBodyCall& call) {
    return [=](const char* s, char* d, const Geometry& g) {
        const ScopedRowBands forced(bands);
        call(s, d, g);
    };
}

// One band is the reference and four bands the candidate. Any seam between bands that shifts a
// row, skips one or writes one twice shows up as a byte mismatch.
TEST(RowBands, BandsGiveTheBytesOfOnePass) {
    // Four bands over heights that do not divide evenly into them, fewer
    // rows than bands, and one-row frames.
    constexpr int kHeights[] = {1, 2, 5, 7, 13};
    constexpr int kWidths[] = {2, 13, 50, 64};
    for (const Translator& t : BandedTranslators()) {
        SCOPED_TRACE(t.name);
        ForEachVectorLevel([&] {
            for (const int width : kWidths) {
                // Tight row bytes are the line rounded up to the layout's multiple, so the first
                // geometry has no padding beyond that rounding.
                const int srcTight = RoundUp(t.layout.srcLine(width), t.layout.srcMultiple);
                const int dstTight = RoundUp(t.layout.dstLine(width), t.layout.dstMultiple);
                for (const int height : kHeights) {
                    // The second geometry pads the source by 44 bytes and the destination by 3.
                    // The odd destination stride moves each row start off any alignment the first
                    // geometry had.
                    for (const Geometry g : {Geometry{width, height, srcTight, dstTight},
                                             Geometry{width, height, srcTight + 44, dstTight + 3}}) {
                        // Seed 7 gives both runs the same source. Describe(g) names the failing
                        // geometry, and the trace above names the translator.
                        EXPECT_TRUE(SameBytes(t.layout, g, 7, InBands(1, t.call), InBands(4, t.call))) << Describe(g);
                    }
                }
            }
        });
    }
}

TEST(RowBands, LargeFramesSplitByThemselves) {
    // Frames of 1280 × 720 and up are cut without being asked; 721 rows do
    // not divide into the pool's bands. The encoder's table of every 16-bit
    // sample ('b64a' frames of 65536 pixels and more) is shared by the bands.
    const Geometry g{1280, 721, 1280 * 8, 1280 * 2};
    for (const Translator& t : BandedTranslators()) {
        // Both filter variants of this translator pass the name check, so it runs twice.
        if (std::string(t.name) != "TranslateB64ATo2vuy") continue;
        // The unwrapped call picks its own band count, so the candidate runs banded on the pool.
        // The reference is forced to one band.
        EXPECT_TRUE(SameBytes(t.layout, g, 3, InBands(1, t.call), t.call));
    }
}

TEST(RowBands, OnlyLargeFramesAreCut) {
    // The pool must have at least one thread and no more than both its cap and the hardware's
    // count. hardware_concurrency may return 0, hence the max with 1.
    const int threads = BandPool::Shared().Threads();
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, std::min<int>(BandPool::kMaxThreads, std::max(1u, std::thread::hardware_concurrency())));
    // The cases show that 1279 × 720 and 1920 × 479 stay whole, while 1280 × 720 and 4096 × 2160
    // get threads × kBandsPerThread bands. A single row of a million pixels and a zero width also
    // stay whole.
    EXPECT_EQ(RowBandCount(1279, 720), 1);
    EXPECT_EQ(RowBandCount(1920, 479), 1);
    EXPECT_EQ(RowBandCount(1280, 720), threads * kBandsPerThread);
    EXPECT_EQ(RowBandCount(4096, 2160), threads * kBandsPerThread);
    EXPECT_EQ(RowBandCount(1000000, 1), 1);
    EXPECT_EQ(RowBandCount(0, 2160), 1);
    // A forced count applies even to small frames but is capped by the height. Three rows give 3
    // bands rather than 4, while nine rows give the full 4.
    const ScopedRowBands forced(4);
    EXPECT_EQ(RowBandCount(8, 3), 3);
    EXPECT_EQ(RowBandCount(8, 9), 4);
}

}  // namespace
