// A picture read from a file for the test pattern and the keyer's graphic,
// with its pixels as 8-bit samples. The windowing layer hands every picture
// over as one 8-bit RGBA bitmap, whatever the file's own sample layout
// (grey, 16-bit, paletted or padded), so the pixels are addressed at 4
// bytes each in that bitmap and never in the file's layout.
#pragma once

#include <cstdint>
#include <memory>

#include "appkit/color.h"
#include "appkit/image.h"

class MyImage {
public:
    // Null without an image.
    static std::unique_ptr<MyImage> initWithImage(std::shared_ptr<appkit::Image> image);

    const appkit::Image& image() const { return *m_theImage; }
    const appkit::Bitmap& bitmapRep() const { return m_theImage->bitmap(); }
    bool hasAlpha() const { return bitmapRep().hasAlpha; }

    // Outside the bitmap: black, alpha 255.
    void getDataAtPixel(int x, int line, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const;
    // Outside the bitmap: opaque black.
    appkit::Color getColorAtPixel(int x, int line) const;

private:
    explicit MyImage(std::shared_ptr<appkit::Image> image) : m_theImage(std::move(image)) {}
    // The pixel's four bytes, or null outside the bitmap.
    const uint8_t* pixel(int x, int line) const;

    std::shared_ptr<appkit::Image> m_theImage;
};
