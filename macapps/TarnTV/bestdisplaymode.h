// The display mode the video output client plays a picture in: the first
// mode of the picture's size and rate (any rate for a still, rate 0) that
// lists the decompressor type the picture's codec wants; where none lists
// it, the first mode of the size and rate, into whose pixel format the
// pictures are converted; else the mode nearest in rate, then in size and
// shape, to whose frame the pictures are scaled.
#pragma once

#include <cstdint>
#include <span>

#include "TarnTV/displaymodelist.h"

namespace tarntv {

// The decompressor type a mode must list to play a codec.
OSType WantedDecompressorType(OSType codec);

// A mode number from 1 (1 when no mode has a size). Every step is logged.
int ChooseBestDisplayModeForFormat(std::span<const DisplayModeRecord> modes, OSType codec, int32_t width,
                                   int32_t height, Fixed fps);

}  // namespace tarntv
