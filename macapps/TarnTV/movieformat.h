// What the video output client needs to know of a movie to choose a
// display mode: its picture size, frame rate and codec type. The rate is
// snapped by the output's own table, which reaches 23.976 from 19.5 fps
// (the movie model's from 23).
#pragma once

#include <cstdint>

#include "base/types.h"
#include "quicktime/model/movies.h"

namespace tarntv {

// Fields the movie does not yield stay 0.
struct MovieSpecs {
    int32_t width = 0;
    int32_t height = 0;
    Fixed frameRate = 0;
    OSType codecType = 0;
};

Fixed snapOutputFrameRate(Fixed raw);

// The rate of a track of the movie, snapped by the output's table; 0 when a
// call fails before the rate is read. The result is the MPEG media's error
// on that path, any other call's error, or 0.
OSErr GetTrackFPS(Movie movie, Track track, Fixed* rate);

// The first video track's rate and first description (width, height and
// codec type; the result is the sample read's), else the first MPEG track's
// rate and the movie's box (the result is the rate's); -1, logged, when the
// movie has neither.
OSErr GetMovieSpecs(Movie movie, MovieSpecs* format);

}  // namespace tarntv
