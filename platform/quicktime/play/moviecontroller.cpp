/*
 * Implements the movie controller calls over a record holding the movie, an optional action
 * filter, flags and whether play is limited to the selection. Transport calls become actions sent
 * through MCDoAction, where the filter may claim them before Perform carries them out on the
 * movie. Whenever the selection or that choice changes, the play range is set again as the movie's
 * active segment. Edits made through the controller end in MCMovieChanged, which keeps the time
 * inside the range and has the frame drawn again. Copies and cuts are kept as a process-wide scrap
 * movie that paste uses when given no movie.
 */
#include "quicktime/play/moviecontroller.h"

#include <algorithm>
#include <new>

#include "quicktime/movies/movieedit.h"
#include "quicktime/play/movieplayback.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/play/playbackstate.h"

struct MovieControllerRecord {
    Movie movie = nullptr;
    MCActionFilterWithRefConUPP filter = nullptr;
    intptr_t filterRefCon = 0;
    int32_t flags = 0;
    bool active = false;
    bool selectionOnly = false;
};

namespace {

TimeRecord MovieTime(Movie movie, int64_t value) {
    TimeRecord record;
    record.value = wide::from(value);
    record.scale = GetMovieTimeScale(movie);
    record.base = GetMovieTimeBase(movie);
    return record;
}

// A record's value in the movie's scale.
int64_t InMovieScale(Movie movie, const TimeRecord& record) {
    TimeRecord converted = record;
    ConvertTimeScale(&converted, GetMovieTimeScale(movie));
    return converted.value.value();
}

struct Range {
    int64_t begin, end;
};

// Where the controller plays: the selection while it plays the selection
// only and one is set, else the whole movie.
Range PlayRangeOf(const MovieControllerRecord& mc) {
    const TimeValue duration = GetMovieDuration(mc.movie);
    TimeValue begin = 0, length = 0;
    GetMovieSelection(mc.movie, &begin, &length);
    // With the selection-only choice off, or an empty selection, the whole movie is the range.
    if (!mc.selectionOnly || length <= 0) return {0, duration};
    // The end is kept within the movie: a selection at 500 of length 1000 in a movie of 1200 gives
    // {500, 1200}.
    return {begin, std::min<int64_t>(int64_t{begin} + length, duration)};
}

void ApplyPlayRange(const MovieControllerRecord& mc) {
    TimeValue begin = 0, length = 0;
    GetMovieSelection(mc.movie, &begin, &length);
    if (mc.selectionOnly && length > 0) {
        SetMovieActiveSegment(mc.movie, begin, length);
    } else {
        // A start of -1 clears the active segment, so the whole movie plays.
        SetMovieActiveSegment(mc.movie, -1, 0);
    }
}

ComponentResult Play(MovieControllerRecord& mc, Fixed rate, bool preroll) {
    if (rate != 0) {
        // Played from the end it runs toward, a movie starts again from the other.
        const Range range = PlayRangeOf(mc);
        const int64_t now = GetMovieTime(mc.movie, nullptr);
        // Forward from the range's end (or past it), play restarts at its beginning; backward from
        // its beginning, play restarts at its end.
        if (rate > 0 && now >= range.end) SetMovieTimeValue(mc.movie, static_cast<TimeValue>(range.begin));
        if (rate < 0 && now <= range.begin) SetMovieTimeValue(mc.movie, static_cast<TimeValue>(range.end));
        // Only a stopped movie is prerolled; a change of rate while playing goes straight to
        // SetMovieRate.
        if (preroll && GetMovieRate(mc.movie) == 0) {
            if (const OSErr err = PrerollMovie(mc.movie, GetMovieTime(mc.movie, nullptr), rate)) return err;
        }
    }
    SetMovieRate(mc.movie, rate);
    return GetMoviesError();
}

ComponentResult SetSelection(MovieControllerRecord& mc, const TimeRecord* record, bool begin) {
    if (!record) return paramErr;
    TimeValue start = 0, length = 0;
    GetMovieSelection(mc.movie, &start, &length);
    // Converted to the movie's scale, then kept within 0..INT32_MAX: 1200 at scale 600 in a movie
    // of scale 2400 becomes 4800, and a negative value becomes 0.
    const auto value = static_cast<TimeValue>(std::clamp<int64_t>(InMovieScale(mc.movie, *record), 0, INT32_MAX));
    // Setting the beginning keeps the length, and setting the length keeps the beginning.
    if (begin) {
        start = value;
    } else {
        length = value;
    }
    SetMovieSelection(mc.movie, start, length);
    ApplyPlayRange(mc);
    return GetMoviesError();
}

ComponentResult Perform(MovieControllerRecord& mc, int16_t action, void* params) {
    // For the play, preroll and set-flags actions, params carries the value itself rather than
    // pointing to it.
    const auto word = reinterpret_cast<intptr_t>(params);
    switch (action) {
    case mcActionActivate:
        mc.active = true;
        return noErr;
    case mcActionPlay:
        return Play(mc, static_cast<Fixed>(word), false);
    case mcActionPrerollAndPlay:
        return Play(mc, static_cast<Fixed>(word), true);
    case mcActionGoToTime:
        if (!params) return paramErr;
        SetMovieTime(mc.movie, static_cast<const TimeRecord*>(params));
        return GetMoviesError();
    case mcActionSetSelectionBegin:
        return SetSelection(mc, static_cast<const TimeRecord*>(params), true);
    case mcActionSetSelectionDuration:
        return SetSelection(mc, static_cast<const TimeRecord*>(params), false);
    case mcActionGetSelectionBegin: {
        if (!params) return paramErr;
        TimeValue start = 0;
        GetMovieSelection(mc.movie, &start, nullptr);
        *static_cast<TimeRecord*>(params) = MovieTime(mc.movie, start);
        return GetMoviesError();
    }
    case mcActionSetFlags:
        mc.flags = static_cast<int32_t>(word);
        return noErr;
    case mcActionGetFlags:
        if (!params) return paramErr;
        *static_cast<int32_t*>(params) = mc.flags;
        return noErr;
    default:
        return paramErr;
    }
}

ComponentResult GoTo(MovieController mc, int64_t value) {
    TimeRecord to = MovieTime(mc->movie, value);
    return MCDoAction(mc, mcActionGoToTime, &to);
}

ComponentResult Step(MovieController mc, bool forward) {
    // With params null the play action carries rate 0, so a step first stops the movie.
    if (const ComponentResult err = MCDoAction(mc, mcActionPlay, nullptr)) return err;
    const OSType visual = VisualMediaCharacteristic;
    TimeValue next = -1;
    // The search starts at the movie's current time, looking forward or backward for the next
    // visual sample time.
    GetMovieNextInterestingTime(mc->movie, nextTimeStep, 1, &visual, GetMovieTime(mc->movie, nullptr),
                                forward ? fixed1 : -fixed1, &next, nullptr);
    // No frame further that way: the movie stays where it is.
    return next >= 0 ? GoTo(mc, next) : noErr;
}

// The scrap: a movie of the layer's own, replaced by each copy and cut.
Movie& Scrap() {
    static Movie scrap = nullptr;
    return scrap;
}

void KeepAsScrap(Movie copied) {
    if (!copied) return;
    // Selecting all of the copy lets CopyMovieSelection take the whole of it.
    SetMovieSelection(copied, 0, GetMovieDuration(copied));
    Movie kept = CopyMovieSelection(copied);
    if (!kept) return;
    // The old scrap goes only once a new copy exists; a failed copy leaves it in place.
    DisposeMovie(Scrap());
    Scrap() = kept;
}

}  // namespace

