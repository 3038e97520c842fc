// What the movie calls share behind their identifiers: the lock every call
// holds, the lookup of identifiers, the per-thread error, and sample reads.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "quicktime/model/moviemodel.h"
#include "quicktime/model/movies.h"
#include "quicktime/capture/samplewriter.h"

namespace quicktime {

// Held for the whole of each call, so a movie cannot be disposed of while
// another thread is inside it.
std::unique_lock<std::mutex> LockMovies();

// With the lock held: the movie, or the track behind a track, media or
// handler identifier, or null (the error set to invalidMovie, invalidTrack
// or invalidMedia).
MovieData* FindMovie(Movie theMovie);
TrackData* FindTrack(Track theTrack);
TrackData* FindMediaTrack(Media theMedia);
TrackData* FindHandlerTrack(MediaHandler mh);
// The track, or null (invalidMedia) when it has no media yet.
TrackData* WithMedia(TrackData* track);
// The movie a track, media or handler identifier belongs to, once found.
MovieData* MovieOf(const void* ref);

// The identifier for a number handed out by AdoptMovie or NameTrack.
template <typename T>
T Ref(uint32_t id) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(id));
}

OSErr SetMoviesError(OSErr err);

// With the lock held: gives a new movie and its tracks identifiers and
// keeps it until it is disposed of; gives a track added to a movie its own.
Movie AdoptMovie(std::unique_ptr<MovieData> data);
// A movie of no tracks, as NewMovie makes it.
std::unique_ptr<MovieData> BlankMovie();
void NameTrack(MovieData& movie, TrackData& track);
// With the lock held: the track's, its media's and its handler's identifiers
// answer nothing from now on.
void ForgetTrackNames(const TrackData& track);
// With the lock held: the movie's media writing into `writer`'s file forget
// their samples from `failure.lostFrom` in the file on, which a failed write
// lost; how many is logged and counted in the writer's figures.
void ForgetLostSamples(MovieData& movie, SampleWriter& writer, const SampleWriter::Failure& failure);
// With the lock held: the movie in the file at `path`.
OSErr OpenMovieFromPath(const std::string& path, Movie* theMovie);

// Where sample `index` can be read, its whole range checked to lie there;
// null with the error (couldNotResolveDataRef, eofErr) when it cannot.
std::shared_ptr<const MovieBytes> SampleSource(const MediaData& media, uint32_t index, OSErr* err);

// The first `count` bytes (at most its size) of sample `index`, through its
// data reference.
OSErr ReadSampleBytes(const MediaData& media, uint32_t index, void* into, uint32_t count);

}  // namespace quicktime
