// Video-range 4:2:2 Y'CbCr drawn unscaled into 32-bit ARGB by row loops of
// our own: the bytes libswscale's exact bilinear path draws at the same size
// (each chroma sample widened 3:1 towards its nearer neighbour, 13-bit
// coefficients, 22 fraction bits rounded down), at a fraction of its time.
// Where libswscale's 32-bit sum wraps (bright luma with strong blue or red
// chroma) it draws black; these rows saturate as every other colour does.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/pictures/picturedecoder.h"

namespace quicktime::pictures {

class YCbCrRows {
public:
    // True when the rows draw the picture as the scaler would: video-range
    // colours in a matrix they know, into ARGB at the picture's own size, an
    // even width of at least 8 pixels (libswscale samples narrower chroma
    // rows instead of filtering them).
    static bool Draws(int width, int height, const Colours& colours, const DecompressDestination& to);

    // Rows of rowBytes each, holding the destination's width and height.
    void Draw2vuy(const uint8_t* data, int rowBytes, const Colours& colours, const DecompressDestination& to);
    void DrawV210(const uint8_t* data, int rowBytes, const Colours& colours, const DecompressDestination& to);

private:
    // Sizes the row buffers for a width.
    void Reserve(int width);
    void RepeatEdgePairs(int width);

    // One row's luma, and its Cb,Cr pairs with the edge pairs repeated on
    // either side, so that widening needs no test at the ends.
    std::vector<uint16_t> luma_, chroma_;
};

// Six pixels in four little-endian words, three 10-bit samples each.
constexpr int kV210GroupPixels = 6;
constexpr int kV210GroupBytes = 16;

}  // namespace quicktime::pictures
