// What the card's detectors and clocks know of video formats: how the input
// detector reports each, how long a frame lasts at each rate code, and the
// clock that real time follows.
#pragma once

#include <cstdint>

namespace cardsim {

// What the input detector reports for a format: its standard code, its rate
// code and whether it is progressive.
struct Detection {
    uint32_t format;
    uint32_t code;
    uint32_t rate;
    bool progressive;
};

// The detection of a video format number, or null for one the card cannot see.
const Detection* Detect(uint32_t format);

// One frame at a rate code of register 0 (bit 22 and bits 0-2), in
// nanoseconds; an unknown code runs at 29.97.
uint64_t RatePeriodNs(uint32_t rateCode);

// The monotonic clock in nanoseconds: the same in every program on the machine.
uint64_t MonotonicNs();

}  // namespace cardsim
