// The picture at the simulated card's input: what the card writes into its
// current input frame each period, in the input's frame-buffer format
// ('2vuy' byte order for formats 1, 9, 10 and 11, 'v210' for 0, big-endian
// 10-bit RGB words for 7; other formats get zero bytes). Black, colour bars
// and supplied frames are still pictures or a cycle of them; the frame-number
// stamp draws the running number with the timecode burn-in digits. Captions
// go into frame lines 1 and 2 of 486-line '2vuy' pictures, as the card's
// line-21 decoder expects them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "classes/rp188.h"
#include "componentsupport/media/line21captioner.h"
#include "componentsupport/runtime/settings.h"

namespace muxersim {

enum class SignalKind { Black, ColourBars, FrameNumber, Supplied };

class InputSignal {
public:
    void SetKind(SignalKind kind);
    SignalKind Kind() const { return kind_; }
    // Frames in the input format, shown in turn; each is cut to the frame,
    // and a short one leaves the rest of the card frame as it was.
    void SetSuppliedFrames(std::vector<std::vector<uint8_t>> frames);
    // Two caption byte pairs per frame, in turn; none: no captions.
    void SetCaptions(std::vector<std::array<uint8_t, 4>> captions);

    // Writes frame n's picture into card frame `cardFrame` at `memory`,
    // `bytes` long at most. Still pictures are written into a card frame
    // only when it does not hold them already.
    void Write(const QYX::Brisa::Settings& settings, uint32_t n, uint32_t cardFrame, uint8_t* memory,
               size_t bytes);

private:
    // What a card frame holds; a still picture is not written again.
    struct Still {
        SignalKind kind;
        int32_t format;
        int32_t geometry;
        uint64_t generation;
        friend bool operator==(const Still&, const Still&) = default;
    };
    const std::vector<uint8_t>& StillPicture(const QYX::Brisa::Settings& settings);
    void Stamp(const QYX::Brisa::Settings& settings, uint32_t n, uint8_t* memory, size_t bytes);
    void Caption(const QYX::Brisa::Settings& settings, uint32_t n, uint8_t* memory, size_t bytes);

    SignalKind kind_ = SignalKind::Black;
    uint64_t generation_ = 0;  // changes with every new kind, frames or captions
    std::vector<std::vector<uint8_t>> supplied_;
    std::vector<std::array<uint8_t, 4>> captions_;
    std::map<uint32_t, Still> written_;
    Still stillKey_{};
    std::vector<uint8_t> still_;
    CRP188 stamp_{0, kTimecodeFormat30};
    CMAVKLine21Captioner captioner_;
};

}  // namespace muxersim
