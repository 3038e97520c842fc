// Pixel formats: the ones the platform knows by itself, and the ones a
// component registers (the card's 'v210' and 'TarX').
#pragma once

#include <cstdint>

#include "quicktime/toolbox/types.h"

constexpr OSType k32ARGBPixelFormat = 32;
constexpr OSType k32RGBAPixelFormat = 'RGBA';
constexpr OSType k2vuyPixelFormat = '2vuy';
constexpr OSType k64ARGBPixelFormat = 'b64a';
constexpr OSType k4444YpCbCrA8RPixelFormat = 'r408';
constexpr OSType k4444YpCbCrA32RPixelFormat = 'r4fl';

// 16.16 gamma levels: the Rec. 709 transfer curve is marked by its own value,
// and Rec. 601 video by 2.2.
constexpr Fixed kGammaRec709Fixed = 0x000238E4;
constexpr Fixed kGammaCCIR601Fixed = 0x00023333;

struct ICMPixelFormatInfo {
    int32_t size = 0;  // sizeof(ICMPixelFormatInfo)
    uint32_t formatFlags = 0;
    int16_t bitsPerPixel[14] = {};
    Fixed defaultGammaLevel = 0;
    int16_t horizontalSubsampling[14] = {};
    int16_t verticalSubsampling[14] = {};
    int16_t cmpCount = 0;
    int16_t cmpSize = 0;
};
static_assert(sizeof(ICMPixelFormatInfo) == 100, "the record's stated size");

// Registers (or registers again) a format the platform does not know by
// itself; paramErr for a built-in format or a record shorter than this one.
OSErr ICMSetPixelFormatInfo(OSType pixelFormat, const ICMPixelFormatInfo* theInfo);
// The registered record, or for a built-in format its bits per pixel alone;
// paramErr for an unknown format or a record shorter than this one.
OSErr ICMGetPixelFormatInfo(OSType pixelFormat, ICMPixelFormatInfo* theInfo);
