// What a movie at play keeps beside its model: its time base, its play
// range and where its frames go. Made at the movie's first play call and
// forgotten when the movie is disposed of.
#pragma once

#include <memory>
#include <vector>

#include "quicktime/play/framerouting.h"
#include "quicktime/play/movieplayback.h"

namespace quicktime {

struct DisposeMovieTimeBase {
    void operator()(TimeBase tb) const;  // its callbacks go with it
};

struct MoviePlayback {
    Movie movie = nullptr;
    TimeScale scale = 0;
    std::unique_ptr<TimeBaseRecord, DisposeMovieTimeBase> timeBase;
    TimeValue segmentStart = -1;  // -1: the whole movie
    TimeValue segmentDuration = 0;
    FrameRouting routing;  // after the time base, so it goes first
};

// The movie's play range in movie time.
struct PlayRange {
    int64_t begin = 0;
    int64_t end = 0;
};
PlayRange PlayRangeOf(const MoviePlayback& playback, TimeValue duration);

// Whether the frame is still to come in the range, played in that direction.
inline bool InPlayRange(const TrackFrame& frame, const PlayRange& range, bool forward) {
    return forward ? frame.start < range.end : frame.start + frame.duration > range.begin;
}

// The movie's state, made at first use; null (with the movie error set) for
// an unknown movie. Shared, so a routine a task calls may dispose of the
// movie while the task still holds it.
std::shared_ptr<MoviePlayback> PlaybackOf(Movie movie);
// Every movie at play, for MoviesTask(nullptr).
std::vector<std::shared_ptr<MoviePlayback>> AllPlayback();
// Called as a movie is disposed of.
void ForgetMoviePlayback(Movie movie);

}  // namespace quicktime
