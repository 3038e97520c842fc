/*
 * Wraps a shared appkit image and reads single pixels from its bitmap, at 4 bytes per pixel and
 * the bitmap's own row stride. The bounds-checked pointer from pixel feeds getDataAtPixel, and
 * getColorAtPixel scales those bytes to 0–1 for a calibrated color.
 */
#include "TarnControlPanel/tabs/myimage.h"

namespace {

constexpr size_t kBitmapBytesPerPixel = 4;

}  // namespace

std::unique_ptr<MyImage> MyImage::initWithImage(std::shared_ptr<appkit::Image> image) {
    if (!image) return nullptr;
    return std::unique_ptr<MyImage>(new MyImage(std::move(image)));
}

const uint8_t* MyImage::pixel(int x, int line) const {
    const appkit::Bitmap& bitmap = bitmapRep();
    if (x < 0 || line < 0 || x >= bitmap.pixelsWide || line >= bitmap.pixelsHigh) return nullptr;
    const size_t at = size_t(line) * size_t(bitmap.bytesPerRow) + size_t(x) * kBitmapBytesPerPixel;
    if (at + kBitmapBytesPerPixel > bitmap.data.size()) return nullptr;
    return bitmap.data.data() + at;
}

void MyImage::getDataAtPixel(int x, int line, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const {
    const uint8_t* p = pixel(x, line);
    *r = p ? p[0] : 0;
    *g = p ? p[1] : 0;
    *b = p ? p[2] : 0;
    *a = p && hasAlpha() ? p[3] : 255;
}

appkit::Color MyImage::getColorAtPixel(int x, int line) const {
    uint8_t r, g, b, a;
    getDataAtPixel(x, line, &r, &g, &b, &a);
    return appkit::Color::calibrated(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
