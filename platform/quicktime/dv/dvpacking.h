// Between '2vuy' rows (Cb Y' Cr Y' pairs) and the planes a DV frame is
// coded from. 4:2:2 is de-interleaved as it is; 4:1:1 averages the chroma of
// two pairs; 4:2:0 averages the chroma of two lines of the same field (lines
// 4k and 4k+2 give chroma line 2k, lines 4k+1 and 4k+3 chroma line 2k+1).
// Unpacking repeats each chroma sample over the pixels and lines it stands
// for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quicktime/dv/dvprofiles.h"

namespace quicktime::dv {

struct Planes {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
    ptrdiff_t yStride;
    ptrdiff_t cStride;
    int width;   // pixels; a multiple of 4 for 4:1:1, of 2 otherwise
    int height;  // lines; a multiple of 4 for 4:2:0
    Sampling sampling;
};

void PackedToPlanes(const uint8_t* src, ptrdiff_t srcRowBytes, const Planes& dst);
void PlanesToPacked(const Planes& src, uint8_t* dst, ptrdiff_t dstRowBytes);

}  // namespace quicktime::dv
