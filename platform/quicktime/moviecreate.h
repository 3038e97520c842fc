// Making movies, tracks, media and samples. A sample added to a movie is
// held in memory until a save writes it: nothing is written into any file
// before the user saves. Each call that makes or adds something sets the
// movie's changed flag.
#pragma once

#include <cstdint>

#include "quicktime/movies.h"

// A movie of no tracks, time scale 600, belonging to no file.
Movie NewMovie(int32_t flags);

// A track without media (GetTrackMedia answers invalidMedia until
// NewTrackMedia makes one): size 16.16, volume 8.8.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume);
// The track's media. Its samples are in the movie's own file, so no data
// reference is taken: dataRef must be null.
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType);

// Samples go to memory, so an edit session has no file to open or close:
// these only check the media.
OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);

// Adds `numberOfSamples` samples of size / numberOfSamples bytes each, taken
// from dataIn at inOffset, each lasting durationPerSample. The description
// (host order, as GetMediaSampleDescription hands it out) is added to the
// media unless it already has the same one; null takes the description of
// the last sample added. sampleTime (may be null) receives the media time of
// the first sample. mediaSampleNotSync in sampleFlags marks them as not sync.
OSErr AddMediaSample(Media theMedia, Handle dataIn, int32_t inOffset, uint32_t size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, int32_t numberOfSamples, int16_t sampleFlags,
                     TimeValue* sampleTime);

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
