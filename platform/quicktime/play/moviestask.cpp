// MoviesTask: a movie's time held within its play range, the extremes
// callbacks, and the frames due.
#include <algorithm>

#include "quicktime/time/moviecallbacks.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/play/playbackstate.h"

using namespace quicktime;

namespace {

void SetTime(TimeBase tb, TimeScale scale, int64_t value) {
    TimeRecord to;
    to.value = wide::from(value);
    to.scale = scale;
    SetTimeBaseTime(tb, &to);
}

struct Held {
    int64_t t = 0;
    PlayRange range;
    int32_t reached = 0;  // the trigger of the end reached, or 0
};

// Keeps the movie within its play range: a movie playing past the end it
// runs toward stops there, and one outside its range is brought into it.
Held HoldWithinRange(MoviePlayback& playback) {
    TimeBase tb = playback.timeBase.get();
    Held held;
    held.range = PlayRangeOf(playback, GetMovieDuration(playback.movie));
    const Fixed rate = GetTimeBaseRate(tb);
    TimeRecord now;
    GetTimeBaseTime(tb, playback.scale, &now);
    const int64_t t = now.value.value();
    held.t = std::clamp(t, held.range.begin, held.range.end);
    if (rate > 0 && t >= held.range.end) {
        held.reached = triggerAtStop;
    } else if (rate < 0 && t <= held.range.begin) {
        held.reached = triggerAtStart;
    }
    if (held.reached) SetTimeBaseRate(tb, 0);
    if (held.reached || held.t != t) SetTime(tb, playback.scale, held.t);
    return held;
}

void Task(MoviePlayback& playback) {
    const Held held = HoldWithinRange(playback);
    playback.routing.Task(playback, held.t, held.range);
    // Last, since a routine may dispose of the movie.
    if (held.reached) FireExtremesCallBacks(playback.timeBase.get(), held.reached);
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

ComponentResult GetMovieStatus(Movie theMovie, Track* firstProblemTrack) {
    const auto lock = LockMovies();
    if (firstProblemTrack) *firstProblemTrack = nullptr;
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return GetMoviesError();
    if (firstProblemTrack && movie->readStatus != noErr) *firstProblemTrack = Ref<Track>(movie->readStatusTrack);
    SetMoviesError(noErr);
    return movie->readStatus;
}
