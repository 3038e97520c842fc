// Movies at play. Each movie runs on a time base of its own in the movie's
// time scale, on the microsecond counter until a clock component is put
// under it. Nothing plays by itself: MoviesTask moves a movie on when it is
// called, on the calling thread. It stops a playing movie at the ends of
// its play range (the whole movie, or its active segment while one is set),
// fires the extremes callbacks of its time base, and draws each enabled
// visual track's frame at the movie's time into the movie's graphics world,
// or hands it to the movie's video output.
//
// A movie's play calls are made from one thread at a time (the player's
// main thread); codecs may complete its frames on any thread.
#pragma once

#include <cstdint>

#include "quicktime/toolbox/gworld.h"
#include "quicktime/codecs/imagesequences.h"
#include "quicktime/model/movies.h"
#include "quicktime/time/timebase.h"

// Sets the movie layer up; calling it again does no harm.
OSErr EnterMovies();

// The movie's time in its own scale; the record, when given, receives the
// value, the movie's scale and its time base.
TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime);
// Moves the movie to a time (taken into the movie's scale, held within its
// play range). A jump: frames scheduled ahead are flushed and the frame at
// the new time is drawn at the next MoviesTask.
void SetMovieTime(Movie theMovie, const TimeRecord* newTime);
void SetMovieTimeValue(Movie theMovie, TimeValue newTime);
// The rate last set, 16.16; 0 is stopped.
Fixed GetMovieRate(Movie theMovie);
void SetMovieRate(Movie theMovie, Fixed rate);
// Gets a stopped movie ready to play from `time` (moved there when it
// stands elsewhere) at `rate`, so that its first frames cost nothing once
// the rate is set: each visual track's codec is opened on the movie's road
// and, with a video output, the first frames are read into frame memory and
// handed over ahead with their times, as play would hand them. The rate is
// set next, before another MoviesTask; a task at rate 0 flushes them.
OSErr PrerollMovie(Movie theMovie, TimeValue time, Fixed rate);
TimeBase GetMovieTimeBase(Movie theMovie);

// Puts a clock instance (the caller's) under the movie's time base; the
// movie keeps its time. The zero record is not used.
void SetMovieMasterClock(Movie theMovie, ComponentInstance clock, const TimeRecord* slaveZero);
// Returns the movie to the microsecond counter.
void ChooseMovieClock(Movie theMovie, int32_t flags);

// Playback kept between startTime and startTime + duration; a startTime of
// -1 plays the whole movie again.
void SetMovieActiveSegment(Movie theMovie, TimeValue startTime, TimeValue duration);
// -1 and 0 when no segment is set.
void GetMovieActiveSegment(Movie theMovie, TimeValue* startTime, TimeValue* duration);

// The movie's own graphics world (null: none, nothing is drawn). With a
// video output set it is only the output's echo port.
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh);
// Routes the movie's frames into a video output's graphics world (null:
// back to the movie's own). The output's world is asked for once, here.
OSErr SetMovieVideoOutput(Movie theMovie, ComponentInstance videoOutput);

// Moves a movie that is due past the end of its play range (forward) or
// before its start (backward) to that end, stops it and fires the extremes
// callbacks; draws due frames. A null movie serves every movie at play.
void MoviesTask(Movie theMovie, int32_t maxMilliSecToUse);

// noErr while every sample the movie's play asked for could be read; else
// the error of the first that could not (its file gone, cut short or
// failing), which stays, and firstProblemTrack (may be null) receives its
// track. The log names that read.
ComponentResult GetMovieStatus(Movie theMovie, Track* firstProblemTrack);

// noErr while the movie's video output takes its frames (or it has none);
// else the error the output failed with (its card stopped answering, say).
// The movie then hands it no frames to play, only, about once a second
// while tasked, the frame at its time; once the output takes one the status
// is noErr again and frames flow as before.
OSErr GetMovieVideoOutputStatus(Movie theMovie);

// noErr while a decompressor draws the frames each shown visual track
// hands over where they go (the movie's world or its video output); else
// the error the first track's could not begin with, and *codecType (may be
// null) receives the type of its samples, which show grey. It follows the
// frames shown: another description, or another destination, that draws
// makes it noErr again. The log names each such type once.
OSErr GetMovieDecompressorStatus(Movie theMovie, CodecType* codecType);

// The sound output a sound media plays through (null: the default output),
// recorded per media handler; nothing is played here.
OSErr MediaSetSoundOutputComponent(MediaHandler mh, Component outputComponent);
OSErr MediaGetSoundOutputComponent(MediaHandler mh, Component* outputComponent);
