// Frames of every pixel format the converter meets, in guarded buffers:
// tight rows of the format's bytes, and a 'Qrez' frame's half the rows of
// its nominal height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "componentsupport/media/pixelformats.h"
#include "formatconverter/formatconverter.h"
#include "quicktime/toolbox/pixelformat.h"
#include "support/guardedframe.h"

namespace convertertest {

inline uint32_t RowBytesOf(uint32_t format, uint32_t width) {
    switch (format) {
        case k2vuyPixelFormat:
        case k2VuyCodecType:
            return 2 * width;
        case kQrezPixelFormat:
            return width;  // half the pixels at two bytes each
        case kV210PixelFormat:
            return (width + 47) / 48 * 128;
        case k64ARGBPixelFormat:
            return 8 * width;
        case k4444YpCbCrA32RPixelFormat:
            return 16 * width;
        default:
            return 4 * width;  // ARGB, 'RGBA', 'RawA', 'r408', 10-bit RGB
    }
}

inline uint32_t StoredRows(uint32_t format, uint32_t height) {
    return format == kQrezPixelFormat ? height / 2 : height;
}

inline testsupport::GuardedFrame FrameOf(uint32_t format, uint32_t width, uint32_t height) {
    const uint32_t rowBytes = RowBytesOf(format, width);
    return testsupport::GuardedFrame(StoredRows(format, height), rowBytes, rowBytes);
}

// A source of random bytes that faults when written.
inline testsupport::GuardedFrame SourceOf(uint32_t format, uint32_t width, uint32_t height, uint32_t seed) {
    testsupport::GuardedFrame frame = FrameOf(format, width, height);
    frame.FillRandom(seed);
    frame.SetReadOnly(true);
    return frame;
}

inline std::vector<uint8_t> RowBytes(const testsupport::GuardedFrame& frame, size_t row, size_t bytes) {
    return {frame.row(row), frame.row(row) + bytes};
}

// The row still holds the canaries it was made with.
inline bool RowUntouched(const testsupport::GuardedFrame& frame, size_t row) {
    for (size_t i = 0; i < frame.rowBytes(); ++i) {
        if (frame.row(row)[i] != testsupport::CanaryByte(row * frame.rowBytes() + i)) return false;
    }
    return true;
}

// One line of the format's black as makeBlackLine writes it.
inline std::vector<uint8_t> BlackLine(uint32_t format, uint32_t width) {
    std::vector<char> line(RowBytesOf(format, width));
    makeBlackLine(format, line.data(), width, 0);
    return {line.begin(), line.end()};
}

}  // namespace convertertest
