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
    // The source sample at or before an output sample's centre and the
    // weight of the one after it, in 256ths: (index << 8) | weight, the
    // weight 0 at the last source sample.
    using Tap = uint64_t;
    static void Taps(uint32_t from, uint32_t to, std::vector<Tap>* taps);
    // An output pixel pair's four samples in stream order (Cb, Y', Cr,
    // Y'): the index in its plane of an unpacked row of each one's source
    // sample at or before its centre, and the weights of that sample and
    // the one after it, in 256ths, side by side.
    struct alignas(16) PairTaps {
        uint32_t at[4];
        int16_t weights[8];
    };
    // Source row `row` unpacked into slot `slot` of the row cache.
    const uint16_t* UnpackedRow(const YCbCrPicture& from, uint32_t row, int slot);

    // Two unpacked source rows (luma, Cb, Cr, and one sample more, which a
    // tap of weight 0 reads) and which rows they hold.
    std::vector<uint16_t> rows_[2];
    int64_t rowHeld_[2] = {-1, -1};
    std::vector<uint16_t> mixed_;
    std::vector<Tap> down_;
    std::vector<Tap> across_;
    std::vector<Tap> acrossChroma_;
    std::vector<PairTaps> pairTaps_;
};
