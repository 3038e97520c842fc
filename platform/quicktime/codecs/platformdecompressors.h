// What the platform's own decompressors share: their instances' opening and
// closing, the pixels a request names (the part of the destination pixel map
// its rectangle covers, in the two formats they draw: '2vuy', drawn in whole
// pairs, and 32-bit ARGB), the list of destination types they want, and
// drawing a frame completely before the band call returns.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "quicktime/codecs/codecrecords.h"
#include "quicktime/codecs/imagecodec.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"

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

// Opens an instance whose storage is a T made from `args`.
template <typename T, typename... Args>
ComponentResult OpenDecompressor(ComponentInstance self, Args&&... args) {
    auto* made = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!made) return memFullErr;
    SetComponentInstanceStorage(self, made);
    return noErr;
}

template <typename T>
ComponentResult CloseDecompressor(T* instance, ComponentInstance) {
    delete instance;
    return noErr;
}

// The destination types a decompressor draws, handed to the sequence in
// pre-decompress: made at the first call and kept until the instance
// closes, since the sequence reads the list after the call returns.
class WantedTypes {
public:
    WantedTypes() = default;
    ~WantedTypes() { DisposeHandle(reinterpret_cast<Handle>(handle_)); }
    WantedTypes(const WantedTypes&) = delete;
    WantedTypes& operator=(const WantedTypes&) = delete;

    // Answers pre-decompress with the 0-terminated list, asking for whole
    // frames of `frameHeight` lines; MemError() without memory.
    OSErr Answer(CodecDecompressParams* params, const OSType* wanted, int frameHeight) {
        if (!handle_) {
            size_t count = 0;
            while (wanted[count]) ++count;
            const auto bytes = static_cast<Size>((count + 1) * sizeof(OSType));
            handle_ = reinterpret_cast<OSType**>(NewHandle(bytes));
            if (!handle_) return MemError();
            std::memcpy(*handle_, wanted, static_cast<size_t>(bytes));
        }
        params->wantedDestinationPixelTypes = handle_;
        if (params->capabilities) {
            params->capabilities->wantedPixelSize = 0;
            params->capabilities->bandMin = params->capabilities->bandInc = static_cast<int16_t>(frameHeight);
        }
        return noErr;
    }

private:
    OSType** handle_ = nullptr;
};

// Hands `draw` the request's destination (codecErr for one the decompressors
// do not draw) and completes the frame with its answer before returning it.
template <typename Draw>
OSErr DrawFrame(CodecDecompressParams* params, Draw&& draw) {
    DecompressDestination to;
    const OSErr err = DestinationOf(*params, &to) ? draw(to) : codecErr;
    if (params->completionProcRecord.completionProc) {
        ICMDecompressComplete(params->sequence, err, codecCompletionSource | codecCompletionDest,
                              &params->completionProcRecord);
    }
    return err;
}

}  // namespace quicktime
