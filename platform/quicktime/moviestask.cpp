// MoviesTask: a movie's time held within its play range, the extremes
// callbacks, and the frames due.
#include <algorithm>

#include "quicktime/moviecallbacks.h"
#include "quicktime/moviecalls.h"
#include "quicktime/playbackstate.h"

using namespace quicktime;

namespace {

void SetTime(TimeBase tb, TimeScale scale, int64_t value) {
    TimeRecord to;
    to.value = wide::from(value);
    to.scale = scale;
    SetTimeBaseTime(tb, &to);
}

// Keeps the movie within its play range: a movie playing past the end it
// runs toward stops there, and one outside its range is brought into it.
// Answers the trigger of the end reached, or 0.
int32_t HoldWithinRange(MoviePlayback& playback) {
    TimeBase tb = playback.timeBase.get();
    const PlayRange range = PlayRangeOf(playback, GetMovieDuration(playback.movie));
    const Fixed rate = GetTimeBaseRate(tb);
    TimeRecord now;
    GetTimeBaseTime(tb, playback.scale, &now);
    const int64_t t = now.value.value();
    if (rate > 0 && t >= range.end) {
        SetTimeBaseRate(tb, 0);
        SetTime(tb, playback.scale, range.end);
        return triggerAtStop;
    }
    if (rate < 0 && t <= range.begin) {
        SetTimeBaseRate(tb, 0);
        SetTime(tb, playback.scale, range.begin);
        return triggerAtStart;
    }
    if (t < range.begin || t > range.end) SetTime(tb, playback.scale, std::clamp(t, range.begin, range.end));
    return 0;
}

void Task(MoviePlayback& playback) {
    const int32_t reached = HoldWithinRange(playback);
    // Last, since a routine may dispose of the movie.
    if (reached) FireExtremesCallBacks(playback.timeBase.get(), reached);
}

}  // namespace

void MoviesTask(Movie theMovie, int32_t) {
    if (!theMovie) {
        for (const auto& playback : AllPlayback()) Task(*playback);
        SetMoviesError(noErr);
        return;
    }
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return;
    Task(*playback);
    SetMoviesError(noErr);
}
