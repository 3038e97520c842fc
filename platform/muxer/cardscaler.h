// The card's output scaler, as the simulated card does its work on the host:
// a picture the video output hands over smaller than the card's frame (the
// 1280- or 960-wide rows of DVCPRO HD, the 1440-wide rows of HDV, a half-size
// or 'Qrez' picture) fills the whole frame, each output sample mixed from
// its two nearest source samples across and down (sample centres aligned,
// the edge samples held beyond the first and last centres). Pictures of the
// card's size but in the other Y'CbCr frame format are converted on the way.
//
// It takes and gives '2vuy' (and 'Qrez', which is laid out as '2vuy') and
// 'v210', computing in 10 bits; anything else it refuses. Nothing is read
// outside the picture's bytes nor written outside the frame it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/types.h"

namespace muxersim {

// A picture in host memory; `bytes` bound everything that may be read.
struct HostPicture {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    OSType format = 0;
};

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
    // One output sample's two source samples and the second one's weight
    // in 256ths.
    struct Tap {
        uint32_t first;
        uint32_t second;
        uint32_t weight;
    };
    static std::vector<Tap> Taps(uint32_t from, uint32_t to);
    // Source row `row` unpacked into slot `slot` of the row cache.
    const uint16_t* UnpackedRow(const HostPicture& from, uint32_t row, int slot);

    std::vector<uint8_t> frame_;
    // Two unpacked source rows (luma, Cb, Cr) and which rows they hold.
    std::vector<uint16_t> rows_[2];
    int64_t rowHeld_[2] = {-1, -1};
    std::vector<uint16_t> mixed_;
    std::vector<uint16_t> scaled_;
};

}  // namespace muxersim
