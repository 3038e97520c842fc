/*
 * Tests a host scaler component that copies nearest pixels between '2vuy' frames of any size.
 * SetUp clears the component registry, registers the scaler and finds it by decompressor type,
 * host subtype and host manufacturer. It then opens one instance, which TearDown closes before
 * clearing the registry again. Scale passes each frame's base, format, row count, pixel width and
 * row bytes to the scale selector, and canaries around each GuardedFrame show whether anything
 * outside the destination's pixels was written.
 */
#include <gtest/gtest.h>

#include "quicktime/components/componentcall.h"
#include "quicktime/components/components.h"
#include "quicktime/codecs/hostscaler.h"
#include "support/guardedframe.h"
#include "support/pixelbuilders.h"

using testsupport::GuardedFrame;
using testsupport::Pair8;

namespace {

class HostScalerTest : public ::testing::Test {
protected:
    void SetUp() override {
        quicktime::ResetComponentsForTests();
        ASSERT_NE(quicktime::RegisterHostScaler(), nullptr);
        ComponentDescription looking;
        looking.componentType = decompressorComponentType;
        looking.componentSubType = kHostScalerSubType;
        looking.componentManufacturer = kHostApplicationManufacturer;
        ASSERT_EQ(OpenAComponent(FindNextComponent(nullptr, &looking), &scaler_), noErr);
    }
    void TearDown() override {
        CloseComponent(scaler_);
        quicktime::ResetComponentsForTests();
    }

    // Widths are in pixels, not bytes; row count and row bytes come from the frames themselves, so
    // a test sets height and stride by how it builds each GuardedFrame.
    ComponentResult Scale(GuardedFrame& dst, uint32_t dstWidth, GuardedFrame& src, uint32_t srcWidth,
                          OSType dstFormat = '2vuy', OSType srcFormat = '2vuy') {
        return CallComponent(scaler_, kHostScaleSelect, dst.base(), dstFormat, static_cast<uint32_t>(dst.rows()),
                             dstWidth, static_cast<uint32_t>(dst.rowBytes()), src.base(), srcFormat,
                             static_cast<uint32_t>(src.rows()), srcWidth, static_cast<uint32_t>(src.rowBytes()));
    }

    ComponentInstance scaler_ = nullptr;
};

}  // namespace

TEST_F(HostScalerTest, AnswersItsScaleSelector) {
    EXPECT_EQ(CallComponentCanDo(scaler_, kHostScaleSelect), 1);
    // A selector the component does not know, such as 0x101, answers 0 rather than an error.
    EXPECT_EQ(CallComponentCanDo(scaler_, 0x101), 0);
}

TEST_F(HostScalerTest, NearestPixelBothWays) {
    // 4×2 source of distinct pairs, doubled and halved.
    GuardedFrame src(2, 8, 8);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t p = 0; p < 2; ++p) {
            // Pair p of row y holds Cb, Y0, Cr, Y1 as v+1 to v+4 with v = 40y + 20p, so row 1 pair
            // 1 is 61, 62, 63, 64 and each output byte shows where it came from.
            const auto v = static_cast<uint8_t>(40 * y + 20 * p);
            testsupport::Put2vuyPair(src.row(y), p, {static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2),
                                                     static_cast<uint8_t>(v + 3), static_cast<uint8_t>(v + 4)});
        }
    }
    src.SetReadOnly(true);

    GuardedFrame up(4, 16, 16);
    ASSERT_EQ(Scale(up, 8, src, 4), noErr);
    // Destination pair p takes its chroma from source pixel p (of pair p / 2)
    // and its lumas from source pixels p and p again.
    EXPECT_EQ(testsupport::Get2vuyPair(up.row(0), 0), (Pair8{1, 2, 3, 2}));
    // Rows 0 and 1 both map to source row 0, and destination pixels 2 and 3 both map to source
    // pixel 1, the Y1 of source pair 0: lumas 4, chroma 1 and 3.
    EXPECT_EQ(testsupport::Get2vuyPair(up.row(1), 1), (Pair8{1, 4, 3, 4}));
    // Row 3 maps to source row 1, and pixel 7 of pair 3 to source pixel 3, the Y1 of the pair 61
    // to 64.
    EXPECT_EQ(testsupport::Get2vuyPair(up.row(3), 3), (Pair8{61, 64, 63, 64}));
    EXPECT_TRUE(up.CanaryOutside(0, 4, 0, 16));

    GuardedFrame down(1, 4, 4);
    // Halving maps destination pixel 0 to source pixel 0 and pixel 1 to source pixel 2, the Y0 of
    // source pair 1, which is 22.
    ASSERT_EQ(Scale(down, 2, src, 4), noErr);
    // A pair takes its chroma from its even pixel.
    EXPECT_EQ(testsupport::Get2vuyPair(down.row(0), 0), (Pair8{1, 2, 3, 22}));
}

