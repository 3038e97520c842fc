/*
 * Checks the BT.601 and BT.709 colour matrices on known colours, that each encode matrix undoes
 * its decode matrix, and that some entries hold exact values. The last tests check the
 * processor-feature query, which follows Gestalt, and TouchFrame, which reads one byte per
 * 4096-byte page and returns their sum.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "componentsupport/media/colormatrix.h"
#include "componentsupport/media/processorsupport.h"
#include "quicktime/toolbox/gestalt.h"
#include "support/guardedframe.h"

namespace {

using Triple = std::array<double, 3>;  // blue or Cb, green or Y', red or Cr

// Compares the three components one at a time within the tolerance, and labels any failure with
// the case name and component index.
void ExpectNear(const Triple& actual, const Triple& expected, double tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

}  // namespace

TEST(ColorMatrix, KnownColoursThroughBT601AndBT709) {
    struct Case {
        const char* what;
        void (*make)(ColorMatrix&);
        Triple in;
        Triple out;
        double tolerance;
    };
    // Decoding takes (Cb, Y', Cr) with the offsets removed, encoding gives them.
    const Case cases[] = {
        {"601 white", MakeRec601DecodeColorMatrix, {0, 219, 0}, {255, 255, 255}, 0.001},
        {"709 white", MakeRec709DecodeColorMatrix, {0, 219, 0}, {255, 255, 255}, 0.001},
        {"601 black", MakeRec601DecodeColorMatrix, {0, 0, 0}, {0, 0, 0}, 0},
        {"601 encode white", MakeRec601EncodeColorMatrix, {255, 255, 255}, {0, 219, 0}, 0.001},
        {"709 encode white", MakeRec709EncodeColorMatrix, {255, 255, 255}, {0, 219, 0}, 0.001},
        // Pure red: Y' 0.299 × 219, Cr at the top of its range.
        {"601 encode red", MakeRec601EncodeColorMatrix, {0, 0, 255}, {-37.797, 65.481, 112.0}, 0.001},
        {"709 encode red", MakeRec709EncodeColorMatrix, {0, 0, 255}, {-25.664, 46.559, 112.0}, 0.001},
        {"unity", MakeUnityMatrix, {1.5, -2, 300}, {1.5, -2, 300}, 0},
    };
    for (const auto& c : cases) {
        ColorMatrix m;
        // Every entry is preset to 99, so a maker that leaves any entry unwritten gives a wrong
        // result. The unity case, at zero tolerance, would catch it.
        m.fill(99);
        c.make(m);
        // Worked case, 601 encode red: Y' = 0.299 × 219 = 65.481, Cb = −0.1687 × 224 ≈ −37.797,
        // and Cr = 0.5 × 224 = 112.
        ExpectNear(ApplyColorMatrix(m, c.in), c.out, c.tolerance, c.what);
    }
}

TEST(ColorMatrix, EncodeUndoesDecode) {
    struct Pair {
        void (*decode)(ColorMatrix&);
        void (*encode)(ColorMatrix&);
    };
    for (const Pair& p : {Pair{MakeRec601DecodeColorMatrix, MakeRec601EncodeColorMatrix},
                          Pair{MakeRec709DecodeColorMatrix, MakeRec709EncodeColorMatrix}}) {
        ColorMatrix decode, encode;
        p.decode(decode);
        p.encode(encode);
        // The inputs include values at and beyond the nominal range, for example Cb −112 and Cr
        // 100.
        for (const Triple& ycc : {Triple{-112, 30, 100}, Triple{50, 200, -60}, Triple{0, 110, 0}}) {
            // The stated entries carry seven or eight digits.
            ExpectNear(ApplyColorMatrix(encode, ApplyColorMatrix(decode, ycc)), ycc, 0.05, "round trip");
        }
    }
}

// EXPECT_EQ on doubles needs exact equality, so these entries must match the literals digit for
// digit. Any rounding change in the makers fails here.
TEST(ColorMatrix, StatedEntries) {
    ColorMatrix m;
    MakeRec709DecodeColorMatrix(m);
    EXPECT_EQ(m[0], 2.11240215);
    EXPECT_EQ(m[5], -0.5329092);
    EXPECT_EQ(m[8], 1.7927418);
    // The same matrix is reused, so the encode maker must overwrite every entry the decode maker
    // set.
    MakeRec601EncodeColorMatrix(m);
    EXPECT_EQ(m[1], -0.2909922);
    EXPECT_EQ(m[6], -0.0714275);
}

TEST(ProcessorSupport, VectorUnitFollowsTheFeatureQuery) {
    // Every x86-64 processor has the SSE2 vector path.
    EXPECT_TRUE(HasAltivec());
    {
        // Inside this scope Gestalt fails for the processor-features selector, and HasAltivec must
        // report false. Once the scope ends, the normal answer returns.
        quicktime::ScopedGestaltFailure failing(gestaltPowerPCProcessorFeatures);
        int32_t response = 0;
        // Checks that the simulated failure is in effect before HasAltivec is judged.
        EXPECT_EQ(Gestalt(gestaltPowerPCProcessorFeatures, &response), gestaltUndefSelectorErr);
        EXPECT_FALSE(HasAltivec());
    }
    EXPECT_TRUE(HasAltivec());
}

TEST(ProcessorSupport, TouchFrameReadsOneBytePerPage) {
    struct Case {
        uint32_t length;
        int sum;  // of the bytes at 0, 4096, 8192, …
    };
    // Byte values: -1 at each page start, so the sum counts the pages read.
    constexpr Case cases[] = {{0, 0}, {1, -1}, {4096, -1}, {4097, -2}, {8192, -2}, {3 * 4096 + 5, -4}};
    for (const auto& c : cases) {
        testsupport::GuardedFrame frame(1, c.length, c.length);
        // Page starts hold 0xFF and all other bytes 0x01, so reading any byte other than a page
        // start moves the sum up.
        for (uint32_t at = 0; at < c.length; ++at) frame.data()[at] = at % 4096 == 0 ? 0xFF : 0x01;
        // The one-row frame ends at its guard page and is read-only. Any write, or any read past
        // the length, faults.
        frame.SetReadOnly(true);
        EXPECT_EQ(TouchFrame(frame.base(), c.length), c.sum) << c.length;
    }
    // A null frame gives 0 even with a nonzero length.
    EXPECT_EQ(TouchFrame(nullptr, 4096), 0);
}
