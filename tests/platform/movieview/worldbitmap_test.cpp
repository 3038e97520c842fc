/*
 * Checks scaledBitmapFromWorld, which turns a 32-bit ARGB pixel map into an opaque RGBA bitmap of
 * the requested size by taking the nearest source pixel. Maps or sizes it cannot read give an
 * empty bitmap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "movieview/worldbitmap.h"
#include "quicktime/toolbox/pixelformat.h"

using movieview::scaledBitmapFromWorld;

namespace {

// A 2x2 ARGB world: red, green on the top row; blue, white below; rows
// padded to 12 bytes as a world's may be.
struct SmallWorld {
    std::vector<uint8_t> bytes = {
        0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xEE, 0xEE, 0xEE, 0xEE,
        0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    PixMap map() {
        PixMap pm;
        pm.baseAddr = reinterpret_cast<Ptr>(bytes.data());
        // Twelve row bytes for two 4-byte pixels leave 4 bytes of padding per row, so rows must be
        // stepped by rowBytes, not by width times four.
        pm.rowBytes = 12;
        pm.bounds = {0, 0, 2, 2};
        pm.pixelSize = 32;
        pm.pixelFormat = k32ARGBPixelFormat;
        return pm;
    }
};

}  // namespace

TEST(WorldBitmap, ScalesByTheNearestPixelIntoOpaqueRgba) {
    SmallWorld world;
    struct Case { int width, height; std::vector<uint32_t> rgba; };  // one word per pixel, 0xRRGGBBAA
    // The expected words fit sampling at each output pixel's centre. For 4x1, x centres 0.5, 1.5,
    // 2.5 and 3.5 scaled by 2/4 give columns 0, 0, 1, 1, and the row centre 0.5 scaled by 2 gives
    // row 1. For 1x3, rows 0.33, 1.0 and 1.67 give 0, 1, 1, all in column 1.
    const Case cases[] = {
        {2, 2, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF}},
        {4, 1, {0x0000FFFF, 0x0000FFFF, 0xFFFFFFFF, 0xFFFFFFFF}},  // the centre row is the lower one
        {1, 3, {0x00FF00FF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        const appkit::Bitmap bitmap = scaledBitmapFromWorld(world.map(), c.width, c.height);
        ASSERT_EQ(bitmap.pixelsWide, c.width);
        ASSERT_EQ(bitmap.pixelsHigh, c.height);
        ASSERT_EQ(bitmap.bytesPerRow, c.width * 4);
        std::vector<uint32_t> got;
        // Packs each pixel's four bytes with the first byte highest, so the bitmap's byte order is
        // red, green, blue, alpha.
        for (size_t i = 0; i + 3 < bitmap.data.size(); i += 4)
            got.push_back(uint32_t(bitmap.data[i]) << 24 | uint32_t(bitmap.data[i + 1]) << 16 |
                          uint32_t(bitmap.data[i + 2]) << 8 | bitmap.data[i + 3]);
        EXPECT_EQ(got, c.rgba) << c.width << "x" << c.height;
    }
}

TEST(WorldBitmap, WorldsItCannotReadGiveNothing) {
    SmallWorld world;
    PixMap yuv = world.map();
    yuv.pixelFormat = k2vuyPixelFormat;
    PixMap shortRows = world.map();
    // Four row bytes cannot hold two 4-byte pixels, so this map must be refused.
    shortRows.rowBytes = 4;
    PixMap none = world.map();
    none.baseAddr = nullptr;
    struct Case { const char* what; PixMap map; int width, height; };
    const Case cases[] = {
        {"not ARGB", yuv, 2, 2}, {"rows shorter than the bounds", shortRows, 2, 2}, {"no pixels", none, 2, 2},
        {"no width", world.map(), 0, 2}, {"negative height", world.map(), 2, -1},
    };
    for (const auto& c : cases) EXPECT_TRUE(scaledBitmapFromWorld(c.map, c.width, c.height).data.empty()) << c.what;
}
