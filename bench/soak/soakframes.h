// What the soak checks frames against: the pictures the simulated card's
// input sends (the frame-number signal), drawn again on their own; a hash
// that tells a frame on the card from every other; and the process's
// memory in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "componentsupport/runtime/settings.h"
#include "muxer/inputsignal.h"

namespace soak {

// The soak's movies' time: a frame at 29.97 lasts 1001/30000 s.
inline constexpr int32_t kMovieScale = 30000;
inline constexpr int32_t kFrameDuration = 1001;

class SignalFrames {
public:
    explicit SignalFrames(const QYX::Brisa::Settings& settings);
    // Frame n as the input sent it.
    const std::vector<uint8_t>& Draw(uint32_t n);
    size_t Bytes() const { return frame_.size(); }

private:
    QYX::Brisa::Settings settings_;
    muxersim::InputSignal signal_;
    std::vector<uint8_t> frame_;
    uint32_t drawn_ = 0;
};

// A 64-bit hash of a frame's bytes.
uint64_t HashFrame(const uint8_t* bytes, size_t count);

// The resident memory now and at its peak, in bytes.
struct MemoryUse {
    uint64_t now = 0;
    uint64_t peak = 0;
};
MemoryUse ReadMemoryUse();

}  // namespace soak