MovieController NewMovieController(Movie theMovie, const Rect*, int32_t) {
    // A movie without a time base gets no controller; the rectangle and flags are not used.
    if (GetMovieTimeBase(theMovie) == nullptr) return nullptr;
    // Allocation failure yields nullptr instead of throwing.
    auto* mc = new (std::nothrow) MovieControllerRecord;
    if (mc) mc->movie = theMovie;
    return mc;
}

void DisposeMovieController(MovieController mc) { delete mc; }

Movie MCGetMovie(MovieController mc) { return mc ? mc->movie : nullptr; }

ComponentResult MCDoAction(MovieController mc, int16_t action, void* params) {
    if (!mc) return paramErr;
    // A filter that returns true claims the action: Perform is skipped and the call succeeds.
    if (mc->filter && mc->filter(mc, action, params, mc->filterRefCon)) return noErr;
    return Perform(*mc, action, params);
}

ComponentResult MCSetActionFilterWithRefCon(MovieController mc, MCActionFilterWithRefConUPP filter,
                                            intptr_t refCon) {
    if (!mc) return paramErr;
    mc->filter = filter;
    mc->filterRefCon = refCon;
    return noErr;
}

ComponentResult MCTransportAction(MovieController mc, MCTransport what, TimeValue barTime) {
    if (!mc) return paramErr;
    switch (what) {
    // Sent while playing, the play action with no parameter has rate 0 and stops the movie;
    // otherwise it prerolls and plays at normal rate.
    case MCTransport::playOrStop:
        // Started from the bar or the space bar, a movie is prerolled, so that a video output shows its
        // first frames too.
        if (MCIsPlaying(mc)) return MCDoAction(mc, mcActionPlay, nullptr);
        return MCDoAction(mc, mcActionPrerollAndPlay, reinterpret_cast<void*>(intptr_t{fixed1}));
    case MCTransport::stepForward:
        return Step(mc, true);
    case MCTransport::stepBackward:
        return Step(mc, false);
    case MCTransport::goToBeginning:
        // Beginning and end are those of the play range, so with selection-only play they are the
        // selection's bounds.
        return GoTo(mc, PlayRangeOf(*mc).begin);
    case MCTransport::goToEnd:
        return GoTo(mc, PlayRangeOf(*mc).end);
    case MCTransport::barTime:
        return GoTo(mc, barTime);
    }
    return paramErr;
}

