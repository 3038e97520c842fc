// Images read through the backend's image readers and kept as one 8-bit
// RGBA bitmap, which is also what the picture loaders read pixel by pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appkit/geometry.h"

namespace appkit {

// Rows top to bottom, 4 bytes per pixel in the order red, green, blue, alpha;
// an image without alpha has every alpha byte at 255.
struct Bitmap {
    int pixelsWide = 0;
    int pixelsHigh = 0;
    int bytesPerRow = 0;
    int bitsPerPixel = 32;
    int samplesPerPixel = 4;
    bool hasAlpha = false;
    std::vector<uint8_t> data;
};

class Image {
public:
    Image(Bitmap bitmap, std::string name);

    // A picture of the program's resources folder by name, with or without
    // its extension; null when there is none or it cannot be read.
    static std::shared_ptr<Image> named(const std::string& name);
    // Null when the file is missing or no reader understands it.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // The file extensions the image readers understand.
    static std::vector<std::string> readableTypes();

    // One point per pixel.
    Size size() const { return {float(bitmap_.pixelsWide), float(bitmap_.pixelsHigh)}; }
    const Bitmap& bitmap() const { return bitmap_; }
    const std::string& name() const { return name_; }

    // A flipped image has its origin at the top left: it draws upright in a
    // flipped view and upside down in an unflipped one.
    void setFlipped(bool flipped) { flipped_ = flipped; }
    bool isFlipped() const { return flipped_; }

private:
    Bitmap bitmap_;
    std::string name_;
    bool flipped_ = false;
};

// TARN_RESOURCES when set, else the resources folder beside the program,
// which the build fills, so that a build moved elsewhere keeps its pictures
// and documents; a program with none beside it (a test) reads the source
// tree's.
std::string resourceDirectory();

// Implemented by the windowing backend, as is Image::readableTypes.
std::optional<Bitmap> readBitmapFile(const std::string& path);

}  // namespace appkit
