// The image description a fuzz input gives a sample: its type, size, the
// stated data size and the extension list that follows the header, as a
// movie file's sample description would hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/toolbox/memory.h"

// A new handle (the caller disposes of it), or null without memory.
inline Handle NewFuzzDescription(OSType type, int16_t width, int16_t height, int32_t dataSize,
                                 const uint8_t* extensions, size_t extensionBytes) {
    Handle handle = NewHandleClear(static_cast<Size>(sizeof(ImageDescription) + extensionBytes));
    if (!handle) return nullptr;
    ImageDescription& d = *reinterpret_cast<ImageDescription*>(*handle);
    d.idSize = static_cast<int32_t>(sizeof(ImageDescription) + extensionBytes);
    d.cType = type;
    d.width = width;
    d.height = height;
    d.depth = 24;
    d.dataSize = dataSize;
    if (extensionBytes) std::memcpy(*handle + sizeof(ImageDescription), extensions, extensionBytes);
    return handle;
}
