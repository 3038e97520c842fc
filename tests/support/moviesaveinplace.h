// Saving a movie in place, as the movie player does, for the tests and the
// soak (which has no test framework).
#pragma once

#include "quicktime/movies/moviestorage.h"
#include "quicktime/model/movies.h"

namespace testsupport {

// Saves the movie into the file it was opened from or made in.
inline OSErr SaveInPlace(Movie movie) {
    Handle ref = nullptr;
    OSType type = 0;
    if (const OSErr err = GetMovieDefaultDataRef(movie, &ref, &type)) return err;
    DataHandler storage = nullptr;
    OSErr err = OpenMovieStorage(ref, type, kDataHCanRead | kDataHCanWrite, &storage);
    if (err == noErr) {
        err = UpdateMovieInStorage(movie, storage);
        CloseMovieStorage(storage);
    }
    DisposeHandle(ref);
    return err;
}

}  // namespace testsupport
