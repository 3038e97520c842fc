// Fixed-width stand-ins for the old platform's basic types. A `long` of that
// platform is 32 bits, so every code, result and fixed-point value here is too.
#pragma once

#include <cstdint>

using OSType = uint32_t;
using OSErr = int16_t;
using OSStatus = int32_t;
using ComponentResult = int32_t;
using Fixed = int32_t;   // 16.16, 65536 = 1.0
using Boolean = uint8_t;

constexpr OSErr noErr = 0;
constexpr OSErr memFullErr = -108;  // the memory manager's and the event manager's alike
constexpr Fixed fixed1 = 0x00010000;

inline constexpr Fixed DoubleToFixed(double value) {
    // Saturates rather than overflowing: the caller may pass user input.
    if (!(value == value)) return 0;
    const double scaled = value * 65536.0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<Fixed>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
}

inline constexpr double FixedToDouble(Fixed value) { return value / 65536.0; }

// A 64-bit count split into two 32-bit halves, high first.
struct UnsignedWide {
    uint32_t hi = 0;
    uint32_t lo = 0;
    constexpr uint64_t value() const { return (uint64_t{hi} << 32) | lo; }
    static constexpr UnsignedWide from(uint64_t v) {
        return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
    }
};

// A version number as the platform packs it: major, minor and bug fix in BCD,
// then the release stage and the pre-release number.
struct NumVersion {
    uint8_t majorRev = 0;
    uint8_t minorAndBugRev = 0;
    uint8_t stage = 0;
    uint8_t nonRelRev = 0;
};

enum : uint8_t { developStage = 0x20, alphaStage = 0x40, betaStage = 0x60, finalStage = 0x80 };
