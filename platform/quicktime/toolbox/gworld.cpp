/*
 * Builds ports over pixel memory and hands them out through the platform's port and pixel map
 * calls. MakePort does the shared work: it checks the bounds, base address and row bytes, asks the
 * pixel format registry for the format's bit size, allocates the port record and fills its pixel
 * map. QTNewGWorld first allocates and clears its own pixels, then records them in ownedPixels so
 * DisposeGWorld frees them with the port. QTNewGWorldFromPtr and NewOnScreenPort leave ownedPixels
 * null, so the caller keeps its memory. PortPixelsLock holds a port's mutex for its own lifetime.
 */
#include "quicktime/toolbox/gworld.h"

#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include "quicktime/toolbox/memory.h"
#include "quicktime/toolbox/pixelformat.h"

// The pixel map handle of a port points at pixMapPtr, which points at pixMap.
struct CGrafPort {
    PixMap pixMap;
    // CGrafPort holds a mutex, so it can be neither copied nor moved, and this self-pointer stays
    // valid for the port's whole life.
    PixMap* pixMapPtr = &pixMap;
    Rect portBounds;
    bool offscreen = true;
    Ptr ownedPixels = nullptr;
    std::mutex pixelsLock;
};

namespace {

bool HasArea(const Rect* r) { return r && r->right > r->left && r->bottom > r->top; }

// The format's record when its pixels have a size.
std::optional<ICMPixelFormatInfo> KnownFormat(OSType pixelFormat) {
    ICMPixelFormatInfo info;
    info.size = sizeof info;
    // A registered format whose record gives no bits per pixel is refused like an unknown one, so
    // callers answer cDepthErr.
    if (ICMGetPixelFormatInfo(pixelFormat, &info) != noErr || info.bitsPerPixel[0] <= 0) return std::nullopt;
    return info;
}

OSErr MakePort(CGrafPtr* port, OSType pixelFormat, const Rect* bounds, void* baseAddr, int32_t rowBytes,
               bool offscreen) {
    if (!port) return paramErr;
    *port = nullptr;
    if (!HasArea(bounds) || !baseAddr || rowBytes <= 0) return paramErr;
    const auto info = KnownFormat(pixelFormat);
    if (!info) return cDepthErr;
    // Counted as an allocation, so a ScopedAllocationFailure can make this step fail with
    // memFullErr.
    auto* made = quicktime::TakeAllocation() ? new (std::nothrow) CGrafPort : nullptr;
    if (!made) return memFullErr;
    made->pixMap.baseAddr = static_cast<Ptr>(baseAddr);
    made->pixMap.rowBytes = rowBytes;
    made->pixMap.bounds = *bounds;
    made->pixMap.pixelSize = info->bitsPerPixel[0];
    made->pixMap.pixelFormat = pixelFormat;
    // Built-in formats come back with a zeroed record, so their gamma is 0, meaning not stated.
    made->pixMap.gammaLevel = info->defaultGammaLevel;
    made->portBounds = *bounds;
    made->offscreen = offscreen;
    *port = made;
    return noErr;
}

}  // namespace

OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect) {
    if (!offscreenGWorld) return paramErr;
    *offscreenGWorld = nullptr;
    if (!HasArea(boundsRect)) return paramErr;
    const auto info = KnownFormat(pixelFormat);
    if (!info) return cDepthErr;
    const int64_t width = boundsRect->right - boundsRect->left;
    const int64_t height = boundsRect->bottom - boundsRect->top;
    // Rounds bits up to whole bytes, then bytes up to a multiple of 16. Example: a width of 3 at
    // 16 bits is 48 bits, so (48+7)/8 = 6 bytes, then (6+15)/16*16 = 16.
    const int64_t rowBytes = ((width * info->bitsPerPixel[0] + 7) / 8 + 15) / 16 * 16;
    // The 64-bit product cannot overflow, and the limit keeps the size within the 32-bit Size that
    // NewPtr takes.
    if (rowBytes * height > INT32_MAX) return memFullErr;
    const Ptr pixels = NewPtr(static_cast<Size>(rowBytes * height));
    if (!pixels) return MemError();
    std::memset(pixels, 0, static_cast<size_t>(rowBytes * height));
    const OSErr err =
        MakePort(offscreenGWorld, pixelFormat, boundsRect, pixels, static_cast<int32_t>(rowBytes), true);
    if (err != noErr) {
        // When the port cannot be made, the freshly allocated pixels are freed so nothing leaks.
        DisposePtr(pixels);
        return err;
    }
    (*offscreenGWorld)->ownedPixels = pixels;
    return noErr;
}

OSErr QTNewGWorldFromPtr(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                         void* baseAddr, int32_t rowBytes) {
    return MakePort(offscreenGWorld, pixelFormat, boundsRect, baseAddr, rowBytes, true);
}

void DisposeGWorld(GWorldPtr offscreenGWorld) {
    if (!offscreenGWorld) return;
    // DisposePtr(nullptr) does nothing but clear MemError, so worlds over the caller's memory free
    // only the port.
    DisposePtr(offscreenGWorld->ownedPixels);
    delete offscreenGWorld;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) { return GetPortPixMap(offscreenGWorld); }

PixMapHandle GetPortPixMap(CGrafPtr port) { return port ? &port->pixMapPtr : nullptr; }

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
    // With a null port, the caller's rect is returned unchanged.
    if (port && rect) *rect = port->portBounds;
    return rect;
}

Boolean IsPortOffscreen(CGrafPtr port) { return port && port->offscreen; }

int32_t QTGetPixMapPtrRowBytes(PixMapPtr pm) { return pm ? pm->rowBytes : 0; }

Fixed QTGetPixMapPtrGammaLevel(PixMapPtr pm) { return pm ? pm->gammaLevel : 0; }

namespace quicktime {

PortPixelsLock::PortPixelsLock(CGrafPtr port) : port_(port) {
    if (port_) port_->pixelsLock.lock();
}

PortPixelsLock::~PortPixelsLock() {
    if (port_) port_->pixelsLock.unlock();
}

OSErr NewOnScreenPort(CGrafPtr* port, OSType pixelFormat, const Rect* boundsRect, void* baseAddr,
                      int32_t rowBytes) {
    return MakePort(port, pixelFormat, boundsRect, baseAddr, rowBytes, false);
}

}  // namespace quicktime
