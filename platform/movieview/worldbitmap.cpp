/*
 * Copies a 32-bit ARGB pixmap into an RGBA bitmap of the shown size by nearest pixel, working out
 * the source columns once before walking the rows.
 */
#include "movieview/worldbitmap.h"

#include <vector>

#include "quicktime/toolbox/pixelformat.h"

namespace movieview {

appkit::Bitmap scaledBitmapFromWorld(const PixMap& world, int width, int height) {
    appkit::Bitmap bitmap;
    const int worldWidth = world.bounds.right - world.bounds.left;
    const int worldHeight = world.bounds.bottom - world.bounds.top;
    // Rows shorter than the world's width are refused.
    if (world.pixelFormat != k32ARGBPixelFormat || !world.baseAddr || worldWidth <= 0 || worldHeight <= 0 ||
        world.rowBytes < worldWidth * 4 || width <= 0 || height <= 0)
        return bitmap;
    bitmap.pixelsWide = width;
    bitmap.pixelsHigh = height;
    bitmap.bytesPerRow = width * 4;
    bitmap.data.resize(size_t(bitmap.bytesPerRow) * size_t(height));

    // The source column of each destination column, found once per paint.
    std::vector<int> columns(static_cast<size_t>(width));
    // Column x reads source column (2x+1)·worldWidth/(2·width). A 640-wide world shown 320 wide
    // takes columns 1, 3, 5…, and shown 1280 wide takes each column twice; 64-bit products stop
    // overflow.
    for (int x = 0; x < width; ++x) columns[size_t(x)] = int((int64_t(x) * 2 + 1) * worldWidth / (int64_t(width) * 2));
    for (int y = 0; y < height; ++y) {
        const int sourceRow = int((int64_t(y) * 2 + 1) * worldHeight / (int64_t(height) * 2));
        const auto* source = reinterpret_cast<const uint8_t*>(world.baseAddr) + size_t(sourceRow) * size_t(world.rowBytes);
        uint8_t* out = bitmap.data.data() + size_t(y) * size_t(bitmap.bytesPerRow);
        for (int x = 0; x < width; ++x, out += 4) {
            const uint8_t* argb = source + size_t(columns[size_t(x)]) * 4;
            // Bytes A,R,G,B become R,G,B, with alpha set to 255.
            out[0] = argb[1];
            out[1] = argb[2];
            out[2] = argb[3];
            out[3] = 255;
        }
    }
    return bitmap;
}

}  // namespace movieview
