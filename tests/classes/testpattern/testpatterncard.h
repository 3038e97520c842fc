// A test-pattern object on one simulated card, the frame it drew, and a
// reader of single pixels in every frame-buffer layout as the card holds it.
#pragma once

#include "base/byteorder.h"
#include "cardsim/simbus.h"
#include "classes/mavksimcards.h"
#include "classes/mavktestpattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace testpattern {

// Keeps the error texts instead of showing nothing.
class RecordingTestPattern : public CMAVKTestPattern {
public:
    using CMAVKTestPattern::CMAVKTestPattern;
    bool DisplayMAVKError(const char* message) override {
        errors.emplace_back(message);
        return false;
    }
    void SetDMA(bool dma) { _bDMAtoBoard = dma; }
    void SetFlipFlopPage(bool flip) { _flipFlopPage = flip; }
    std::vector<std::string> errors;
};

constexpr uint8_t kCanary = 0xA7;

// The 2K raster needs a board that runs it, with its larger frames.
inline cardsim::SimCardConfig Config2K() {
    cardsim::SimCardConfig config = MAVKSimCardConfig(BOARD_ID_TARNX);
    config.initialStandard = MAVK_STANDARD_2K;
    config.initialGeometry = MAVK_FG_2048x1556;
    config.initialRate = MAVK_FRAMERATE_2400;
    return config;
}

// The pattern is drawn on channel 1 into host-access frame 2, which the
// download then puts on the output. Frames 0 to 3 start full of canaries.
// Setting up a simulated card takes a while, so sweeps reuse one.
struct PatternCard {
    explicit PatternCard(const cardsim::SimCardConfig& config = MAVKSimCardConfig(BOARD_ID_TARN2))
        : sims{config}, tp(0, false, static_cast<uint16_t>(config.boardType), false) {
        Reset();
    }
    // Ready for the next download: canaries, frames and errors as new.
    void Reset() {
        FillCanaries(0, 4);
        tp.SetOutputFrame(MAVK_CHANNEL1, 1);
        tp.SetPCIAccessFrame(MAVK_CHANNEL1, kDrawFrame, false);
        tp.errors.clear();
    }
    void FillCanaries(uint32_t firstFrame, uint32_t frames) const {
        std::memset(FrameBytes(firstFrame), kCanary, size_t{frames} * sim().CurrentFrameBufferSize());
    }
    cardsim::SimCard& sim() const { return sims[0]; }
    void Raster(MAVKStandard standard, MAVKFrameGeometry geometry) {
        tp.SetStandard(standard);
        tp.SetFrameGeometry(geometry);
    }
    uint8_t* FrameBytes(uint32_t frame) const {
        return sim().FrameMemory() + size_t{frame} * sim().CurrentFrameBufferSize();
    }
    uint8_t* Drawn() const { return FrameBytes(kDrawFrame); }
    uint32_t OutputFrame() {
        uint32_t frame = 0;
        tp.GetOutputFrame(MAVK_CHANNEL1, &frame);
        return frame;
    }
    MAVKFrameBufferFormat ChannelFormat() {
        MAVKFrameBufferFormat format{};
        tp.GetFrameBufferFormat(MAVK_CHANNEL1, &format);
        return format;
    }
    // Index of the first byte from begin on that is not a canary; end when none.
    static size_t FirstWritten(const uint8_t* bytes, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            if (bytes[i] != kCanary) return i;
        return end;
    }

    static constexpr uint32_t kDrawFrame = 2;
    cardsim::ScopedSimCards sims;
    RecordingTestPattern tp;
};

// One pixel as a format stores it: Y'CbCr (the pair's chroma) or RGB, in the
// format's own code values.
struct Pixel {
    int a, b, c;  // Y, Cb, Cr or R, G, B
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << p.a << ", " << p.b << ", " << p.c << ")";
}

// The byte lines of the big-endian host land with each 4-byte group reversed.
inline int ByteOfByteLine(const uint8_t* line, size_t i) { return line[i ^ 3]; }

inline int Sample10(const uint8_t* line, size_t i, bool dpx) {
    const uint32_t word = dpx ? load_be32(line + 4 * (i / 3)) >> 2 : load_le32(line + 4 * (i / 3));
    return (word >> (10 * (i % 3))) & 0x3FF;
}

