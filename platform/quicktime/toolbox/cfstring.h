// A minimal reference-counted string, as the audio device and sound output
// calls hand out: created from a C string, compared, retained and released.
// A string is freed when its last reference is released.
#pragma once

#include <cstdint>

struct __CFString;
using CFStringRef = const __CFString*;
using CFTypeRef = const void*;
using CFAllocatorRef = const void*;
using CFStringEncoding = uint32_t;
using CFOptionFlags = uint32_t;

enum CFComparisonResult : int32_t {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1,
};

inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

// Null for a null text.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// Byte-wise order of the two texts; options are not used.
CFComparisonResult CFStringCompare(CFStringRef theString1, CFStringRef theString2, CFOptionFlags compareOptions);
// Both accept only strings made here (CFTypeRef is how the calls name them).
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
