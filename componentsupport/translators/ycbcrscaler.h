// Scales a Y'CbCr 4:2:2 picture to fill a frame of any other size, each
// output sample mixed from its two nearest source samples across, then from
// two such mixes of neighbouring rows down (sample centres aligned, the edge
// samples held beyond the first and last centres), computing in 10 bits.
// Across first, so that a row of the picture is scaled across once however
// many rows of the frame it makes. It reads and writes '2vuy' (and 'Qrez',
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

    // An output pixel pair's taps: the source sample at or before the
    // centre of its Cb and Cr (a pair of the source) and of each pixel's
    // luma, and the weight of the sample after each, in 256ths, in stream
    // order (Cb, Y', Cr, Y').
    struct alignas(16) PairTaps {
        uint32_t chroma;
        uint32_t luma[2];
        uint8_t weights[4];
    };

private:
    // The source sample at or before an output sample's centre and the
    // weight of the one after it, in 256ths: (index << 8) | weight, the
    // weight 0 at the last source sample.
    using Tap = uint64_t;
    static void Taps(uint32_t from, uint32_t to, std::vector<Tap>* taps);
    // Source row `row` unpacked: its luma, then its Cb and Cr side by side.
    const uint16_t* UnpackedRow(const YCbCrPicture& from, uint32_t row);
    // Source row `row` scaled across to the frame's width, as 10-bit samples
    // in stream order, in slot `slot` of the row cache.
    const uint16_t* AcrossRow(const YCbCrPicture& from, uint32_t row, int slot);

    std::vector<uint16_t> unpacked_;
    // Two source rows scaled across, and which rows they hold.
    std::vector<uint16_t> rows_[2];
    int64_t rowHeld_[2] = {-1, -1};
    std::vector<uint16_t> mixed_;
    std::vector<Tap> down_;
    std::vector<Tap> across_;
    std::vector<Tap> acrossChroma_;
    std::vector<PairTaps> pairTaps_;
};
