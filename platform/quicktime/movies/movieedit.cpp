/*
 * Cuts, copies, clears and pastes a movie's selection by rewriting tracks' edit lists while
 * holding the movies lock. Copy builds a scrap movie whose tracks keep the source's media, with
 * edits cut down to the selection. Clear removes the selection's range from every track. Paste
 * works on copies of the destination's tracks and puts them back only after every step has
 * succeeded. SelectionFits settles the selected range for all three, and Rescaled converts pasted
 * edits into the destination's time scale.
 */
#include "quicktime/movies/movieedit.h"

#include <algorithm>
#include <new>

#include "quicktime/model/editlist.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviecalls.h"

using namespace quicktime;

namespace {

// The edits of the source in the destination's time scale.
std::vector<Edit> Rescaled(std::vector<Edit> edits, TimeScale from, TimeScale to) {
    for (Edit& edit : edits) {
        // Rounds to the nearest unit through 128 bits, so duration times scale cannot overflow:
        // 100 units at scale 1000 become (100·600 + 500) / 1000 = 60 at scale 600.
        edit.duration = static_cast<int64_t>((static_cast<__int128>(edit.duration) * to + from / 2) / from);
    }
    // An edit too short for the new scale rounds to 0 and is dropped: 1 unit at 48000 becomes (600
    // + 24000) / 48000 = 0 at 600.
    edits.erase(std::remove_if(edits.begin(), edits.end(), [](const Edit& e) { return e.duration <= 0; }), edits.end());
    RestartEdits(edits);
    return edits;
}

std::unique_ptr<TrackData> TrackSharing(const TrackData& source, std::vector<Edit> edits) {
    auto track = std::make_unique<TrackData>(source);
    track->edits = std::move(edits);
    // The copy keeps the source's media and other fields, but its identifiers are zeroed rather
    // than carried over.
    track->trackId = track->mediaId = track->handlerId = 0;
    return track;
}

// Clamps the selection to the movie: a negative start becomes 0 and the end stops at the movie's
// duration. Time -5 with duration 10 in a movie of 8 gives 0..8, because the duration counts from
// the clamped start. Answers false for an empty range, such as a selection that starts at or after
// the end.
bool SelectionFits(const MovieData& movie, int64_t& from, int64_t& to) {
    from = std::max<int64_t>(movie.selectionTime, 0);
    to = std::min<int64_t>(from + std::max<int64_t>(movie.selectionDuration, 0), movie.Duration());
    return from < to;
}

Movie Copy(const MovieData& source) {
    auto scrap = std::make_unique<MovieData>();
    scrap->timeScale = source.timeScale;
    scrap->matrix = source.matrix;
    scrap->preferredRate = source.preferredRate;
    scrap->preferredVolume = source.preferredVolume;
    scrap->nextTrackID = source.nextTrackID;
    int64_t from = 0, to = 0;
    // An empty selection gives a scrap movie with no tracks.
    if (SelectionFits(source, from, to)) {
        for (const auto& track : source.tracks) {
            std::vector<Edit> edits = EditsIn(*track, source.timeScale, from, to);
            // A track that ends early still lasts the whole copy, so tracks stay in step.
            const int64_t length = edits.empty() ? 0 : edits.back().start + edits.back().duration;
            // A selection of 0..600 whose track's edits reach only 400 gets an empty edit (media
            // time -1) at 400, lasting 200.
            if (length < to - from) edits.push_back({length, to - from - length, -1, fixed1});
            scrap->tracks.push_back(TrackSharing(*track, std::move(edits)));
        }
    }
    return AdoptMovie(std::move(scrap));
}

void Clear(MovieData& movie) {
    int64_t from = 0, to = 0;
    if (!SelectionFits(movie, from, to)) return;
    for (auto& track : movie.tracks) RemoveEditRange(*track, movie.timeScale, from, to);
    // Only the duration is reset, so the selection time stays where the removed range began. An
    // empty selection returns earlier and leaves the changed flag alone.
    movie.selectionDuration = 0;
    movie.changed = true;
}

// A scrap movie of the selection, the selection cleared from the movie when cut.
Movie TakeSelection(Movie theMovie, bool cut) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    // An unknown movie answers null without setting the movies error.
    if (!movie) return nullptr;
    try {
        // The copy is taken before the clear so the scrap holds what is cut. If copying runs out
        // of memory, the movie is not cleared.
        const Movie scrap = Copy(*movie);
        if (cut) Clear(*movie);
        SetMoviesError(noErr);
        return scrap;
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
}

}  // namespace

