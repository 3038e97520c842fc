// Whether this file is built for AddressSanitizer. GCC says so with a macro;
// the fuzzing build's Clang only through __has_feature, so a test of the
// macro alone left the sanitizer's fences out of the fuzz targets.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TARN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(TARN_ADDRESS_SANITIZER)
#define TARN_ADDRESS_SANITIZER 0
#endif

enum class Access { Read, Write };

// Under AddressSanitizer, reports an access of `bytes` bytes at `at` that
// reaches memory the program may not touch, as the sanitizer's own check of
// an access would; nothing in other builds. Loops built without those
// checks of every access call it for the whole of what they will touch.
void CheckAccess(const void* at, size_t bytes, Access access);