inline bool IsRGBFormat(MAVKFrameBufferFormat f) {
    switch (f) {
        case MAVK_FBF_ARGB: case MAVK_FBF_RGBA: case MAVK_FBF_10BIT_RGB: case MAVK_FBF_ABGR:
        case MAVK_FBF_10BIT_DPX: case MAVK_FBF_24BIT_RGB: case MAVK_FBF_24BIT_BGR:
        case MAVK_FBF_10BIT_DPX_LITTLEENDIAN:
            return true;
        default:
            return false;
    }
}

inline bool Is10BitFormat(MAVKFrameBufferFormat f) {
    switch (f) {
        case MAVK_FBF_10BIT_YCBCR: case MAVK_FBF_10BIT_RGB: case MAVK_FBF_10BIT_DPX:
        case MAVK_FBF_10BIT_YCBCR_DPX: case MAVK_FBF_10BIT_YCBCRA: case MAVK_FBF_10BIT_DPX_LITTLEENDIAN:
            return true;
        default:
            return false;
    }
}

inline Pixel ReadPixel(const uint8_t* line, MAVKFrameBufferFormat f, size_t x) {
    const size_t pair = 4 * (x / 2);
    const uint8_t* p = line + 4 * x;
    switch (f) {
        case MAVK_FBF_10BIT_YCBCR:
        case MAVK_FBF_10BIT_YCBCR_DPX: {
            const bool dpx = f == MAVK_FBF_10BIT_YCBCR_DPX;
            return {Sample10(line, 2 * x + 1, dpx), Sample10(line, pair, dpx), Sample10(line, pair + 2, dpx)};
        }
        case MAVK_FBF_8BIT_YCBCR:
        case MAVK_FBF_8BIT_DVCPRO:
        case MAVK_FBF_8BIT_HDV:
            return {ByteOfByteLine(line, 2 * x + 1), ByteOfByteLine(line, pair), ByteOfByteLine(line, pair + 2)};
        case MAVK_FBF_8BIT_YCBCR_YUY2:
        case MAVK_FBF_8BIT_QREZ:
            return {ByteOfByteLine(line, 2 * x), ByteOfByteLine(line, pair + 1), ByteOfByteLine(line, pair + 3)};
        case MAVK_FBF_10BIT_YCBCRA: {
            // Each pixel carries its own chroma sample: Cb on even pixels, Cr on odd.
            const uint32_t even = load_le32(line + 8 * (x / 2)), odd = load_le32(line + 8 * (x / 2) + 4);
            const uint32_t own = (x % 2) ? odd : even;
            return {int(own & 0x3FF), int((even >> 10) & 0x3FF), int((odd >> 10) & 0x3FF)};
        }
        case MAVK_FBF_ARGB: return {p[1], p[2], p[3]};
        case MAVK_FBF_RGBA: return {p[2], p[1], p[0]};
        case MAVK_FBF_ABGR: return {p[3], p[2], p[1]};
        case MAVK_FBF_10BIT_RGB: {
            const uint32_t w = load_le32(p);
            return {int(w & 0x3FF), int((w >> 10) & 0x3FF), int((w >> 20) & 0x3FF)};
        }
        case MAVK_FBF_10BIT_DPX:
        case MAVK_FBF_10BIT_DPX_LITTLEENDIAN: {
            const uint32_t w = f == MAVK_FBF_10BIT_DPX ? load_be32(p) : load_le32(p);
            return {int(w >> 22), int((w >> 12) & 0x3FF), int((w >> 2) & 0x3FF)};
        }
        case MAVK_FBF_24BIT_RGB:
        case MAVK_FBF_24BIT_BGR: {
            const int b0 = ByteOfByteLine(line, 3 * x), b1 = ByteOfByteLine(line, 3 * x + 1),
                      b2 = ByteOfByteLine(line, 3 * x + 2);
            return f == MAVK_FBF_24BIT_RGB ? Pixel{b0, b1, b2} : Pixel{b2, b1, b0};
        }
    }
    ADD_FAILURE() << "no reader for format " << f;
    return {};
}

}  // namespace testpattern
