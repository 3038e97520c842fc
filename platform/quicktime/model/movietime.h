// Time through a track's edit list. Inside an edit starting at movie time s
// with media time m and rate r, movie time t shows media time
//     m + floor((t - s) x media scale x r / movie scale)
// (always m at rate 0), and a sample starting at media time x starts showing
// at the first movie time that reaches it. Every query below uses these two
// rules, so a start found walking forward is the start found snapping back.
#pragma once

#include <cstdint>

#include "quicktime/model/moviemodel.h"
#include "quicktime/model/movies.h"

namespace quicktime {

struct InterestingTime {
    int64_t time = -1;
    int64_t duration = 0;
};

// -1 inside an empty edit, before the first edit and from the end of the last.
int64_t TrackTimeToMedia(const TrackData& track, TimeScale movieScale, int64_t t);

// The next (forward) or last (backward) sample start of the track, in movie
// time: strictly after or before t, or at t too with edgeOK. An edit's start
// counts as a sample start; empty edits have none. The duration runs to the
// track's next start, cut at the end of the edit.
InterestingTime TrackSampleStart(const TrackData& track, TimeScale movieScale, int64_t t, bool forward, bool edgeOK);

// The frame starts the track shows, and how long they show in all: each edit
// that shows samples starts a frame and ends the last of its frames.
MovieFrameTally TrackFrames(const TrackData& track, TimeScale movieScale);

// The same over a media's own samples, in media time.
InterestingTime MediaSampleStart(const MediaData& media, int64_t t, bool forward, bool edgeOK);

}  // namespace quicktime
