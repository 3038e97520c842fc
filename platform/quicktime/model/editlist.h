// Changing a track's edit list in movie time. Edits move, samples never do:
// a range is cut out of or put into the list by splitting the edits at its
// ends, and the starts that follow are recomputed from the durations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quicktime/model/moviemodel.h"

namespace quicktime {

// Starts follow from durations.
void RestartEdits(std::vector<Edit>& edits);

// Makes t an edit boundary (an empty edit reaches it when the track ends
// earlier); answers the index of the first edit at or after t.
size_t SplitEditsAt(TrackData& track, TimeScale movieScale, int64_t t);

// The edits showing [from, to), starting at 0.
std::vector<Edit> EditsIn(TrackData track, TimeScale movieScale, int64_t from, int64_t to);

// Takes [from, to) out of the track; later edits move earlier.
void RemoveEditRange(TrackData& track, TimeScale movieScale, int64_t from, int64_t to);

// Puts `inserted` in at movie time `at`; later edits move later.
void InsertEdits(TrackData& track, TimeScale movieScale, int64_t at, const std::vector<Edit>& inserted);

// What an edit showed past its media's end (samples lost before they were
// written) shows nothing now: no edit points past the media, the times of
// the edits after it stay, and empty edits left at the track's end go.
void EmptyEditsPastMedia(TrackData& track, TimeScale movieScale);

}  // namespace quicktime
