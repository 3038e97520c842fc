// The movie model's frame rates: the raw rate of a movie's video snapped to
// the rates the player names. The table is the model's own; it differs from
// the video output client's in where 23.976 starts (23.0, not 19.5), so a
// 21 fps movie is shown as 29.97 while the output plays it as 23.976.
#pragma once

#include <span>

#include "base/types.h"
#include "quicktime/model/movies.h"

namespace tarntv {

// 29.97 frames a second, the rate every rate the tables do not name snaps to.
constexpr Fixed k2997 = 0x001DF851;

// One row of a snapping table: raw 16.16 rates from `from` to `to`
// (inclusive) are taken as `rate`.
struct RateRow {
    Fixed from, to;
    Fixed rate;
};

// The rate of the row the raw rate falls in; any other rate, 0 included,
// gives 29.97.
Fixed snapFrameRate(std::span<const RateRow> table, Fixed raw);

// By the model's table.
Fixed snapModelFrameRate(Fixed raw);

struct TrackRate {
    Fixed rate = 0;  // snapped; 0 when a call failed before the rate was read
    OSErr error = noErr;
};

// The snapped rate of a movie's video track: an MPEG media's own rate
// ('orat', once the movie has been tasked), else samples over duration.
// An MPEG media that does not answer snaps as 0 and gives the error.
TrackRate trackFrameRate(Movie movie, Track track, Fixed (*snap)(Fixed raw));
TrackRate modelTrackFrameRate(Movie movie, Track track);

}  // namespace tarntv
