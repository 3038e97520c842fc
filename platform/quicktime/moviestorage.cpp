/*
 * Opens storages on movie files and saves movies into them in place, beside the selection,
 * changed-flag, default data reference and movie-atom calls a save goes with. OpenMovieStorage
 * hands out a numeric identifier mapped to an open descriptor and its path in one shared table,
 * guarded like every call here by the movie calls' lock; UpdateMovieInStorage and
 * CloseMovieStorage look the identifier up there. SaveInPlace reads the file's top-level atoms,
 * appends the writer's movie atom after the last complete one and only then retypes the last old
 * 'moov' as 'free', flushing after each step so it is on disk before the next begins.
 */
#include "quicktime/moviestorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "base/byteorder.h"
#include "quicktime/memory.h"
#include "quicktime/movieatoms.h"
#include "quicktime/moviecalls.h"
#include "quicktime/moviewrite.h"

using namespace quicktime;

namespace {

// Storage identifiers carry 5 in their top bits, apart from the movie layer's others.
constexpr uint32_t kStorageTag = 5u << 28;

// One open storage: its read-write descriptor and the path it was opened by.
struct Storage {
    int fd = -1;
    std::string path;
};

struct Storages {
    // Keyed by the whole identifier, tag bits included; next counts up for the next identifier's
    // low bits.
    std::map<uint32_t, Storage> open;
    uint32_t next = 1;
};

// Guarded by the movie calls' lock.
Storages& TheStorages() {
    static Storages storages;
    return storages;
}

Storage* FindStorage(DataHandler dh) {
    auto& open = TheStorages().open;
    // A handle is its identifier cast to a pointer; an unknown or already closed one finds
    // nothing.
    const auto it = open.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dh)));
    return it == open.end() ? nullptr : &it->second;
}

// pwrite may write fewer bytes than asked or be interrupted by a signal, so the loop resumes from
// where it stopped until every byte is at its offset.
OSErr WriteAll(int fd, const void* bytes, size_t count, uint64_t offset) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t wrote = ::pwrite(fd, from, count, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return errno == ENOSPC ? OSErr{-34} : ioErr;  // -34: the disk is full
        from += wrote;
        offset += static_cast<uint64_t>(wrote);
        count -= static_cast<size_t>(wrote);
    }
    return noErr;
}

OSErr Flush(int fd) { return ::fsync(fd) == 0 ? noErr : ioErr; }

