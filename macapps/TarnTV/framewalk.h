// The movie model's frame walks: every frame start of the movie's video, in
// movie time, or every sample of the video media, in media time, counted,
// with the first frame's duration and the typical duration of the frames
// between the first and the last (those two are often cut or padded).
#pragma once

#include <cstdint>

#include "quicktime/movies.h"

namespace tarntv {

struct FrameWalk {
    uint32_t count = 0;
    int32_t firstDuration = 0;
    // More than two frames: the mean duration of the frames between the first
    // and the last, rounded; two: the mean of the two; fewer: the first's.
    int32_t averageDuration = 0;
    // The search's error that ended the walk early (noErr: it ran to the end).
    OSErr error = noErr;
};

// The frame starts of the movie's enabled video tracks.
FrameWalk walkMovieFrames(Movie movie);
// The samples of one media.
FrameWalk walkMediaFrames(Media media);

}  // namespace tarntv
