// The register image of one RP-188 timecode, as the card holds it in three
// registers per channel and the driver hands it over with every frame.
#pragma once

#include <cstdint>

struct RP188_STRUCT {
    uint32_t DBB;    // driver status; bit 17 marks a freshly received timecode
    uint32_t Low;    // bits 0-31 of the 64-bit timecode word
    uint32_t High;   // bits 32-63
};
