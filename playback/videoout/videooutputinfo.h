// One display mode of the video output: the card's output raster, rate and
// frame format, and what QuickTime draws for it.
#pragma once

#include <cstdint>
#include <map>

#include "base/types.h"

namespace QYX::Mux::Brisa {
class Muxer;
}

namespace QYX::VO::Brisa {

struct VideoOutputInfo {
    int32_t videoFormat;        // MAVKVideoFormat
    int32_t frameRate;          // MAVKFrameRate
    int32_t frameGeometry;      // MAVKFrameGeometry
    int32_t frameBufferFormat;  // MAVKFrameBufferFormat
    int32_t standard;           // MAVKStandard
    int32_t ioWidth;
    int32_t ioHeight;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t dv;                 // 576-line DV frames sit one or two rows lower
    Fixed refreshRate;
    OSType pixelFormat;
    const char* name;
};

// Display modes by mode number, dense from 1.
using DisplayModeTable = std::map<int, VideoOutputInfo>;

// The catalogue's rows the card can play for this host, numbered in
// catalogue order. The Muxer is asked whether it outputs RGB, then Y'CbCr,
// then once about each group of rows.
DisplayModeTable BuildDisplayModeTable(QYX::Mux::Brisa::Muxer& muxer, OSType host);

}  // namespace QYX::VO::Brisa
