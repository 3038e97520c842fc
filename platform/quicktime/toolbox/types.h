// The media framework's basic types. A `long` of the old platform is 32 bits,
// so sizes, time values and codec qualities are too; pointers and handles are
// the host's own width.
#pragma once

#include <cstdint>

#include "base/types.h"

using Ptr = char*;
using Handle = char**;
using Size = int32_t;

// Pascal strings: a length byte, then at most that many characters.
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];

struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int16_t v = 0;
    int16_t h = 0;
};

// A 64-bit signed value split into two 32-bit halves, high first.
struct wide {
    int32_t hi = 0;
    uint32_t lo = 0;
    constexpr int64_t value() const {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | lo);
    }
    static constexpr wide from(int64_t v) {
        return {static_cast<int32_t>(static_cast<uint64_t>(v) >> 32), static_cast<uint32_t>(v)};
    }
    friend bool operator==(const wide&, const wide&) = default;
};

using CompTimeValue = wide;
using TimeValue = int32_t;
using TimeScale = int32_t;
using CodecQ = uint32_t;
using CodecType = OSType;
using ImageSequence = int32_t;

constexpr OSErr paramErr = -50;
// The file results the movie calls share with the File Manager's.
constexpr OSErr dskFulErr = -34;
constexpr OSErr ioErr = -36;
constexpr OSErr eofErr = -39;
constexpr OSErr fnfErr = -43;
constexpr OSErr wPrErr = -44;   // the volume cannot be written
constexpr OSErr permErr = -54;  // the file may not be opened so
constexpr OSErr wrPermErr = -61;
