/*
 * Tests the '2vuy' to ARGB and ARGB to '2vuy'/'Qrez' converters on 720-pixel frames. When the
 * source is shorter than the destination, the picture is centred between rows of padding. When the
 * destination size differs from the source, the call returns -903 and writes nothing. Sources are
 * made read-only, so a converter that writes into its input faults.
 */
#include <gtest/gtest.h>

#include <vector>

#include "componentsupport/frameconverters.h"
#include "componentsupport/halfsizefilters.h"
#include "componentsupport/pixelformats.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using testsupport::GuardedFrame;

namespace {

// Copies n bytes into a vector so that a whole row can be compared with EXPECT_EQ and printed on
// failure.
std::vector<uint8_t> Span(const uint8_t* p, size_t n) { return {p, p + n}; }

}  // namespace

// White '2vuy' decodes to opaque white; the pad's rows are ARGB black.
TEST(MatrixConverters, TwoVuyToARGB) {
    // Each row is 720 pixels at 2 bytes per pixel, which is 1440 bytes.
    GuardedFrame white(486, 1440, 1440);
    for (size_t y = 0; y < 486; ++y) {
        // Each pair covers two pixels, so 360 pairs fill a 720-pixel row.
        for (size_t p = 0; p < 360; ++p) testsupport::Put2vuyPair(white.row(y), p, {128, 235, 128, 235});
    }
    white.SetReadOnly(true);
    // ARGB uses 4 bytes per pixel: 720 × 4 = 2880.
    GuardedFrame argb(486, 2880, 2880);
    ASSERT_EQ(Convert2vuyToARGB(white.base(), 720, 486, 1440, argb.base(), 720, 486, 2880, nullptr), 0);
    // Every byte is 255, meaning full alpha and full red, green and blue.
    EXPECT_EQ(argb.Bytes(), std::vector<uint8_t>(argb.size(), 255));

    GuardedFrame padded(486, 2880, 2880);
    // A 480-row source in a 486-row destination leaves 6 spare rows: rows 0–3 and 484–485 are
    // padding, and the 480 picture rows land at rows 4–483.
    ASSERT_EQ(Convert2vuyToARGB(white.base(), 720, 480, 1440, padded.base(), 720, 486, 2880, nullptr), 0);
    std::vector<uint8_t> black;
    for (int x = 0; x < 720; ++x) black.insert(black.end(), {255, 0, 0, 0});
    for (size_t y = 0; y < 486; ++y) {
        EXPECT_EQ(Span(padded.row(y), 2880), y < 4 || y >= 484 ? black : std::vector<uint8_t>(2880, 255)) << y;
    }
    GuardedFrame refused(64, 2880, 2880);
    // The destination is 640×480 and the source 720×486, so the call is refused. The canary check
    // shows that no byte of the 64-row buffer was written.
    EXPECT_EQ(Convert2vuyToARGB(white.base(), 720, 486, 1440, refused.base(), 640, 480, 2880, nullptr), -903);
    EXPECT_TRUE(refused.CanaryIntact());
}

// The pad through 'Qrez': the intermediate frame is destination-sized and
// all 486 rows are filtered, so all 243 'Qrez' rows are written.
TEST(MatrixConverters, ARGBToQrezFiltersThePaddedFrame) {
    GuardedFrame argb(480, 2880, 2880);
    argb.FillRandom(1);
    argb.SetReadOnly(true);
    GuardedFrame full(486, 1440, 1440);
    // The reference is built in two steps: first ARGB into a padded 486-row '2vuy' frame, then
    // that frame halved to 243 'Qrez' rows of 720 bytes.
    ASSERT_EQ(ConvertARGBTo2vuy(argb.base(), 720, 480, 2880, full.base(), 720, 486, 1440, nullptr), 0);
    GuardedFrame expected(243, 720, 720);
    ASSERT_EQ(Translate2vuyToQrez(full.base(), expected.base(), 720, 486, 1440, 720, 1, 1), 0);
    GuardedFrame half(243, 720, 720);
    ASSERT_EQ(ConvertARGBToQrez(argb.base(), 720, 480, 2880, half.base(), 720, 486, 720, 1, nullptr), 0);
    // The one-step converter must match the two-step reference byte for byte, including the
    // padding rows.
    EXPECT_EQ(half.Bytes(), expected.Bytes());

    GuardedFrame refused(243, 720, 720);
    // A size mismatch is refused with the same -903, and the canary stays intact.
    EXPECT_EQ(ConvertARGBToQrez(argb.base(), 720, 480, 2880, refused.base(), 640, 480, 720, 1, nullptr), -903);
    EXPECT_TRUE(refused.CanaryIntact());
}
