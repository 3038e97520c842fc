// Flattening: the movie and only the samples its edits show, in one new file.
#include <new>

#include "quicktime/movies/moviecalls.h"
#include "quicktime/movies/movielayout.h"
#include "quicktime/movies/moviestorage.h"
#include "quicktime/file/moviewrite.h"

using namespace quicktime;

namespace {

// 'ftyp', 'moov', then the data. The movie's size depends on where the
// data starts only through 32- or 64-bit chunk offsets, so placing it
// settles in a pass or two.
OSErr WriteFlattened(const SaveLayout& layout, const std::string& path) {
    const std::vector<uint8_t> ftyp = FileTypeAtom();
    const std::vector<uint8_t> header = TopAtomHeader('mdat', layout.dataSize);
    std::vector<uint8_t> moov = WriteMovieAtom(*layout.movie, 0);
    uint64_t base = 0;
    while (base != ftyp.size() + moov.size() + header.size()) {
        base = ftyp.size() + moov.size() + header.size();
        moov = WriteMovieAtom(*layout.movie, base);
    }
    ReplacingFile out(path);
    if (const OSErr err = out.Open()) return err;
    const int fd = out.Descriptor();
    if (const OSErr err = WriteAt(fd, ftyp.data(), ftyp.size(), 0)) return err;
    if (const OSErr err = WriteAt(fd, moov.data(), moov.size(), ftyp.size())) return err;
    if (const OSErr err = WriteAt(fd, header.data(), header.size(), ftyp.size() + moov.size())) return err;
    if (const OSErr err = CopyRuns(fd, base, layout.runs)) return err;
    return out.Replace();
}

}  // namespace

Movie FlattenMovieDataToDataRef(Movie theMovie, int32_t movieFlattenFlags, Handle dataRef, OSType dataRefType,
                                OSType /*creator*/, int16_t /*scriptTag*/, int32_t createMovieFileFlags) {
    const auto lock = LockMovies();
    SetMovieFileProblem({});
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return nullptr;
    std::string path;
    if (movieFlattenFlags != (flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData) ||
        !DataRefPath(dataRef, dataRefType, &path) || !ReplacesTheFile(createMovieFileFlags) ||
        IsMovieDataFile(*movie, path)) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    try {
        SaveLayout layout;
        OSErr err = FlattenedLayout(*movie, &layout);
        if (err == noErr) err = WriteFlattened(layout, path);
        if (err != noErr) {
            SetMoviesError(err);
            return nullptr;
        }
        Movie flattened = nullptr;
        OpenMovieFromPath(path, &flattened);
        return flattened;
    } catch (const std::bad_alloc&) {
        SetMoviesError(memFullErr);
        return nullptr;
    }
}
