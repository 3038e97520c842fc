// Small readings of a movie's frames for the movie model: a frame's
// timecode as the BCD word a DPX header stores, and the codec's name from
// the video's image description.
#pragma once

#include <cstdint>
#include <string>

#include "quicktime/codecs/imagedescription.h"
#include "quicktime/time/timecode.h"

namespace tarntv {

// Hours tens in bits 31-28 down to frames units in bits 3-0.
uint32_t dpxTimecodeWord(const TimeCodeRecord& record);

// The description's Pascal name; its length byte comes from the file, so
// the name is bounded by its 31-character field.
std::string codecName(const ImageDescription& description);

}  // namespace tarntv
