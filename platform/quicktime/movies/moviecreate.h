// Making movies, tracks, media and samples. A sample added to a media made
// without a data reference is held in memory until a save writes it: nothing
// is written into the user's file before the user saves. Memory grows in
// segments, each made ready ahead of need once the samples pass half of one
// (moviebytes.h), so what is held never moves and an add costs its own copy. A
// media whose data reference names the file of a movie made with its storage
// (CreateMovieStorage) writes each sample into that file as it is added (see
// samplewriter.h), keeping only its sample table in memory, before and after
// each save of the movie into the storage. Each call that makes or adds
// something sets the movie's changed flag.
#pragma once

#include <cstdint>

#include "quicktime/model/movies.h"

// A movie of no tracks, time scale 600, belonging to no file.
Movie NewMovie(int32_t flags);

// A track without media (GetTrackMedia answers invalidMedia until
// NewTrackMedia makes one): size 16.16, volume 8.8.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume);
// Takes the track out of its movie (and other tracks' references to it);
// its identifiers, its media's and its handler's answer nothing afterwards.
void DisposeMovieTrack(Track theTrack);
// The track's media. With no data reference (dataRef null) its samples are
// held in memory until a save puts them into the movie's file; a data
// reference may only name the file of a movie made with its storage, which
// its samples then go into as they are added.
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);

// A media's data file is open as long as its movie: these only check the media.
OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);

// Adds `numberOfSamples` samples of size / numberOfSamples bytes each, taken
// from dataIn at inOffset, each lasting durationPerSample. The description
// (host order, as GetMediaSampleDescription hands it out) is added to the
// media unless it already has the same one; null takes the description of
// the last sample added. sampleTime (may be null) receives the media time of
// the first sample. mediaSampleNotSync in sampleFlags marks them as not sync.
// A sample going into a file is entered at once, where its file's writer
// will put it (see samplewriter.h); a write that failed since the last add
// (dskFulErr, ioErr) is answered by the next add (or save), which adds
// nothing, and the samples it lost are forgotten: those before it stay.
OSErr AddMediaSample(Media theMedia, Handle dataIn, int32_t inOffset, uint32_t size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, int32_t numberOfSamples, int16_t sampleFlags,
                     TimeValue* sampleTime);
// As AddMediaSample, from memory the caller keeps (a captured frame where the
// digitizer hands it out): it is not read after the call returns. Times are
// 64-bit in the call and must fit the media's 32 bits; the media's tables
// hold no display offsets, so displayOffset must be 0.
OSErr AddMediaSample2(Media theMedia, const uint8_t* dataIn, uint64_t size, int64_t decodeDurationPerSample,
                      int64_t displayOffset, SampleDescriptionHandle sampleDescriptionH, uint64_t numberOfSamples,
                      uint32_t sampleFlags, int64_t* sampleDecodeTimeOut);

// Puts [mediaTime, mediaTime + mediaDuration) of the track's media into the
// track at movie time trackStart (-1: the end of the track), played at
// mediaRate (greater than 0); what followed moves later.
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate);

// Makes theTrack refer to refTrack (of the same movie) by refType; addedIndex
// (may be null) receives the reference's index among that type's, from 1.
OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, int32_t* addedIndex);

void SetTrackEnabled(Track theTrack, Boolean isEnabled);
Boolean GetTrackEnabled(Track theTrack);
