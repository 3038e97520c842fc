// ARGB rows stretched down a taller destination of the same width: each
// destination row is placed on the source as libswscale's bilinear filter
// places it (row centres aligned, the edge rows held beyond the first and
// last centres) and mixed from the two nearest source rows, in 128ths. Used
// where a codec drew a picture at a fraction of the height (a video
// output's echo), so that it is converted at its own size and only then
// enlarged.
#pragma once

#include <cstdint>

#include "quicktime/codecs/platformdecompressors.h"

namespace quicktime::pictures {

// `from` holds `fromHeight` rows of the destination's width; the
// destination is at least as tall.
void StretchRowsDown(const uint8_t* from, int fromRowBytes, int fromHeight, const DecompressDestination& to);

}  // namespace quicktime::pictures
