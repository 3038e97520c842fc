// Scales a Y'CbCr 4:2:2 picture to fill a frame of any other size, each
// output sample mixed from its two nearest source samples across and down
// (sample centres aligned, the edge samples held beyond the first and last
// centres), computing in 10 bits. It reads and writes '2vuy' (and 'Qrez',
// which is laid out as '2vuy') and 'v210'. Nothing is read outside the
// picture's rows nor written outside the frame's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/types.h"

// A picture in memory; `bytes` bound everything that may be read.
struct YCbCrPicture {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    OSType format = 0;
};

// Where a picture is drawn: `height` rows of `rowBytes`.
struct YCbCrFrame {
    uint8_t* data = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    OSType format = 0;
};

class YCbCrScaler {
public:
    // Whether the scaler reads and writes pictures of the format.
    static bool Takes(OSType format);
    // The bytes of a row's pixels in a format it takes: whole pairs, and
    // whole six-pixel groups of 'v210'; 0 for any other format.
    static uint64_t LineBytes(OSType format, uint32_t width);
    // Whether the picture's rows lie within its bytes and the frame's rows
    // hold its width, both of formats it takes and neither empty.
    static bool Fits(const YCbCrPicture& from, const YCbCrFrame& to);

    // Fills the frame with the picture scaled to it; nothing when Fits
    // answers false.
    void Scale(const YCbCrPicture& from, const YCbCrFrame& to);

private:
    // One output sample's two source samples and the second one's weight
    // in 256ths.
    struct Tap {
        uint32_t first;
        uint32_t second;
        uint32_t weight;
    };
    static std::vector<Tap> Taps(uint32_t from, uint32_t to);
    // Source row `row` unpacked into slot `slot` of the row cache.
    const uint16_t* UnpackedRow(const YCbCrPicture& from, uint32_t row, int slot);

    // Two unpacked source rows (luma, Cb, Cr) and which rows they hold.
    std::vector<uint16_t> rows_[2];
    int64_t rowHeld_[2] = {-1, -1};
    std::vector<uint16_t> mixed_;
    std::vector<uint16_t> scaled_;
};
