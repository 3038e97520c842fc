// What the platform's own decompressors share: the pixels a request names
// (the part of the destination pixel map its rectangle covers, in the two
// formats they draw: '2vuy', drawn in whole pairs, and 32-bit ARGB), the
// list of destination types they want, and completing a frame before the
// band call returns.
#pragma once

#include <cstdint>
#include <cstring>

#include "quicktime/codecrecords.h"
#include "quicktime/imagecodec.h"
#include "quicktime/imagesequences.h"
#include "quicktime/memory.h"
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

// A new handle holding the 0-terminated list; null (MemError set) without memory.
inline OSType** NewWantedTypes(const OSType* wanted) {
    size_t count = 0;
    while (wanted[count]) ++count;
    const auto bytes = static_cast<Size>((count + 1) * sizeof(OSType));
    const Handle h = NewHandle(bytes);
    if (h) std::memcpy(*h, wanted, static_cast<size_t>(bytes));
    return reinterpret_cast<OSType**>(h);
}

// A frame drawn synchronously is complete when the call returns.
inline void CompleteDrawnFrame(CodecDecompressParams* params, OSErr err) {
    if (params->completionProcRecord.completionProc) {
        ICMDecompressComplete(params->sequence, err, codecCompletionSource | codecCompletionDest,
                              &params->completionProcRecord);
    }
}

}  // namespace quicktime
