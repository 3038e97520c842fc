// The movie's time, rate, clock and play range, on its time base.
#include <algorithm>

#include "quicktime/movies/moviecalls.h"
#include "quicktime/play/playbackstate.h"

using namespace quicktime;

namespace {

// Holds a time within the movie's play range.
int64_t WithinRange(const MoviePlayback& playback, int64_t value) {
    // The range is worked out again on each call from the current duration, so an edit that
    // shortens the movie is honoured. For example, with segment start 100 and duration 50, a value
    // of 200 is held to 150 and a value of 20 to 100.
    const PlayRange range = PlayRangeOf(playback, GetMovieDuration(playback.movie));
    return std::clamp(value, range.begin, range.end);
}

void MoveTo(MoviePlayback& playback, int64_t value) {
    // The old time is read before the new one is set, so routing.Jumped can tell where play was
    // when it flushes the frames scheduled ahead.
    const int64_t from = GetTimeBaseTime(playback.timeBase.get(), playback.scale, nullptr);
    TimeRecord to;
    to.value = wide::from(WithinRange(playback, value));
    to.scale = playback.scale;
    SetTimeBaseTime(playback.timeBase.get(), &to);
    playback.routing.Jumped(from);
    SetMoviesError(noErr);
}

}  // namespace

OSErr EnterMovies() { return SetMoviesError(noErr); }

TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime) {
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return 0;
    return GetTimeBaseTime(playback->timeBase.get(), playback->scale, currentTime);
}

void SetMovieTime(Movie theMovie, const TimeRecord* newTime) {
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return;
    // A missing record, or a scale of zero or less, is refused with paramErr and leaves the time
    // alone.
    if (!newTime || newTime->scale <= 0) {
        SetMoviesError(paramErr);
        return;
    }
    TimeRecord inMovieScale = *newTime;
    // Converted into the movie's scale before it is held in range. At a movie scale of 600, a
    // value of 15 at scale 30 (half a second) becomes 300.
    ConvertTimeScale(&inMovieScale, playback->scale);
    MoveTo(*playback, inMovieScale.value.value());
}

void SetMovieTimeValue(Movie theMovie, TimeValue newTime) {
    // The value is taken as already in the movie's scale, with no check beyond the range clamp in
    // MoveTo.
    if (const auto playback = PlaybackOf(theMovie)) MoveTo(*playback, newTime);
}

Fixed GetMovieRate(Movie theMovie) {
    const auto playback = PlaybackOf(theMovie);
    return playback ? GetTimeBaseRate(playback->timeBase.get()) : 0;
}

void SetMovieRate(Movie theMovie, Fixed rate) {
    // The rate is neither clamped nor checked against the range. A movie set playing past its end
    // is stopped there by the next MoviesTask.
    if (const auto playback = PlaybackOf(theMovie)) SetTimeBaseRate(playback->timeBase.get(), rate);
}

OSErr PrerollMovie(Movie theMovie, TimeValue time, Fixed rate) {
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return GetMoviesError();
    const PlayRange range = PlayRangeOf(*playback, GetMovieDuration(theMovie));
    // The time is clamped first, and MoveTo runs only when it differs from the current time. A
    // movie already there is not treated as a jump, so routing.Jumped does not flush the frames it
    // has scheduled. The rate is only handed to the routing, never set.
    const int64_t at = std::clamp<int64_t>(time, range.begin, range.end);
    if (at != GetTimeBaseTime(playback->timeBase.get(), playback->scale, nullptr)) MoveTo(*playback, at);
    playback->routing.Preroll(*playback, at, range, rate);
    return SetMoviesError(noErr);
}

TimeBase GetMovieTimeBase(Movie theMovie) {
    const auto playback = PlaybackOf(theMovie);
    return playback ? playback->timeBase.get() : nullptr;
}

void SetMovieMasterClock(Movie theMovie, ComponentInstance clock, const TimeRecord*) {
    // The zero record is ignored. ChooseMovieClock passes a null clock, which puts the time base
    // back on its default counter.
    if (const auto playback = PlaybackOf(theMovie)) SetTimeBaseMasterClock(playback->timeBase.get(), clock);
}

void ChooseMovieClock(Movie theMovie, int32_t) {
    if (const auto playback = PlaybackOf(theMovie)) SetTimeBaseMasterClock(playback->timeBase.get(), nullptr);
}

void SetMovieActiveSegment(Movie theMovie, TimeValue startTime, TimeValue duration) {
    const auto playback = PlaybackOf(theMovie);
    if (!playback) return;
    // Any negative start clears the segment, not just -1. A negative duration is stored as 0,
    // which gives an empty range: start 100 with duration -5 plays from 100 to 100.
    if (startTime < 0) {
        playback->segmentStart = -1;
        playback->segmentDuration = 0;
        return;
    }
    playback->segmentStart = startTime;
    playback->segmentDuration = std::max<TimeValue>(duration, 0);
}

void GetMovieActiveSegment(Movie theMovie, TimeValue* startTime, TimeValue* duration) {
    const auto playback = PlaybackOf(theMovie);
    // An unknown movie answers -1 and 0, the same as a movie with no segment set.
    if (startTime) *startTime = playback ? playback->segmentStart : -1;
    if (duration) *duration = playback ? playback->segmentDuration : 0;
}
