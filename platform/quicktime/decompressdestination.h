// The pixels a decompress request names: the part of the destination pixel
// map its rectangle covers, for the two formats the platform's own
// decompressors draw ('2vuy', drawn in whole pairs, and 32-bit ARGB).
#pragma once

#include <cstdint>

#include "quicktime/codecrecords.h"
#include "quicktime/pixelformat.h"

namespace quicktime {

struct DecompressDestination {
    uint8_t* base = nullptr;
    int rowBytes = 0;
    int width = 0;
    int height = 0;
    OSType format = 0;
};

// False for another format, or a rectangle outside the map.
inline bool DestinationOf(const CodecDecompressParams& params, DecompressDestination* dst) {
    const PixMap& pm = params.dstPixMap;
    const Rect& r = params.dstRect;
    const int bytesPerPixel = pm.pixelFormat == k2vuyPixelFormat ? 2 : pm.pixelFormat == k32ARGBPixelFormat ? 4 : 0;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (!bytesPerPixel || !pm.baseAddr || width <= 0 || height <= 0 || r.left < pm.bounds.left ||
        r.top < pm.bounds.top || r.right > pm.bounds.right || r.bottom > pm.bounds.bottom ||
        pm.rowBytes < (pm.bounds.right - pm.bounds.left) * bytesPerPixel) {
        return false;
    }
    const int drawnWidth = pm.pixelFormat == k2vuyPixelFormat ? width & ~1 : width;
    if (drawnWidth <= 0) return false;
    *dst = {reinterpret_cast<uint8_t*>(pm.baseAddr) + (r.top - pm.bounds.top) * pm.rowBytes +
                (r.left - pm.bounds.left) * bytesPerPixel,
            pm.rowBytes, drawnWidth, height, pm.pixelFormat};
    return true;
}

}  // namespace quicktime
