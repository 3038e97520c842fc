// Saving a movie in place and what a save needs: the movie's selection, its
// changed flag, its data reference and storage opened on it, and the movie
// atom as the writer writes it.
//
// UpdateMovieInStorage appends the new movie atom after the file's last
// complete atom, flushes it to disk and only then turns the old movie atom
// into 'free', so a crash at any point leaves a file that opens: the reader
// takes the last complete movie and ignores a last atom cut short. Sample
// offsets never change. A last atom stored with size 0 ("to the end of the
// file") first gets its real size written into its header, or the save is
// refused when that size needs 64 bits its header has no room for.
#pragma once

#include <cstdint>

#include "quicktime/movies.h"

// An open storage: an identifier of the movie layer's own.
using DataHandler = ComponentInstance;

// A data reference naming a file by its path (a handle holding the path).
constexpr OSType AliasDataHandlerSubType = 'alis';
constexpr int32_t kDataHCanRead = 1 << 0;
constexpr int32_t kDataHCanWrite = 1 << 3;

// The selection is stored with the movie; it does not change it.
void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration);
Boolean HasMovieChanged(Movie theMovie);
void ClearMovieChanged(Movie theMovie);

// A new handle (the caller's) naming the file the movie was opened from.
OSErr GetMovieDefaultDataRef(Movie theMovie, Handle* dataRef, OSType* dataRefType);
// Opens the file a data reference names for reading and writing (flags
// kDataHCanRead | kDataHCanWrite).
OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, int32_t flags, DataHandler* outDataHandler);
// Saves the movie in place into the file it was opened from.
OSErr UpdateMovieInStorage(Movie theMovie, DataHandler dh);
OSErr CloseMovieStorage(DataHandler dh);

// The movie atom, as a save writes it, into an existing handle.
OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie);
