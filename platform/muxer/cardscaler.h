// The card's output scaler, as the simulated card does its work on the host:
// a picture the video output hands over smaller than the card's frame (the
// 1280- or 960-wide rows of DVCPRO HD, the 1440-wide rows of HDV, a half-size
// or 'Qrez' picture) fills the whole frame, scaled by the Y'CbCr scaler of
// the component support. Pictures of the card's size but in the other
// Y'CbCr frame format are converted on the way, by the pixel translators.
//
// It takes and gives '2vuy' (and 'Qrez', which is laid out as '2vuy') and
// 'v210'; anything else it refuses. Nothing is read outside the picture's
// bytes nor written outside the frame it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/types.h"
#include "componentsupport/translators/ycbcrscaler.h"

namespace muxersim {

// A picture in host memory; `bytes` bound everything that may be read.
using HostPicture = YCbCrPicture;

// The card frame a picture is drawn into.
struct FrameShape {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    OSType format = 0;
};

class CardScaler {
public:
    // Why the picture cannot be drawn into the frame; empty when it can.
    static std::string Refusal(const HostPicture& from, const FrameShape& to);
    // The frame drawn from the picture, valid until the next call; empty
    // when Refusal names a reason.
    std::span<const uint8_t> Scale(const HostPicture& from, const FrameShape& to);

private:
    std::vector<uint8_t> frame_;
    YCbCrScaler scaler_;
};

}  // namespace muxersim