Boolean MCIsPlaying(MovieController mc) { return mc && GetMovieRate(mc->movie) != 0; }

ComponentResult MCSetPlaySelection(MovieController mc, Boolean selectionOnly) {
    if (!mc) return paramErr;
    mc->selectionOnly = selectionOnly;
    ApplyPlayRange(*mc);
    return noErr;
}

Boolean MCGetPlaySelection(MovieController mc) { return mc && mc->selectionOnly; }

ComponentResult MCIdle(MovieController mc) {
    if (!mc) return paramErr;
    // Gives the movie one task pass, which lets its playback route frames at the current time.
    MoviesTask(mc->movie, 0);
    return GetMoviesError();
}

ComponentResult MCMovieChanged(MovieController mc, Movie m) {
    if (!mc || m != mc->movie) return paramErr;
    ApplyPlayRange(*mc);
    // The time may now lie past a shortened movie's end; a time still within
    // it is no jump, and flushes nothing.
    const Range range = PlayRangeOf(*mc);
    const int64_t now = GetMovieTime(m, nullptr);
    // Only a time outside the range moves: with a range of {0, 900}, a time of 1200 becomes 900.
    if (now < range.begin || now > range.end) SetMovieTimeValue(m, static_cast<TimeValue>(std::clamp(now, range.begin, range.end)));
    // Asks for the frame at the movie's time to be drawn again on the next task, since the edit
    // may have changed it.
    if (const auto playback = quicktime::PlaybackOf(m)) playback->routing.Redraw();
    return GetMoviesError();
}

Movie MCCopy(MovieController mc) {
    if (!mc) return nullptr;
    Movie copied = CopyMovieSelection(mc->movie);
    KeepAsScrap(copied);
    return copied;
}

Movie MCCut(MovieController mc) {
    if (!mc) return nullptr;
    Movie cut = CutMovieSelection(mc->movie);
    KeepAsScrap(cut);
    MCMovieChanged(mc, mc->movie);
    return cut;
}

ComponentResult MCPaste(MovieController mc, Movie srcMovie) {
    if (!mc) return paramErr;
    Movie from = srcMovie ? srcMovie : Scrap();
    if (!from) return paramErr;
    PasteMovieSelection(mc->movie, from);
    // Read before MCMovieChanged, whose calls can set the movies error again, so the result
    // reports the paste itself.
    const OSErr err = GetMoviesError();
    MCMovieChanged(mc, mc->movie);
    return err;
}

ComponentResult MCClear(MovieController mc) {
    if (!mc) return paramErr;
    ClearMovieSelection(mc->movie);
    const OSErr err = GetMoviesError();
    MCMovieChanged(mc, mc->movie);
    return err;
}