TEST_F(HostScalerTest, OddWidthsStayInsideTheirPixels) {
    // A 3-pixel source: its last pixel has no Cr of its own and borrows the
    // pair before it. A 5-pixel destination writes exactly 10 bytes a row.
    GuardedFrame src(1, 6, 6);
    const uint8_t bytes[] = {10, 11, 12, 13, 20, 21};
    std::copy(std::begin(bytes), std::end(bytes), src.data());
    src.SetReadOnly(true);
    GuardedFrame dst(3, 10, 10);
    // Destination pair 1 maps to odd source pixel 1 and so takes chroma 10 and 12 from source pair
    // 0, while the lone fifth pixel writes only Cb 20 and Y 21; every destination row repeats the
    // single source row.
    ASSERT_EQ(Scale(dst, 5, src, 3), noErr);
    // x → source 0, 0, 1, 1, 2
    const uint8_t expected[] = {10, 11, 12, 11, 10, 13, 12, 13, 20, 21};
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), dst.row(y))) << "row " << y;
    }
    EXPECT_TRUE(dst.buffer().SlackIntact());

    // One odd pixel alone takes neutral chroma for its missing Cr.
    GuardedFrame single(1, 2, 2);
    single.data()[0] = 90;
    single.data()[1] = 200;
    GuardedFrame pair(1, 4, 4);
    ASSERT_EQ(Scale(pair, 2, single, 1), noErr);
    // 128 is the midpoint of 8-bit chroma, the neutral value.
    EXPECT_EQ(testsupport::Get2vuyPair(pair.row(0), 0), (Pair8{90, 200, 128, 200}));
}

TEST_F(HostScalerTest, RefusedFramesAreLeftAlone) {
    GuardedFrame src(4, 16, 16);
    src.FillRandom(1);
    src.SetReadOnly(true);
    struct Case {
        const char* what;
        OSType dstFormat, srcFormat;
        uint32_t dstWidth, srcWidth;
        size_t dstRows, dstRowBytes;
    };
    // Each case must be refused before any write: 'v210' and 32 are formats the scaler does not
    // take, zero sizes leave nothing to scale, and 9 pixels at 2 bytes each need 18 row bytes
    // where only 16 are given.
    const Case cases[] = {
        {"v210 destination", 'v210', '2vuy', 8, 8, 4, 16},
        {"ARGB source", '2vuy', 32, 8, 8, 4, 16},
        {"zero width", '2vuy', '2vuy', 0, 8, 4, 16},
        {"zero source width", '2vuy', '2vuy', 8, 0, 4, 16},
        {"zero height", '2vuy', '2vuy', 8, 8, 0, 16},
        {"rows shorter than the pixels", '2vuy', '2vuy', 9, 8, 4, 16},
    };
    for (const auto& c : cases) {
        GuardedFrame dst(c.dstRows, c.dstRowBytes, c.dstRowBytes);
        EXPECT_EQ(Scale(dst, c.dstWidth, src, c.srcWidth, c.dstFormat, c.srcFormat), paramErr) << c.what;
        EXPECT_TRUE(dst.CanaryIntact()) << c.what;
    }
    GuardedFrame dst(4, 16, 16);
    // A null destination base is refused the same way.
    EXPECT_EQ(CallComponent(scaler_, kHostScaleSelect, static_cast<char*>(nullptr), '2vuy', 4u, 8u, 16u, src.base(),
                            '2vuy', 4u, 8u, 16u),
              paramErr);
    // After all the refusals the same instance still scales, here with the format spelled '2Vuy'.
    EXPECT_EQ(Scale(dst, 8, src, 8, '2Vuy', '2Vuy'), noErr);
}