Movie CopyMovieSelection(Movie theMovie) { return TakeSelection(theMovie, false); }

Movie CutMovieSelection(Movie theMovie) { return TakeSelection(theMovie, true); }

void ClearMovieSelection(Movie theMovie) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return;
    Clear(*movie);
    SetMoviesError(noErr);
}

void PasteMovieSelection(Movie theMovie, Movie src) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    const MovieData* source = movie ? FindMovie(src) : nullptr;
    if (!movie || !source) return;
    // The source's duration in the destination's scale, rounded to nearest: 48000 units at 48000
    // become (48000·600 + 24000) / 48000 = 600 at 600.
    const int64_t length = static_cast<int64_t>(
        (static_cast<__int128>(source->Duration()) * movie->timeScale + source->timeScale / 2) / source->timeScale);
    int64_t from = 0, to = 0;
    const bool clearFirst = SelectionFits(*movie, from, to);
    const int64_t cleared = clearFirst ? to - from : 0;
    // When the selection is cleared first, this equals its clamped start, so the paste lands where
    // the cleared range began.
    const int64_t at = std::clamp<int64_t>(movie->selectionTime, 0, movie->Duration());
    // Checked before anything changes, so a paste too long for 32-bit movie time leaves the movie
    // as it was.
    if (movie->Duration() - cleared + length > INT32_MAX) {
        SetMoviesError(paramErr);
        return;
    }
    try {
        // Worked on a copy of the tracks, so a failure leaves the movie as it was.
        std::vector<std::unique_ptr<TrackData>> tracks;
        for (const auto& track : movie->tracks) tracks.push_back(std::make_unique<TrackData>(*track));
        if (clearFirst) {
            for (auto& track : tracks) RemoveEditRange(*track, movie->timeScale, from, to);
        }
        std::vector<bool> received(tracks.size(), false);
        std::vector<std::unique_ptr<TrackData>> added;
        for (const auto& pasted : source->tracks) {
            const std::vector<Edit> edits = Rescaled(pasted->edits, source->timeScale, movie->timeScale);
            const auto same = std::find_if(tracks.begin(), tracks.end(),
                                           [&](const auto& t) { return t->media == pasted->media; });
            const size_t index = static_cast<size_t>(same - tracks.begin());
            // Only the first pasted track showing a given media joins the destination track
            // showing it. Any further pasted track with that media becomes a new track.
            if (same != tracks.end() && !received[index]) {
                InsertEdits(**same, movie->timeScale, at, edits);
                received[index] = true;
            } else {
                auto track = TrackSharing(*pasted, {});
                track->trackID = movie->nextTrackID++;
                InsertEdits(*track, movie->timeScale, at, edits);
                added.push_back(std::move(track));
            }
        }
        for (size_t i = 0; i < tracks.size(); ++i) {
            // Tracks that end at or before the paste point get no padding.
            if (!received[i] && at < tracks[i]->End()) InsertEdits(*tracks[i], movie->timeScale, at, {{0, length, -1, fixed1}});
        }
        // The edited copies replace each track's contents, while each track keeps the identifiers
        // it already had.
        for (size_t i = 0; i < tracks.size(); ++i) {
            const uint32_t trackId = movie->tracks[i]->trackId, mediaId = movie->tracks[i]->mediaId,
                           handlerId = movie->tracks[i]->handlerId;
            *movie->tracks[i] = std::move(*tracks[i]);
            movie->tracks[i]->trackId = trackId;
            movie->tracks[i]->mediaId = mediaId;
            movie->tracks[i]->handlerId = handlerId;
        }
        for (auto& track : added) {
            NameTrack(*movie, *track);
            movie->tracks.push_back(std::move(track));
        }
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return;
    }
    // The pasted range becomes the selection, starting at the paste point.
    movie->selectionTime = static_cast<TimeValue>(at);
    movie->selectionDuration = static_cast<TimeValue>(length);
    movie->changed = true;
    SetMoviesError(noErr);
}
