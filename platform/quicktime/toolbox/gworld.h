// Pixel maps, ports and offscreen graphics worlds: pixel memory described by
// its base address, row bytes, bounds and pixel format. An offscreen world
// either owns its pixels or is built on memory the caller owns. A port that
// stands for a window on the screen is made the same way, marked on-screen.
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

struct PixMap {
    Ptr baseAddr = nullptr;
    int32_t rowBytes = 0;
    Rect bounds;
    int16_t pixelSize = 0;  // bits per pixel
    OSType pixelFormat = 0;
    Fixed gammaLevel = 0;  // 0: not stated
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

struct CGrafPort;
using CGrafPtr = CGrafPort*;
using GWorldPtr = CGrafPtr;

constexpr OSErr cDepthErr = -157;  // a pixel format of unknown size

// A world of bounds' size whose rows are padded to 16 bytes; its pixels are
// cleared. The format must be one ICMGetPixelFormatInfo knows (cDepthErr
// otherwise); the pixel map's gamma is the format's registered default.
OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect);
// The same over the caller's memory, which must outlive the world.
OSErr QTNewGWorldFromPtr(GWorldPtr* offscreenGWorld, OSType pixelFormat, const Rect* boundsRect,
                         void* baseAddr, int32_t rowBytes);
// Disposes of any port these calls made.
void DisposeGWorld(GWorldPtr offscreenGWorld);

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
PixMapHandle GetPortPixMap(CGrafPtr port);
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
Boolean IsPortOffscreen(CGrafPtr port);

int32_t QTGetPixMapPtrRowBytes(PixMapPtr pm);
Fixed QTGetPixMapPtrGammaLevel(PixMapPtr pm);

namespace quicktime {

// Held while a port's pixels are written on one thread and read on another:
// an echo port is finished on the output's thread while its view copies it
// out on the main thread. A null port holds nothing.
class PortPixelsLock {
public:
    explicit PortPixelsLock(CGrafPtr port);
    ~PortPixelsLock();
    PortPixelsLock(const PortPixelsLock&) = delete;
    PortPixelsLock& operator=(const PortPixelsLock&) = delete;

private:
    CGrafPtr port_;
};

// A port over a window's pixels (the caller's memory), which IsPortOffscreen
// reports as on the screen.
OSErr NewOnScreenPort(CGrafPtr* port, OSType pixelFormat, const Rect* boundsRect, void* baseAddr,
                      int32_t rowBytes);

}  // namespace quicktime
