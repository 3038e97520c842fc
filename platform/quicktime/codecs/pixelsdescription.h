// A bare description of pixels of one format, as an intermediate world holds
// them between two decompressors: its type, size and depth, and the colours
// the pixels are in.
#pragma once

#include <cstdint>

#include "quicktime/codecs/imagedescription.h"

namespace quicktime {

class PixelsDescription {
public:
    PixelsDescription(OSType format, int width, int height, int16_t depth = 24);
    ~PixelsDescription();
    PixelsDescription(const PixelsDescription&) = delete;
    PixelsDescription& operator=(const PixelsDescription&) = delete;
    // Null when there was no memory for it.
    ImageDescriptionHandle get() const { return desc_; }

    // The pixels hold the source's picture, at whatever size: they are in
    // its matrix, which the height of a smaller intermediate would not give.
    OSErr TakeColoursOf(ImageDescriptionHandle source);

private:
    ImageDescriptionHandle desc_;
};

}  // namespace quicktime
