// Saving a movie, in place, as a reference movie or flattened, and what a
// save needs: the movie's selection, its changed flag, data references and
// storage, and the movie atom as the writer writes it.
//
// UpdateMovieInStorage appends the samples added since opening and then
// the new movie after the file's last complete atom, as a 'free' atom until
// they are on the disk, then makes it a 'moov' after the old one and, that
// flushed, turns the old one into 'free'. Every reader (this layer's, and
// other programs') takes a file's first complete movie atom and ignores a
// last atom cut short, so a power cut at any point leaves the old movie or
// the new one, the same to all of them; a save after a cut frees the
// movies left after the first. Sample offsets never change. A
// last atom stored with size 0 ("to the end of the file") first gets its
// real size written into its header; when that size needs 64 bits, an
// 8-byte 'wide' or 'free' atom just before it gives the header its room.
// Without one, the file is rewritten instead: copied beside itself (holes
// kept) with that header grown to 16 bytes and the new movie appended, then
// renamed over the original, which stays as it was until then. The open
// movie then reads its samples, 8 bytes further on past that header, from
// the new file, and the storage writes to it.
//
// A reference movie (CreateMovieStorage, AddMovieToStorage) and a
// flattened movie go into a new file: written beside the destination,
// flushed, then renamed over it, so a save that fails leaves the
// destination as it was. A destination the movie's own samples are read
// from is refused (paramErr, and a log line) with nothing written. A save
// that fails leaves why for GetMovieFileProblem, in the system's words
// where a call of the system's failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "quicktime/model/movies.h"
#include "quicktime/capture/samplewriter.h"

// An open storage: an identifier of the movie layer's own.
using DataHandler = ComponentInstance;

// A data reference naming a file by its path (a handle holding the path).
constexpr OSType AliasDataHandlerSubType = 'alis';
constexpr int32_t kDataHCanRead = 1 << 0;
constexpr int32_t kDataHCanWrite = 1 << 3;
// Path styles: both mean a POSIX path here.
constexpr int32_t kQTNativeDefaultPathStyle = -1;
constexpr int32_t kQTPOSIXPathStyle = 0;
// Script codes are taken and not used.
constexpr int16_t smSystemScript = -1;
// New files: replace the current file (with or without a resource file,
// which this file system does not have). No other flags are taken.
constexpr int32_t createMovieFileDeleteCurFile = INT32_MIN;  // 0x80000000
constexpr int32_t createMovieFileDontCreateResFile = 0x10000000;
// Flattening: the movie into the data fork, before its data. Only both together are taken.
constexpr int32_t flattenAddMovieToDataFork = 1;
constexpr int32_t flattenForceMovieResourceBeforeMovieData = 0x40;

// The selection is stored with the movie; it does not change it.
void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration);
Boolean HasMovieChanged(Movie theMovie);
void ClearMovieChanged(Movie theMovie);
// Whether the movie may not be saved into the file it was opened from (a
// capture recovered from another user's files): only into a new file.
Boolean IsMovieReadOnly(Movie theMovie);

// A new handle (the caller's) naming the file the movie was opened from.
OSErr GetMovieDefaultDataRef(Movie theMovie, Handle* dataRef, OSType* dataRefType);
// Opens the file a data reference names for reading and writing (flags
// kDataHCanRead | kDataHCanWrite).
OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, int32_t flags, DataHandler* outDataHandler);
// Saves the movie in place into the file it was opened from. A file at the
// path that is no longer the one the movie read (another file moved over it,
// or bytes written into it by another program, even at its size: its change
// time or its movie atom tells) is refused with invalidDataRef and nothing
// written: the saved movie would point at samples that are not there.
OSErr UpdateMovieInStorage(Movie theMovie, DataHandler dh);
OSErr CloseMovieStorage(DataHandler dh);

// A new handle (the caller's) naming the file at an absolute path.
OSErr QTNewDataReferenceFromFullPathCFString(const std::string& filePath, int32_t pathStyle, uint32_t flags,
                                              Handle* outDataRef, OSType* outDataRefType);
// Storage for a new file at the path the data reference names. With
// newmovie null nothing is made until a movie is added. Otherwise newmovie
// receives a new movie whose file is made at once (replacing the one at the
// path) so that the samples of media made with the file's data reference go
// into it as they are added (see samplewriter.h); AddMovieToStorage (or
// UpdateMovieInStorage) then appends the movie after them, saved in place,
// once every sample taken is on the file (waited for without the movie
// calls' lock); the samples added after it go on into the file, after the
// saved movie, for the next save. A write that failed and was not yet
// answered by an add is answered by that save, which then saves nothing:
// the next one saves the samples before it. Disposing of the movie unsaved waits for its samples
// to be written too. The creator has no home on this file system and is
// not stored.
OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType creator, int16_t scriptTag,
                         int32_t createMovieFileFlags, DataHandler* outDataHandler, Movie* newmovie);
// Writes the movie as a reference movie: its samples stay in the files they
// are in, named by absolute path ('url ' entries), and only the samples
// added since opening go into the new file. The movie made with the storage
// is saved in place into its file instead. A movie whose samples are in a
// file no longer at its path (moved, deleted or replaced since it was read)
// is refused with couldNotResolveDataRef: a reference would name nothing, or
// another movie.
OSErr AddMovieToStorage(Movie theMovie, DataHandler dh);

// Writes a self-contained copy of the movie ('ftyp', then 'moov', then one
// 'mdat' holding only the samples its edits show, interleaved across
// tracks in chunks of about half a second) and answers it, opened from the
// new file; null with the error set when it cannot be made.
Movie FlattenMovieDataToDataRef(Movie theMovie, int32_t movieFlattenFlags, Handle dataRef, OSType dataRefType,
                                OSType creator, int16_t scriptTag, int32_t createMovieFileFlags);

// The movie atom, as a save writes it, into an existing handle.
OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie);

namespace quicktime {

// Whether the movie's samples are read from the file at `path` (its own
// file or another it refers to, however named): a save over that file
// would take them from under it.
bool MovieReadsFromFile(Movie theMovie, const std::string& path);

// Called, when set, after each write and each flush of a save in place
// into the movie's file, with how many came before it and itself: a test
// copies the file there, or cuts the power.
std::function<void(int step)>& AfterSaveStep();

// What the write queue of a movie made with its storage has gone through
// so far; false for a movie not writing its samples into its file (any
// other, or one already added to its storage).
bool MovieWriteQueueFigures(Movie theMovie, SampleWriter::Figures* figures);
// Waits until the write queue of a movie made with its storage has its
// ring's pages as far as the samples added so far need (a benchmark adding
// faster than the frame rate starts once they are there); false for any
// other movie.
bool WaitForMovieWriteQueue(Movie theMovie);

}  // namespace quicktime
