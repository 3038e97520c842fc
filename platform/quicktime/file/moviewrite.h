// Writing the movie model back as a 'moov' atom: headers from the model,
// compact sample tables (time and chunk runs, sync samples only when not
// every sample is one, 32- or 64-bit chunk offsets by the largest), every
// description back in stored order, and the atoms the reader kept put back
// where they were among their siblings.
#pragma once

#include <cstdint>
#include <vector>

#include "quicktime/model/moviemodel.h"

namespace quicktime {

// Chunks marked as added are written at `addedBase` + their offset: a save
// places them in the data it writes.
std::vector<uint8_t> WriteMovieAtom(const MovieData& movie, uint64_t addedBase = 0);

}  // namespace quicktime
