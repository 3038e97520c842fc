// What the frame converters share: their answer for sizes they cannot
// convert, and the sizes they refuse before any arithmetic.
#pragma once

#include <climits>
#include <cstdint>

constexpr int32_t kConvertSizeErr = -903;

// Both frames have pixels, and every size fits the translators' int.
constexpr bool ConvertibleSizes(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight) {
    constexpr uint32_t kLargest = INT_MAX / 4;  // a '2vuy' row pitch of 2 × width still fits
    return srcWidth > 0 && srcHeight > 0 && dstWidth > 0 && dstHeight > 0 && srcWidth <= kLargest &&
           srcHeight <= kLargest && dstWidth <= kLargest && dstHeight <= kLargest;
}
