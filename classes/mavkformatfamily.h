// The two families of video formats that the converters, the colour-space
// matrix and the bitfile choice tell apart.
#pragma once

#include "classes/mavktypes.h"

// 525 and 625 lines.
constexpr bool MAVKIsSDVideoFormat(MAVKVideoFormat format) {
    return format >= MAVK_FORMAT_525_5994 && format <= MAVK_FORMAT_525_2400;
}

// 720 and 1080 lines, the 2048-wide 1080 rasters and the dual-link formats.
constexpr bool MAVKIsHDVideoFormat(MAVKVideoFormat format) {
    return format >= MAVK_FORMAT_1080i_5000 && format <= MAVK_FORMAT_720p_2398;
}
