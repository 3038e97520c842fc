#include "quicktime/movies/moviestorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/byteorder.h"
#include "foundation/log.h"
#include "quicktime/capture/capturerecovery.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/model/movieatoms.h"
#include "quicktime/movies/moviecalls.h"
#include "quicktime/movies/movielayout.h"
#include "quicktime/file/movieparse.h"
#include "quicktime/file/moviewrite.h"
#include "quicktime/capture/samplewriter.h"

using namespace quicktime;

namespace {

// Storage identifiers carry 5 in their top bits, apart from the movie layer's others.
constexpr uint32_t kStorageTag = 5u << 28;

struct Storage {
    int fd = -1;  // open on the movie's own file; -1 for a file to be made
    std::string path;
};

struct Storages {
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
    const auto it = open.find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dh)));
    return it == open.end() ? nullptr : &it->second;
}

bool IsFileAt(int fd, const std::string& path) {
    struct stat a {}, b {};
    return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

DataHandler AddStorage(int fd, const std::string& path) {
    Storages& storages = TheStorages();
    const uint32_t id = kStorageTag | (storages.next++ & 0x0FFFFFFF);
    storages.open.emplace(id, Storage{fd, path});
    return reinterpret_cast<DataHandler>(static_cast<uintptr_t>(id));
}

// A new handle (the caller's) naming a file by its path.
OSErr PathReference(const std::string& path, Handle* dataRef, OSType* dataRefType) {
    const Handle h = NewHandle(static_cast<Size>(path.size() + 1));
    if (!h) return MemError();
    std::memcpy(*h, path.c_str(), path.size() + 1);
    *dataRef = h;
    *dataRefType = AliasDataHandlerSubType;
    return noErr;
}

// A file's top-level atoms as they stand now, read through its own descriptor.
class Descriptor final : public MovieBytes {
public:
    explicit Descriptor(int fd) : fd_(fd) {
        struct stat st {};
        size_ = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    uint64_t Size() const override { return size_; }
    OSErr Read(uint64_t offset, void* into, size_t count) const override {
        if (offset > size_ || count > size_ - offset) return eofErr;
        return ::pread(fd_, into, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count) ? noErr : ioErr;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

// The movie atom the file open as `fd` holds now; none when it holds none,
// or cannot be read.
std::optional<MovieAtomMark> MovieAtomNow(int fd) {
    try {
        return MarkOfMovieAtom(Descriptor(fd));
    } catch (const MovieFileError&) {
        return std::nullopt;
    }
}

// The movie's own samples are read from the file `fd` is open on, as this
// layer last left it. Another file moved or copied over it since, bytes
// another program wrote into it (its change time tells, even at its size),
// or its movie atom moved or changed would leave a movie saved into it
// pointing at samples that are not there.
bool IsFileAsRead(const MovieData& movie, int fd) {
    const FileBytes* file = movie.file ? movie.file->OnFile() : nullptr;
    return file && file->IsUnchangedAt(fd) && MovieAtomNow(fd) == movie.movieAtom;
}

// Writes the samples added since opening (when there are any) and then the
// movie, as an atom of type `movieType`, from `*end` on; `*end` moves past
// them, `base` receives where the new samples start and `movieAt` where the
// movie does.
OSErr WriteDataAndMovie(const SaveLayout& layout, int fd, OSType movieType, uint64_t* end, uint64_t* base,
                        uint64_t* movieAt) {
    *base = 0;
    if (layout.dataSize > 0) {
        const std::vector<uint8_t> header = TopAtomHeader('mdat', layout.dataSize);
        if (const OSErr err = WriteAt(fd, header.data(), header.size(), *end)) return err;
        *base = *end + header.size();
        if (const OSErr err = CopyRuns(fd, *base, layout.runs)) return err;
        *end = *base + layout.dataSize;
    }
    std::vector<uint8_t> moov = WriteMovieAtom(*layout.movie, *base);
    store_be32(moov.data() + 4, movieType);
    if (const OSErr err = WriteAt(fd, moov.data(), moov.size(), *end)) return err;
    *movieAt = *end;
    *end += moov.size();
    return noErr;
}

// The type of the atom at `offset`: four bytes, which reach the disk whole,
// or torn across two sectors into a type no reader takes for a movie.
OSErr SetAtomType(int fd, uint64_t offset, OSType type) {
    uint8_t bytes[4];
    store_be32(bytes, type);
    return WriteAt(fd, bytes, 4, offset + 4);
}

// A save in place's writes and flushes into the movie's file, each a step
// after which a test copies the file or cuts the power (AfterSaveStep).
class SaveSteps {
public:
    explicit SaveSteps(int fd) : fd_(fd) {}
    // `err`, a step done when it is noErr.
    OSErr Done(OSErr err) {
        if (err == noErr && AfterSaveStep()) AfterSaveStep()(++done_);
        return err;
    }
    OSErr Write(const void* bytes, size_t count, uint64_t offset) { return Done(WriteAt(fd_, bytes, count, offset)); }
    OSErr SetType(uint64_t atom, OSType type) { return Done(SetAtomType(fd_, atom, type)); }
    OSErr Flush() { return Done(FlushFile(fd_)); }

private:
    int fd_;
    int done_ = 0;
};

// The open-ended last atom needs a 64-bit size and its header has no room:
// the file is copied beside itself with that header grown to 16 bytes,
// which moves the atom's contents (and the samples in them) 8 bytes on,
// the movie is appended, and the copy takes the file's place. Until then
// the file stays as it was. The storage goes on with the new file.
OSErr SaveRewritten(SaveLayout& layout, Storage& storage, const std::string& path, const std::vector<FileAtom>& atoms,
                    const FileAtom* old, uint64_t* base) {
    const FileAtom& last = atoms.back();
    const uint64_t contents = last.offset + last.headerSize;
    if (const OSErr err = ShiftKeptSamples(layout, last.offset, contents, 8)) return err;
    ReplacingFile out(path);
    if (const OSErr err = out.Open()) return err;
    const int fd = out.Descriptor();
    if (const OSErr err = CopyKeepingHoles(storage.fd, 0, last.offset, fd, 0)) return err;
    uint8_t header[16];
    store_be32(header, 1);
    store_be32(header + 4, last.type);
    store_be64(header + 8, last.size + 8);
    if (const OSErr err = WriteAt(fd, header, sizeof header, last.offset)) return err;
    if (const OSErr err = CopyKeepingHoles(storage.fd, contents, last.size - last.headerSize, fd, last.offset + 16)) {
        return err;
    }
    // The copy appears whole or not at all, so its old movie can be freed at once.
    if (old) {
        if (const OSErr err = SetAtomType(fd, old->offset, 'free')) return err;
    }
    uint64_t end = last.offset + last.size + 8, movieAt = 0;
    if (const OSErr err = WriteDataAndMovie(layout, fd, 'moov', &end, base, &movieAt)) return err;
    if (const OSErr err = out.Replace()) return err;
    ::close(storage.fd);
    storage.fd = out.Release();
    return noErr;
}

// Writes `layout` into the movie's own file at `path`, open as `storage`;
// `base` receives where its new samples start. Every reader takes a file's
// first movie atom (FirstMovieAtom), so that a power cut at any step leaves
// the old movie or the new one to all of them: the new movie goes after
// the old as free space and, once that is on the disk, becomes a movie
// atom no reader takes while the old one is before it; freeing the old, a
// single small write, then turns every reader to the new.
OSErr SaveInPlace(SaveLayout& layout, Storage& storage, const std::string& path, uint64_t* base) {
    const int fd = storage.fd;
    SaveSteps steps(fd);
    const Descriptor file(fd);
    std::vector<FileAtom> atoms;
    try {
        atoms = TopLevelAtoms(file);
    } catch (const MovieFileError& e) {
        return e.err;
    }
    const FileAtom* old = FirstMovieAtom(atoms);
    // Movies after the one read, left by a save cut short before it freed the old, are read by no one; freeing
    // the old would make one of them the movie, so they go first.
    bool stale = false;
    for (const FileAtom& atom : atoms) {
        if (atom.type != 'moov' || &atom == old) continue;
        if (const OSErr err = steps.SetType(atom.offset, 'free')) return err;
        stale = true;
    }
    if (stale) {
        if (const OSErr err = steps.Flush()) return err;
    }
    uint64_t end = atoms.empty() ? 0 : atoms.back().offset + atoms.back().size;
    if (!atoms.empty() && atoms.back().sizeToEnd) {
        // Anything appended would become part of it: give it its real size first.
        const FileAtom& last = atoms.back();
        if (last.headerSize != 8) return paramErr;
        if (last.size <= UINT32_MAX) {
            uint8_t size[4];
            store_be32(size, static_cast<uint32_t>(last.size));
            if (const OSErr err = steps.Write(size, 4, last.offset)) return err;
        } else {
            // A 64-bit size takes a 16-byte header: an 8-byte 'wide' (or 'free') atom just before
            // it, which writers leave for this, becomes its first half, so no sample moves.
            const FileAtom* before = atoms.size() >= 2 ? &atoms[atoms.size() - 2] : nullptr;
            if (!before || before->size != 8 || before->offset + 8 != last.offset ||
                (before->type != 'wide' && before->type != 'free')) {
                return SaveRewritten(layout, storage, path, atoms, old, base);
            }
            uint8_t header[16];
            store_be32(header, 1);
            store_be32(header + 4, last.type);
            store_be64(header + 8, last.size + 8);
            if (const OSErr err = steps.Write(header, sizeof header, before->offset)) return err;
        }
        if (const OSErr err = steps.Flush()) return err;
    }
    // After the last complete atom (a tail cut short by an earlier failed write is no atom): the samples added
    // since opening, then the movie, as free space until it is whole on the disk.
    uint64_t movieAt = 0;
    if (const OSErr err = WriteDataAndMovie(layout, fd, 'free', &end, base, &movieAt)) return err;
    if (const OSErr err = steps.Done(::ftruncate(fd, static_cast<off_t>(end)) == 0 ? noErr : FileError(errno))) {
        return err;
    }
    if (const OSErr err = steps.Flush()) return err;
    if (const OSErr err = steps.SetType(movieAt, 'moov')) return err;
    if (const OSErr err = steps.Flush()) return err;
    if (old) {
        if (const OSErr err = steps.SetType(old->offset, 'free')) return err;
        if (const OSErr err = steps.Flush()) return err;
    }
    return noErr;
}

// The movie now reads what it saved: added samples from the file, through
// a view of the file at its new size, read through the storage's own
// descriptor (the path may name another file by now). Left as it was (the
// samples still in memory, saved again next time) when it cannot be read.
void TakeSaved(MovieData& movie, const Storage& storage, const SaveLayout& layout, uint64_t base) {
    OSErr err = noErr;
    const std::shared_ptr<const MovieBytes> file =
        FileBytes::Adopt(::fcntl(storage.fd, F_DUPFD_CLOEXEC, 0), movie.filePath, &err);
    if (!file) return;
    for (const auto& [live, stored] : layout.media) {
        MediaData saved = *stored;
        const auto& chunks = saved.samples.Chunks();
        for (size_t c = 0; c < chunks.size(); ++c) {
            if (chunks[c].added) saved.samples.Relocate(c, base + chunks[c].offset, chunks[c].descriptionIndex, false);
        }
        saved.movieFile = file;
        *live = std::move(saved);
    }
    movie.file = file;
}

// After a save in place, a capture's samples go on into its file: a new
// writer appends them after the saved movie, for the medias that wrote
// into the file before. When it cannot be started the samples are held in
// memory until the next save, as in a movie not made with its storage (and
// as after a save that failed, whose file may end in a movie cut short).
void ContinueWriting(MovieData& movie, const Storage& storage, const std::vector<MediaData*>& writing) {
    struct stat st {};
    OSErr err = ::fstat(storage.fd, &st) == 0 ? noErr : ioErr;
    std::shared_ptr<SampleWriter> writer;
    if (err == noErr) writer = SampleWriter::Continue(storage.fd, movie.filePath, static_cast<uint64_t>(st.st_size), &err);
    if (!writer) {
        fnd::log(fnd::format("%s: samples added after the save are held in memory until the next save: the file "
                             "cannot take them (error %d)", movie.filePath.c_str(), err));
        return;
    }
    movie.writing = writer;
    movie.file = writer->Reader();
    for (MediaData* media : writing) {
        media->writing = writer;
        media->movieFile = writer->Reader();
    }
}

// The movie goes into its own file, after the samples in it: a movie made
// with its storage stops writing samples into the file first, and goes on
// after the movie once it is saved.
// A write that failed and was not yet answered is answered here, with
// nothing saved: the samples before it are saved the next time.
OSErr SaveIntoOwnFile(MovieData& movie, Storage& storage) {
    std::vector<MediaData*> writing;
    if (movie.writing) {
        const SampleWriter::Failure failure = movie.writing->Close();
        if (failure.err != noErr) {
            ForgetLostSamples(movie, *movie.writing, failure);
            return failure.err;
        }
        movie.writing.reset();
        for (const auto& track : movie.tracks) {
            if (!track->media->writing) continue;
            track->media->writing.reset();
            writing.push_back(track->media.get());
        }
    }
    SaveLayout layout = KeepingLayout(movie, movie.file.get(), movie.filePath);
    uint64_t base = 0;
    if (const OSErr err = SaveInPlace(layout, storage, movie.filePath, &base)) {
        // What the failed save left in the file is this layer's own doing:
        // the file is still the one the movie reads, for the next save.
        struct stat st {};
        const FileBytes* file = movie.file ? movie.file->OnFile() : nullptr;
        if (file && ::fstat(storage.fd, &st) == 0) file->Extend(static_cast<uint64_t>(st.st_size));
        movie.movieAtom = MovieAtomNow(storage.fd);
        return err;
    }
    TakeSaved(movie, storage, layout, base);
    movie.movieAtom = MovieAtomNow(storage.fd);
    RemoveCaptureJournal(storage.fd, movie.filePath);
    if (!writing.empty()) ContinueWriting(movie, storage, writing);
    return noErr;
}

// The reference movie in a new file: the file type, the samples added
// since opening, then the movie, its other samples named where they are.
OSErr SaveAsReference(const MovieData& movie, const std::string& path) {
    if (IsMovieDataFile(movie, path)) return paramErr;
    if (!OpenFilesAreAtTheirPaths(movie)) {
        fnd::log(fnd::format("Not saving a reference movie to %s: a file its samples are in was moved or replaced",
                             path.c_str()));
        SetMovieFileProblem("the file the movie's samples are in was moved, deleted or replaced since the movie was "
                            "read from it, so a reference movie would point at nothing; save it self-contained");
        return couldNotResolveDataRef;
    }
    const SaveLayout layout = KeepingLayout(movie, nullptr, path);
    ReplacingFile out(path);
    if (const OSErr err = out.Open()) return err;
    const int fd = out.Descriptor();
    const std::vector<uint8_t> ftyp = FileTypeAtom();
    if (const OSErr err = WriteAt(fd, ftyp.data(), ftyp.size(), 0)) return err;
    uint64_t end = ftyp.size(), base = 0, movieAt = 0;
    if (const OSErr err = WriteDataAndMovie(layout, fd, 'moov', &end, &base, &movieAt)) return err;
    return out.Replace();
}

// The samples being written into the movie's file, all on the file before
// a save reads it: waited for without the movie calls' lock, and further
// adds held off (by the lock answered) until the save is done.
std::unique_lock<std::mutex> WrittenSamples(Movie theMovie, std::shared_ptr<SampleWriter>* writer) {
    {
        const auto lock = LockMovies();
        if (const MovieData* movie = FindMovie(theMovie)) *writer = movie->writing;
    }
    if (!*writer) return {};
    auto adding = (*writer)->HoldAdds();
    (*writer)->Drain();
    return adding;
}

}  // namespace

// The writer of a movie made with its storage, to be asked outside the movie calls' lock; null for any other.
static std::shared_ptr<SampleWriter> WriterOf(Movie theMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    return movie ? movie->writing : nullptr;
}

std::function<void(int step)>& quicktime::AfterSaveStep() {
    static std::function<void(int)> hook;
    return hook;
}

bool quicktime::MovieReadsFromFile(Movie theMovie, const std::string& path) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    return movie && ReadsFromFile(*movie, path);
}

bool quicktime::MovieWriteQueueFigures(Movie theMovie, SampleWriter::Figures* figures) {
    const std::shared_ptr<SampleWriter> writer = WriterOf(theMovie);
    if (writer) *figures = writer->QueueFigures();
    return writer != nullptr;
}

bool quicktime::WaitForMovieWriteQueue(Movie theMovie) {
    const std::shared_ptr<SampleWriter> writer = WriterOf(theMovie);
    if (writer) writer->WaitForRing();
    return writer != nullptr;
}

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

Boolean IsMovieReadOnly(Movie theMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return false;
    SetMoviesError(noErr);
    return movie->readOnly;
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
    return SetMoviesError(PathReference(movie->filePath, dataRef, dataRefType));
}

OSErr QTNewDataReferenceFromFullPathCFString(const std::string& filePath, int32_t pathStyle, uint32_t flags,
                                              Handle* outDataRef, OSType* outDataRefType) {
    const auto lock = LockMovies();
    if (!outDataRef || !outDataRefType) return SetMoviesError(paramErr);
    *outDataRef = nullptr;
    if ((pathStyle != kQTNativeDefaultPathStyle && pathStyle != kQTPOSIXPathStyle) || flags != 0 ||
        filePath.empty() || filePath[0] != '/' || filePath.find('\0') != std::string::npos) {
        return SetMoviesError(paramErr);
    }
    return SetMoviesError(PathReference(filePath, outDataRef, outDataRefType));
}

OSErr OpenMovieStorage(Handle dataRef, OSType dataRefType, int32_t flags, DataHandler* outDataHandler) {
    const auto lock = LockMovies();
    SetMovieFileProblem({});
    if (!outDataHandler) return SetMoviesError(paramErr);
    *outDataHandler = nullptr;
    std::string path;
    if (!DataRefPath(dataRef, dataRefType, &path) || flags != (kDataHCanRead | kDataHCanWrite)) {
        return SetMoviesError(paramErr);
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return SetMoviesError(FileError(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return SetMoviesError(ioErr);
    }
    *outDataHandler = AddStorage(fd, path);
    return SetMoviesError(noErr);
}

OSErr CreateMovieStorage(Handle dataRef, OSType dataRefType, OSType /*creator*/, int16_t /*scriptTag*/,
                         int32_t createMovieFileFlags, DataHandler* outDataHandler, Movie* newmovie) {
    const auto lock = LockMovies();
    SetMovieFileProblem({});
    if (newmovie) *newmovie = nullptr;
    if (!outDataHandler) return SetMoviesError(paramErr);
    *outDataHandler = nullptr;
    std::string path;
    if (!DataRefPath(dataRef, dataRefType, &path) || !ReplacesTheFile(createMovieFileFlags)) return SetMoviesError(paramErr);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return SetMoviesError(paramErr);
    if (!newmovie) {
        // Nothing is made or removed yet: the movie goes into a new file when it is added.
        *outDataHandler = AddStorage(-1, path);
        return SetMoviesError(noErr);
    }
    // The new movie's file is made now, since its samples go into it as they are added.
    try {
        OSErr err = noErr;
        const std::shared_ptr<SampleWriter> writer = SampleWriter::Create(path, &err);
        if (!writer) return SetMoviesError(err);
        const int fd = writer->DuplicateDescriptor();
        if (fd < 0) return SetMoviesError(ioErr);
        auto movie = BlankMovie();
        movie->filePath = path;
        movie->file = writer->Reader();
        movie->writing = writer;
        *outDataHandler = AddStorage(fd, path);
        *newmovie = AdoptMovie(std::move(movie));
        return SetMoviesError(noErr);
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}

OSErr AddMovieToStorage(Movie theMovie, DataHandler dh) {
    std::shared_ptr<SampleWriter> writer;
    const auto adding = WrittenSamples(theMovie, &writer);
    const auto lock = LockMovies();
    SetMovieFileProblem({});
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return invalidMovie;
    Storage* storage = FindStorage(dh);
    if (!storage) return SetMoviesError(paramErr);
    try {
        if (storage->fd >= 0) {
            // Only the movie made with this storage goes into its file, after its samples.
            if (!movie->writing || !IsFileAt(storage->fd, movie->filePath)) return SetMoviesError(paramErr);
            return SetMoviesError(SaveIntoOwnFile(*movie, *storage));
        }
        return SetMoviesError(SaveAsReference(*movie, storage->path));
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}

OSErr UpdateMovieInStorage(Movie theMovie, DataHandler dh) {
    std::shared_ptr<SampleWriter> writer;
    const auto adding = WrittenSamples(theMovie, &writer);
    const auto lock = LockMovies();
    SetMovieFileProblem({});
    MovieData* movie = FindMovie(theMovie);
    if (!movie) return invalidMovie;
    Storage* storage = FindStorage(dh);
    if (!storage || storage->fd < 0) return SetMoviesError(paramErr);
    // In place means into the file the movie's own samples are in.
    if (movie->filePath.empty() || !IsFileAt(storage->fd, movie->filePath)) return SetMoviesError(paramErr);
    if (movie->readOnly) {
        fnd::log("Not saving the movie into " + movie->filePath + ": it was recovered from another user's capture");
        SetMovieFileProblem("it was recovered from another user's capture: save it as a file of your own");
        return SetMoviesError(wrPermErr);
    }
    try {
        if (!IsFileAsRead(*movie, storage->fd)) {
            fnd::log(fnd::format("Not saving %s in place: it is no longer the file the movie was read from",
                                 movie->filePath.c_str()));
            SetMovieFileProblem("the file is no longer the one the movie was read from: it was replaced, or changed "
                                "by another program");
            return SetMoviesError(invalidDataRef);
        }
        return SetMoviesError(SaveIntoOwnFile(*movie, *storage));
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}

OSErr CloseMovieStorage(DataHandler dh) {
    const auto lock = LockMovies();
    Storage* storage = FindStorage(dh);
    if (!storage) return SetMoviesError(paramErr);
    const OSErr err = storage->fd < 0 || ::close(storage->fd) == 0 ? noErr : ioErr;
    TheStorages().open.erase(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dh)));
    return SetMoviesError(err);
}

OSErr PutMovieIntoHandle(Movie theMovie, Handle publicMovie) {
    const auto lock = LockMovies();
    const MovieData* movie = FindMovie(theMovie);
    if (!movie) return invalidMovie;
    try {
        const std::vector<uint8_t> moov = WriteMovieAtom(*movie);
        SetHandleSize(publicMovie, static_cast<Size>(moov.size()));
        if (const OSErr err = MemError()) return SetMoviesError(err);
        std::memcpy(*publicMovie, moov.data(), moov.size());
        return SetMoviesError(noErr);
    } catch (const std::bad_alloc&) {
        return SetMoviesError(memFullErr);
    }
}