// Compares device and inode, so the same file under another name matches and another file moved to
// the path does not.
bool SameFile(int fd, const std::string& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A file's top-level atoms as they stand now, read through its own descriptor.
class Descriptor final : public MovieBytes {
public:
    // The size is taken once; later reads past it answer eofErr, and a failed fstat makes the file
    // read as empty.
    explicit Descriptor(int fd) : fd_(fd) {
        struct stat st {};
        size_ = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    uint64_t Size() const override { return size_; }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        // Written as count > size - offset so that offset + count cannot overflow.
        if (offset > size_ || count > size_ - offset) return eofErr;
        return ::pread(fd_, into, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count) ? noErr : ioErr;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

OSErr SaveInPlace(const MovieData& movie, int fd) {
    const Descriptor file(fd);
    std::vector<FileAtom> atoms;
    try {
        atoms = TopLevelAtoms(file);
    } catch (const MovieFileError& e) {
        return e.err;
    }
    const FileAtom* old = nullptr;
    for (const FileAtom& atom : atoms) {
        // The last 'moov' found is the one retired once the new one is on disk.
        if (atom.type == 'moov') old = &atom;
    }
    // End of the last complete atom: atoms of 32 bytes at 0 and 1000 bytes at 32 give 1032, where
    // the new movie starts.
    uint64_t end = atoms.empty() ? 0 : atoms.back().offset + atoms.back().size;
    if (!atoms.empty() && atoms.back().sizeToEnd) {
        // Anything appended would become part of it: give it its real size first.
        const FileAtom& last = atoms.back();
        // Only a size fitting 32 bits, in an 8-byte header, can be filled in; anything else
        // refuses the save before a byte is written.
        if (last.size > UINT32_MAX || last.headerSize != 8) return paramErr;
        uint8_t size[4];
        store_be32(size, static_cast<uint32_t>(last.size));
        if (const OSErr err = WriteAll(fd, size, 4, last.offset)) return err;
        if (const OSErr err = Flush(fd)) return err;
    }
    // After the last complete atom: a tail cut short by an earlier failed write is no atom.
    const std::vector<uint8_t> moov = WriteMovieAtom(movie);
    if (const OSErr err = WriteAll(fd, moov.data(), moov.size(), end)) return err;
    end += moov.size();
    // Cuts off whatever still followed the new movie, such as a cut-short tail longer than it.
    if (::ftruncate(fd, static_cast<off_t>(end)) != 0) return ioErr;
    if (const OSErr err = Flush(fd)) return err;
    if (old) {
        uint8_t type[4];
        store_be32(type, 'free');
        // The type follows the four size bytes; retyping keeps the atom's size, so nothing after
        // it moves.
        if (const OSErr err = WriteAll(fd, type, 4, old->offset + 4)) return err;
        if (const OSErr err = Flush(fd)) return err;
    }
    return noErr;
}

}  // namespace

void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return;
    movie->selectionTime = selectionTime;
    movie->selectionDuration = selectionDuration;
    SetMoviesError(noErr);
}

Boolean HasMovieChanged(Movie theMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return false;
    SetMoviesError(noErr);
    return movie->changed;
}

void ClearMovieChanged(Movie theMovie) {
    const auto lock = LockMovies();
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return;
    movie->changed = false;
    SetMoviesError(noErr);
}

OSErr GetMovieDefaultDataRef(Movie theMovie, Handle* dataRef, OSType* dataRefType) {
    const auto lock = LockMovies();
    if (!dataRef || !dataRefType) return SetMoviesError(paramErr);
    *dataRef = nullptr;
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return invalidMovie;
    if (movie->filePath.empty()) return SetMoviesError(couldNotResolveDataRef);
    // The path is copied with its NUL terminator, the form OpenMovieStorage checks for.
    const Handle h = NewHandle(static_cast<Size>(movie->filePath.size() + 1));
    if (!h) return SetMoviesError(MemError());
    std::memcpy(*h, movie->filePath.c_str(), movie->filePath.size() + 1);
    *dataRef = h;
    *dataRefType = AliasDataHandlerSubType;
    return SetMoviesError(noErr);
}

OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, int32_t flags, DataHandler* outDataHandler) {
    const auto lock = LockMovies();
    if (!outDataHandler) return SetMoviesError(paramErr);
    *outDataHandler = nullptr;
    const Size size = GetHandleSize(dataRef);
    // The handle must hold a non-empty, NUL-terminated path, and read-write is the only access
    // taken.
    if (dataRefType != AliasDataHandlerSubType || size < 2 || (*dataRef)[size - 1] != 0 ||
        flags != (kDataHCanRead | kDataHCanWrite)) {
        return SetMoviesError(paramErr);
    }
    const std::string path(*dataRef);
    // With O_NOFOLLOW a symbolic link as the last part of the path fails to open; every failure
    // but a missing file answers ioErr.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return SetMoviesError(errno == ENOENT ? fnfErr : ioErr);
    struct stat st {};
    // Only a regular file is taken; the descriptor is closed before refusing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return SetMoviesError(ioErr);
    }
    Storages& storages = TheStorages();
    // The low 28 bits count up; the tag bits set storage identifiers apart from the layer's
    // others.
    const uint32_t id = kStorageTag | (storages.next++ & 0x0FFFFFFF);
    storages.open.emplace(id, Storage{fd, path});
    *outDataHandler = reinterpret_cast<DataHandler>(static_cast<uintptr_t>(id));
    return SetMoviesError(noErr);
}

OSErr UpdateMovieInStorage(Movie theMovie, DataHandler dh) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return invalidMovie;
    const Storage* storage = FindStorage(dh);
    if (!storage) return SetMoviesError(paramErr);
    // In place means into the file the movie's own samples are in.
    if (movie->filePath.empty() || !SameFile(storage->fd, movie->filePath)) return SetMoviesError(paramErr);
    try {
        return SetMoviesError(SaveInPlace(*movie, storage->fd));
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}

OSErr CloseMovieStorage(DataHandler dh) {
    const auto lock = LockMovies();
    Storage* storage = FindStorage(dh);
    if (!storage) return SetMoviesError(paramErr);
    const OSErr err = ::close(storage->fd) == 0 ? noErr : ioErr;
    // The entry is dropped even when close fails, so the identifier is spent either way.
    TheStorages().open.erase(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dh)));
    return SetMoviesError(err);
}

OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return invalidMovie;
    try {
        const std::vector<uint8_t> moov = WriteMovieAtom(*movie);
        // The handle is sized to the atom exactly; a failed resize shows in MemError and leaves it
        // unfilled.
        SetHandleSize(publicMovie, static_cast<Size>(moov.size()));
        if (const OSErr err = MemError()) return SetMoviesError(err);
        std::memcpy(*publicMovie, moov.data(), moov.size());
        return SetMoviesError(noErr);
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}
