/*
 * Answers pixel format queries from two sources: a fixed table of built-in formats with their bits
 * per pixel, and a mutex-guarded map of formats registered at run time. Registering a built-in
 * format is refused, so the table always decides for those. Both calls require the caller's record
 * to declare at least the full record size.
 */
#include "quicktime/toolbox/pixelformat.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

namespace {

struct BuiltInFormat {
    OSType format;
    int16_t bitsPerPixel;
};

constexpr BuiltInFormat kBuiltInFormats[] = {
    {k32ARGBPixelFormat, 32},        {k32RGBAPixelFormat, 32},         {k2vuyPixelFormat, 16},
    {k64ARGBPixelFormat, 64},        {k4444YpCbCrA8RPixelFormat, 32}, {k4444YpCbCrA32RPixelFormat, 128},
};

const BuiltInFormat* FindBuiltIn(OSType format) {
    const auto it = std::find_if(std::begin(kBuiltInFormats), std::end(kBuiltInFormats),
                                 [&](const BuiltInFormat& f) { return f.format == format; });
    return it == std::end(kBuiltInFormats) ? nullptr : it;
}

struct Registered {
    std::mutex lock;
    std::map<OSType, ICMPixelFormatInfo> formats;
};

Registered& TheRegistered() {
    static Registered registered;
    return registered;
}

bool LongEnough(const ICMPixelFormatInfo* info) {
    // A larger declared size is accepted, but only sizeof(ICMPixelFormatInfo) bytes are ever read
    // or written.
    return info && info->size >= static_cast<int32_t>(sizeof(ICMPixelFormatInfo));
}

}  // namespace

OSErr ICMSetPixelFormatInfo(OSType pixelFormat, const ICMPixelFormatInfo* theInfo) {
    if (!LongEnough(theInfo) || FindBuiltIn(pixelFormat)) return paramErr;
    Registered& registered = TheRegistered();
    std::lock_guard guard(registered.lock);
    // operator[] either inserts a new entry or returns the existing one, so registering again
    // replaces the old record.
    ICMPixelFormatInfo& kept = registered.formats[pixelFormat];
    kept = *theInfo;
    // The stored size is normalised, so a get returns the exact record size whatever size the
    // registering caller declared.
    kept.size = sizeof(ICMPixelFormatInfo);
    return noErr;
}

OSErr ICMGetPixelFormatInfo(OSType pixelFormat, ICMPixelFormatInfo* theInfo) {
    if (!LongEnough(theInfo)) return paramErr;
    if (const BuiltInFormat* builtIn = FindBuiltIn(pixelFormat)) {
        *theInfo = {};
        theInfo->size = sizeof(ICMPixelFormatInfo);
        theInfo->bitsPerPixel[0] = builtIn->bitsPerPixel;
        return noErr;
    }
    Registered& registered = TheRegistered();
    std::lock_guard guard(registered.lock);
    const auto it = registered.formats.find(pixelFormat);
    if (it == registered.formats.end()) return paramErr;
    *theInfo = it->second;
    return noErr;
}
