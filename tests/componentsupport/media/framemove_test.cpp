/*
 * Tests MoveFrame and MoveField, which copy pixel rows between buffers whose heights, widths and
 * row strides may differ. The copy is bounded by the smaller frame and by each format's line
 * length, and fields take every other row. It also tests CanScale's table of format pairs, with
 * and without a scaler instance. Finally it tests StretchBlit, which makes one call into a scaler
 * component, using both a recording scaler and a registered host scaler. Fixture tests reset the
 * component registry around each test so that a registered scaler cannot leak between them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "componentsupport/media/framemove.h"
#include "componentsupport/media/pixelformats.h"
#include "quicktime/codecs/hostscaler.h"
#include "support/guardedframe.h"
#include "support/recordingscaler.h"

using testsupport::GuardedFrame;

namespace {

// Row y of `to` equals the first `bytes` of row y of `from`.
::testing::AssertionResult RowCopied(const GuardedFrame& from, const GuardedFrame& to, size_t y, size_t bytes) {
    // Only the first `bytes` of each row are compared, so row padding beyond the copied line is
    // ignored.
    if (std::memcmp(from.row(y), to.row(y), bytes) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row " << y << " differs";
}

class ComponentsTest : public ::testing::Test {
protected:
    // The registry is reset on both sides, so each test starts empty and leaves nothing registered
    // for the next one.
    void SetUp() override { quicktime::ResetComponentsForTests(); }
    void TearDown() override { quicktime::ResetComponentsForTests(); }
};

}  // namespace

TEST(MoveFrame, ContiguousFramesMoveAsOneBlock) {
    GuardedFrame src(486, 1440, 1440);
    GuardedFrame dst(486, 1440, 1440);
    src.FillRandom(1);
    src.SetReadOnly(true);
    EXPECT_EQ(MoveFrame(src.base(), 720, 486, 1440, dst.base(), 720, 486, 1440, '2vuy'), 0);
    // 486 rows × 1440 bytes = 699840. With row bytes equal to the line length there are no gaps,
    // so one memcmp covers the frame.
    EXPECT_EQ(std::memcmp(src.data(), dst.data(), 699840), 0);
    // The slack between the frame's end and its guard page must be untouched.
    EXPECT_TRUE(dst.buffer().SlackIntact());
}

TEST(MoveFrame, PaddedRowsMoveRowByRow) {
    struct Case {
        const char* what;
        uint32_t format;
        uint32_t srcWidth, srcHeight, srcRowBytes, srcLine;
        uint32_t dstWidth, dstHeight, dstRowBytes, dstLine;
        uint32_t rows, bytes;  // copied
    };
    // Each copied width is the smaller of the two line lengths and the two row-byte values. For
    // example, 'v210' at 1280 pixels rounds up to 1296 = 27 × 48 pixels, and 27 groups × 128 bytes
    // gives 3456. The copied height is the smaller of the two heights: 480 in both "smaller"
    // cases.
    constexpr Case cases[] = {
        {"padded destination", '2vuy', 720, 486, 1440, 1440, 720, 486, 1536, 1440, 486, 1440},
        {"padded source", '2vuy', 720, 486, 1536, 1440, 720, 486, 1440, 1440, 486, 1440},
        {"smaller destination", '2vuy', 720, 486, 1440, 1440, 640, 480, 1280, 1280, 480, 1280},
        {"smaller source", 'raw ', 640, 480, 2560, 2560, 720, 486, 2880, 2880, 480, 2560},
        // 'v210' rows are padded to 48 pixels, and the padding moves with them.
        {"v210 contiguous", 'v210', 1280, 720, 3456, 3456, 1280, 720, 3456, 3456, 720, 3456},
        {"v210 padded", 'v210', 1280, 720, 3456, 3456, 1280, 720, 4096, 3456, 720, 3456},
        {"Qrez half lines", 'Qrez', 960, 270, 960, 960, 960, 270, 1024, 960, 270, 960},
        // Row bytes cut below the line by a stored frame size bound each row.
        {"short source rows", '2vuy', 720, 486, 1234, 1234, 720, 486, 1440, 1440, 486, 1234},
        {"short destination rows", '2vuy', 720, 10, 1440, 1440, 720, 10, 1000, 1000, 10, 1000},
        // A format without a line length copies nothing.
        {"RGBA", 'RGBA', 720, 4, 2880, 2880, 720, 4, 2880, 2880, 0, 0},
    };
    for (const auto& c : cases) {
        GuardedFrame src(c.srcHeight, c.srcRowBytes, c.srcLine);
        GuardedFrame dst(c.dstHeight, c.dstRowBytes, c.dstLine);
        src.FillRandom(2);
        src.SetReadOnly(true);
        EXPECT_EQ(MoveFrame(src.base(), c.srcWidth, c.srcHeight, c.srcRowBytes, dst.base(), c.dstWidth,
                            c.dstHeight, c.dstRowBytes, c.format),
                  0);
        for (uint32_t y = 0; y < c.rows; ++y) ASSERT_TRUE(RowCopied(src, dst, y, c.bytes)) << c.what;
        // Everything in the destination outside the copied rows × bytes rectangle must still hold
        // canary bytes. For 'RGBA' that means the whole frame.
        EXPECT_TRUE(dst.CanaryOutside(0, c.rows, 0, c.bytes)) << c.what;
    }
}

TEST(MoveField, CopiesEveryOtherRow) {
    for (bool bottom : {false, true}) {
        GuardedFrame src(486, 1536, 1536);
        GuardedFrame dst(486, 1440, 1440);
        src.FillRandom(3);
        src.SetReadOnly(true);
        // The source rows are 1536 bytes and the destination rows 1440, so each copied row takes
        // the 1440-byte line.
        EXPECT_EQ(MoveField(src.base(), 720, 486, 1536, dst.base(), 720, 486, 1440, bottom), 0);
        for (uint32_t y = 0; y < 486; ++y) {
            // Top field means even rows and bottom field means odd rows. Rows of the other field
            // must be left as they were.
            if (y % 2 == (bottom ? 1u : 0u)) {
                ASSERT_TRUE(RowCopied(src, dst, y, 1440)) << "bottom " << bottom;
            } else {
                for (uint32_t i = 0; i < 1440; ++i) {
                    // Canaries depend on the byte's offset in the frame, which is y × 1440 + i
                    // here.
                    ASSERT_EQ(dst.row(y)[i], testsupport::CanaryByte(y * 1440 + i)) << "row " << y;
                }
            }
        }
        EXPECT_TRUE(dst.buffer().SlackIntact());
    }
    // The smaller height bounds the rows: a 3-row destination takes rows 1 only.
    GuardedFrame src(6, 8, 8);
    GuardedFrame dst(3, 8, 8);
    src.FillRandom(4);
    // The source is left writable here, and the return value is not checked. Only where the rows
    // land matters.
    MoveField(src.base(), 4, 6, 8, dst.base(), 4, 3, 8, true);
    EXPECT_TRUE(RowCopied(src, dst, 1, 8));
    // Only row 1, bytes 0–7, may have changed.
    EXPECT_TRUE(dst.CanaryOutside(1, 1, 0, 8));
}

TEST(CanScale, FormatPairs) {
    // The test passes a made-up non-null instance, so the results can depend only on whether an
    // instance is given.
    const auto someScaler = reinterpret_cast<ComponentInstance>(uintptr_t{0x80000001});
    struct Case {
        uint32_t src, dst;
        bool withScaler, withoutScaler;
    };
    // 'Qrez' into '2vuy' or '2Vuy' works either way. '2vuy'/'2Vuy' pairs need a scaler. Pairs with
    // 'v210' or with a 'Qrez' destination are never allowed.
    constexpr Case cases[] = {
        {'Qrez', '2vuy', true, true},  {'Qrez', '2Vuy', true, true},  {'2vuy', '2vuy', true, false},
        {'2Vuy', '2vuy', true, false}, {'2vuy', '2Vuy', true, false}, {'v210', '2vuy', false, false},
        {'2vuy', 'v210', false, false}, {'Qrez', 'Qrez', false, false}, {'2vuy', 'Qrez', false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanScale(c.src, c.dst, someScaler), c.withScaler) << c.src << " " << c.dst;
        EXPECT_EQ(CanScale(c.src, c.dst, nullptr), c.withoutScaler) << c.src << " " << c.dst;
    }
}

TEST_F(ComponentsTest, StretchBlitIsOneScalerCall) {
    // The recording scaler returns −9999 from every call, and StretchBlit must pass that result
    // back unchanged.
    testsupport::RecordingScaler scaler(-9999);
    char dst[4];
    char src[4];
    // The arguments give height before width for each side. The recorded call below shows they
    // reach the scaler unchanged, with flags 0 and a 40-byte parameter block.
    EXPECT_EQ(StretchBlit(scaler.instance(), dst, '2vuy', 480, 720, 1440, src, '2Vuy', 240, 360, 768), -9999);
    const auto calls = scaler.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    EXPECT_EQ(call.flags, 0);
    EXPECT_EQ(call.paramSize, 40);
    EXPECT_EQ(call.dstBase, dst);
    EXPECT_EQ(call.dstFormat, uint32_t{'2vuy'});
    EXPECT_EQ(call.dstHeight, 480u);
    EXPECT_EQ(call.dstWidth, 720u);
    EXPECT_EQ(call.dstRowBytes, 1440u);
    EXPECT_EQ(call.srcBase, src);
    EXPECT_EQ(call.srcFormat, uint32_t{'2Vuy'});
    EXPECT_EQ(call.srcHeight, 240u);
    EXPECT_EQ(call.srcWidth, 360u);
    EXPECT_EQ(call.srcRowBytes, 768u);

    scaler.set_result(noErr);
    // A success result passes through too, and every call adds exactly one record.
    EXPECT_EQ(StretchBlit(scaler.instance(), dst, '2vuy', 1, 1, 2, src, '2vuy', 1, 1, 2), noErr);
    EXPECT_EQ(scaler.calls().size(), 2u);
}

TEST_F(ComponentsTest, StretchBlitWithoutAScaler) {
    // Without a scaler instance the call is refused with paramErr before anything is touched.
    EXPECT_EQ(StretchBlit(nullptr, nullptr, '2vuy', 480, 720, 1440, nullptr, '2vuy', 240, 360, 720), paramErr);
}

TEST_F(ComponentsTest, StretchBlitThroughTheSimulatedScaler) {
    // Registers the host scaler, then finds it by type, subtype and manufacturer so it can be
    // opened like any other component.
    ASSERT_NE(quicktime::RegisterHostScaler(), nullptr);
    ComponentDescription looking;
    looking.componentType = decompressorComponentType;
    looking.componentSubType = kHostScalerSubType;
    looking.componentManufacturer = kHostApplicationManufacturer;
    const Component found = FindNextComponent(nullptr, &looking);
    ComponentInstance scaler = nullptr;
    ASSERT_EQ(OpenAComponent(found, &scaler), noErr);

    // A 360×240 picture doubled into 720×480, as the converters ask.
    GuardedFrame src(240, 768, 720);
    GuardedFrame dst(480, 1536, 1440);
    src.FillRandom(5);
    src.SetReadOnly(true);
    EXPECT_EQ(StretchBlit(scaler, dst.base(), '2vuy', 480, 720, 1536, src.base(), '2vuy', 240, 360, 768), noErr);
    // The destination rows are 1536 bytes but only their first 1440 may change.
    EXPECT_TRUE(dst.CanaryOutside(0, 480, 0, 1440));
    // Each source pixel fills a 2×2 block.
    for (uint32_t y = 0; y < 480; y += 7) {
        for (uint32_t x = 0; x < 720; x += 5) {
            // Byte 2x + 1 is pixel x's luma in '2vuy'. Destination (x, y) must equal source (x /
            // 2, y / 2); for example, x 5 and y 7 read source pixel 2 of row 3.
            ASSERT_EQ(dst.row(y)[x * 2 + 1], src.row(y / 2)[(x / 2) * 2 + 1]) << x << "," << y;
        }
    }
    // A 'v210' destination is refused with paramErr.
    EXPECT_EQ(StretchBlit(scaler, dst.base(), 'v210', 480, 720, 1536, src.base(), '2vuy', 240, 360, 768), paramErr);
    CloseComponent(scaler);
}
