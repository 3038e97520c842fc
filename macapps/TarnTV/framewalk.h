// The movie model's frame walks: every frame start of the movie's video, in
// movie time, or every sample of the video media, in media time, counted,
// with the first frame's duration and the typical duration of the frames
// between the first and the last (those two are often cut or padded). The
// counts come from the movie's tables, so a long movie costs no more than a
// short one.
#pragma once

#include <cstdint>

#include "quicktime/model/movies.h"

namespace tarntv {

// A mean frame duration exactly: `span` time units over `frames` frames.
// 29.97 frames a second at a scale of 1000 average 33.37 units, which a
// rounded mean would make 1.1 % too long.
struct FrameMean {
    int64_t span = 0;
    int64_t frames = 1;
    // Whole frames in `units` time units, cut toward 0: 0 without a positive
    // mean. A frame counts from just under half a unit before its exact
    // start, since writers round each start to the nearest unit (33.37 is
    // stored as 33); where the mean is a whole number this is plain division.
    int64_t framesIn(int64_t units) const;
};

// The mean a walk found, at `scale` units a second, taken as the exact one of
// `rate` (a 16.16 rate the player names, 29.97 meaning 30000/1001) when it
// does not divide evenly and its frames agree with the rate within the
// rounding of their stored starts.
FrameMean exactMeanAtRate(const FrameMean& walked, int32_t scale, Fixed rate);

struct FrameWalk {
    uint32_t count = 0;
    int32_t firstDuration = 0;
    // More than two frames: the mean duration of the frames between the first
    // and the last, rounded; two: the mean of the two; fewer: the first's.
    int32_t averageDuration = 0;
    FrameMean exactAverage;  // the same mean, not rounded
    // The search's error that ended the walk early (noErr: it ran to the end).
    OSErr error = noErr;
};

// The frame starts of the movie's enabled video tracks.
FrameWalk walkMovieFrames(Movie movie);
// The samples of one media.
FrameWalk walkMediaFrames(Media media);

}  // namespace tarntv
