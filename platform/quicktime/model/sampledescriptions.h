// Sample descriptions between their stored form (every field big-endian)
// and the form callers are handed (the fixed header in host order, what
// follows it byte for byte as stored). Image descriptions keep the landed
// rule: the 86-byte header in host order, extensions as stored, idSize
// covering them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/toolbox/types.h"

namespace quicktime {

// Refuses (MovieFileError) a description too short for its media's header,
// or a timecode definition whose time scale or frame duration is zero. A
// stored timecode description of 34 bytes (no source reference) is handed
// out as the full 38.
std::vector<uint8_t> DescriptionFromStored(OSType mediaType, const uint8_t* stored, size_t size);

// The stored form of a handed-out description, its size word the bytes it has.
std::vector<uint8_t> DescriptionToStored(OSType mediaType, const std::vector<uint8_t>& description);

}  // namespace quicktime
