/*
 * Tests for Convert2vuyTo2vuy, which decides by the two frame sizes whether to pad with black rows
 * or columns, double, halve, crop, hand the work to a scaler instance, or refuse. Each test fills
 * a guarded source frame with random bytes, marks it read-only, converts it, and then compares the
 * destination's rows with the source, with '2vuy' black built by makeBlackLine, or with the output
 * of the halving and doubling routines. RecordingScaler stands in for the scaler component: it
 * records each call and answers kScalerResult. Canary checks show that refused sizes and the
 * scaler path leave the destination's bytes as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "componentsupport/translators/frameconverters.h"
#include "componentsupport/translators/halfsizefilters.h"
#include "componentsupport/media/pixelformats.h"
#include "componentsupport/translators/translators8bit.h"
#include "quicktime/components/components.h"
#include "converterrows.h"
#include "support/guardedframe.h"
#include "support/recordingscaler.h"

using testsupport::GuardedFrame;

using namespace convertertest;

namespace {

// Components are reset before and after each test, so the RecordingScaler instance that one test
// makes is not left behind for the next.
class Convert2vuyTo2vuyTest : public ::testing::Test {
protected:
    void SetUp() override { quicktime::ResetComponentsForTests(); }
    void TearDown() override { quicktime::ResetComponentsForTests(); }
};


// One row of '2vuy' black at two bytes a pixel: 720 pixels give the 1440 bytes of one full
// destination row. The bytes are returned as uint8_t so they compare directly with Span.
std::vector<uint8_t> BlackBytes(uint32_t pixels) {
    std::vector<char> line(2 * pixels);
    makeBlackLine(k2vuyPixelFormat, line.data(), pixels, 0);
    return {line.begin(), line.end()};
}

// A distinctive negative value, so a match shows that the converter returned the scaler's own
// result rather than a code of its own.
constexpr int32_t kScalerResult = -9999;

}  // namespace

// The pad, and the scaler's picture between the same black rows; the
// scaler's negative result is answered.
TEST_F(Convert2vuyTo2vuyTest, PadsAndStretchesIntoTheBlackBand) {
    GuardedFrame src(480, 1440, 1440);
    src.FillRandom(1);
    src.SetReadOnly(true);
    // 480 rows into 486 leaves six spare rows: four black rows above the picture (rows 0 to 3) and
    // two below (rows 484 and 485).
    GuardedFrame padded(486, 1440, 1440);
    ASSERT_EQ(Convert2vuyTo2vuy(src.base(), 720, 480, 1440, padded.base(), 720, 486, 1440, nullptr), 0);
    // A 360 × 240 source must be stretched into the 720 × 480 area between the bands, so this
    // conversion goes through the scaler.
    testsupport::RecordingScaler scaler(kScalerResult);
    GuardedFrame stretched(486, 1440, 1440);
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 360, 240, 1440, stretched.base(), 720, 486, 1440, scaler.instance()),
              kScalerResult);
    ASSERT_EQ(scaler.calls().size(), 1u);
    // The scaler's target starts below the top band: 4 rows × 1440 row bytes = 5760 bytes past the
    // base, and it is 480 rows tall.
    EXPECT_EQ(scaler.calls()[0].dstBase, stretched.base() + 4 * 1440);
    EXPECT_EQ(scaler.calls()[0].dstHeight, 480u);
    EXPECT_EQ(scaler.calls()[0].srcWidth, 360u);
    // Only the band rows of the stretched frame are checked, because the recording scaler's
    // picture rows are not known to the test.
    for (size_t y = 0; y < 486; ++y) {
        const bool band = y < 4 || y >= 484;
        if (band) {
            EXPECT_EQ(Span(padded.row(y), 1440), BlackBytes(720)) << y;
            EXPECT_EQ(Span(stretched.row(y), 1440), BlackBytes(720)) << y;
        } else {
            ASSERT_EQ(Span(padded.row(y), 1440), Span(src.row(y - 4), 1440)) << y;
        }
    }
}

// 1440 × 1080 into 1920 × 1080: the picture at the left, black to the right.
TEST_F(Convert2vuyTo2vuyTest, NarrowHighDefinitionGetsBlackSides) {
    // 1440 pixels fill 2880 of the destination's 3840 row bytes. The remaining 960 bytes are the
    // 480 black pixels on the right.
    GuardedFrame src(1080, 2880, 2880);
    src.FillRandom(2);
    src.SetReadOnly(true);
    GuardedFrame dst(1080, 3840, 3840);
    ASSERT_EQ(Convert2vuyTo2vuy(src.base(), 1440, 1080, 2880, dst.base(), 1920, 1080, 3840, nullptr), 0);
    for (size_t y = 0; y < 1080; ++y) {
        ASSERT_EQ(Span(dst.row(y), 2880), Span(src.row(y), 2880)) << y;
        ASSERT_EQ(Span(dst.row(y) + 2880, 960), BlackBytes(480)) << y;
    }
}

// Twice the size, a whole width ratio, the scaler and the cropped copy.
TEST_F(Convert2vuyTo2vuyTest, ScalesOrCrops) {
    GuardedFrame src(486, 1440, 1440);
    src.FillRandom(3);
    src.SetReadOnly(true);
    GuardedFrame expected(972, 2880, 2880), doubled(972, 2880, 2880);
    // The expected doubled frame comes from reading the source bytes as a 'Qrez' plane of 1440 ×
    // 972, with progressive rows and the replicate permission set.
    ASSERT_EQ(QuickTranslateQrezTo2vuy(src.base(), expected.base(), 1440, 972, 1440, 2880, 0, 1), 0);
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 720, 486, 1440, doubled.base(), 1440, 972, 2880, nullptr), 0);
    EXPECT_EQ(doubled.Bytes(), expected.Bytes());

    GuardedFrame quickScaled(243, 720, 720), converted(243, 720, 720);
    // Halving 720 × 486 to 360 × 243 must match QuickScale2vuy's output byte for byte.
    ASSERT_EQ(QuickScale2vuy(src.base(), 720, 486, 1440, quickScaled.base(), 360, 243, 720, 1), 0);
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 720, 486, 1440, converted.base(), 360, 243, 720, nullptr), 0);
    EXPECT_EQ(converted.Bytes(), quickScaled.Bytes());

    // A whole width ratio and more than twice the height: no row past the
    // source's last is read.
    GuardedFrame tall(1000, 720, 720);
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 720, 486, 1440, tall.base(), 360, 1000, 720, nullptr), 0);
    // Only the 1000 × 720 destination area may be written.
    EXPECT_TRUE(tall.CanaryOutside(0, 1000, 0, 720));

    testsupport::RecordingScaler scaler(kScalerResult);
    GuardedFrame viaScaler(480, 1280, 1280);
    // 640 × 480 is not a whole ratio of 720 × 486, so when a scaler is given it does the
    // conversion once at the destination width. Because its canary is intact, the converter itself
    // wrote nothing there.
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 720, 486, 1440, viaScaler.base(), 640, 480, 1280, scaler.instance()),
              kScalerResult);
    ASSERT_EQ(scaler.calls().size(), 1u);
    EXPECT_EQ(scaler.calls()[0].dstWidth, 640u);
    EXPECT_TRUE(viaScaler.CanaryIntact());

    GuardedFrame cropped(480, 1280, 1280);
    // Without a scaler the same sizes crop instead: the top-left 640 × 480 (1280 bytes a row) is
    // copied and nothing outside it is written.
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 720, 486, 1440, cropped.base(), 640, 480, 1280, nullptr), 0);
    for (size_t y = 0; y < 480; ++y) ASSERT_EQ(Span(cropped.row(y), 1280), Span(src.row(y), 1280)) << y;
    EXPECT_TRUE(cropped.CanaryOutside(0, 480, 0, 1280));

    GuardedFrame untouched(480, 1280, 1280);
    // A zero source width is refused with -903, and the destination is left untouched.
    EXPECT_EQ(Convert2vuyTo2vuy(src.base(), 0, 486, 1440, untouched.base(), 640, 480, 1280, nullptr), -903);
    EXPECT_TRUE(untouched.CanaryIntact());
}
