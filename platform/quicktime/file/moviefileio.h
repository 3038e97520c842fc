// Writing movie files: positioned writes that finish or fail, the bytes a
// save copies into its data atom, a copy of a file's bytes that keeps its
// holes, a new file that replaces its destination only once it is
// complete, and the check that a save does not write over a file the
// movie's own samples are in.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "quicktime/model/moviebytes.h"
#include "quicktime/model/moviemodel.h"

namespace quicktime {

// The path an 'alis' data reference of ours holds (a handle holding the
// path and its terminating zero); false for any other.
bool DataRefPath(Handle dataRef, OSType dataRefType, std::string* path);

// The folder a file path names its file in: "." for a bare name, "/" for a
// file at the top.
std::string FolderOf(const std::string& path);

// The folder `path` names its file in, opened once, when the file open as
// `fd` is the one it holds under that name (itself, not a link to it); an
// invalid descriptor, with errno, otherwise. What is removed, renamed or
// made beside the file goes through it, so that a path repointed after
// this check changes nothing.
fnd::FileDescriptor FolderHolding(int fd, const std::string& path);

// Whether new-file flags ask for what a save does: replace the file.
bool ReplacesTheFile(int32_t createMovieFileFlags);

// The file type atom of the files a save makes: a movie ('qt  ').
std::vector<uint8_t> FileTypeAtom();

// What GetMovieFileProblem answers on this thread: why the last open
// refused its file, or the last save failed.
std::string& MovieFileProblem();
void SetMovieFileProblem(std::string problem);

// The result of a call of the system's that failed with errno `error`; the
// system's reason becomes the thread's movie file problem
// (GetMovieFileProblem), for the user.
OSErr FileError(int error);

OSErr WriteAt(int fd, const void* bytes, size_t count, uint64_t offset);
// The error of a write that answered `wrote` (0 or less) for bytes it was given.
OSErr WriteError(ssize_t wrote);
OSErr FlushFile(int fd);

// Bytes a save copies: `size` bytes at `offset` of `source`.
struct CopyRun {
    std::shared_ptr<const MovieBytes> source;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Writes the runs one after another from `at`.
OSErr CopyRuns(int fd, uint64_t at, const std::vector<CopyRun>& runs);

// Copies `size` bytes at `offset` of file `from` to `at` of file `to`,
// inside the kernel where it can. Holes of the source are not written, so
// in a new file they stay holes: a sparse file costs only its data.
OSErr CopyKeepingHoles(int from, uint64_t offset, uint64_t size, int to, uint64_t at);

// The header of a top-level atom holding `payload` bytes: 8 bytes, or 16
// with the size in the 64-bit field when it does not fit 32 bits.
std::vector<uint8_t> TopAtomHeader(OSType type, uint64_t payload);

// A temporary file in the destination's folder that takes the
// destination's place once it is complete; removed if it never does, so
// the destination stays as it was. The folder is opened once, so a path
// repointed meanwhile changes nothing. Until then only its owner may open
// it; then it takes the mode fnd::modeForReplacement() gives.
class ReplacingFile {
public:
    explicit ReplacingFile(std::string destination) : destination_(std::move(destination)) {}
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    OSErr Open();
    // The mode the file takes with the destination's place.
    mode_t Mode() const { return mode_; }
    // It takes `mode` instead (a journal takes its movie's).
    void SetMode(mode_t mode) { mode_ = mode; }
    int Descriptor() const { return fd_; }
    // Where the file lies until it takes the destination's place.
    const std::string& TemporaryPath() const { return temporary_; }
    // The destination's folder, open since Open(), and the destination's name in it.
    int Folder() const { return folder_.get(); }
    const std::string& Name() const { return name_; }
    // Whether Replace() may take the destination's place: not a folder, nor
    // a file of another user's in a folder where only its owner may replace
    // it (a sticky one, such as /tmp). False, with `why` naming the
    // destination, when not.
    bool Replaceable(std::string* why) const;
    // Flushes the file and renames it over the destination.
    OSErr Replace();
    // Renames it over the destination once its bytes are written to the disk, without waiting for the disk
    // to make them or the rename safe (its cache flushed): the caller flushes the file and Folder() later.
    // Whatever makes the rename safe makes those bytes safe too, so a power cut before then leaves the
    // destination as it was or the file with them.
    OSErr ReplaceUnflushed();
    // Hands the descriptor over to the caller (after Replace, it is open on the destination).
    int Release();

private:
    OSErr Rename();

    std::string destination_;
    std::string name_;
    fnd::FileDescriptor folder_;
    std::string temporary_, temporaryName_;
    int fd_ = -1;
    mode_t mode_ = 0;
};

// True when `file` is a file the movie's samples are read from: one it
// holds open (by what is open, not by the path it was opened at), or one it
// names by path (the same file, or the same resolved path when one of them
// does not exist).
bool ReadsFromFile(const MovieData& movie, const std::string& file);
// False when a file the movie holds open for samples is no longer the file
// at the path it was opened at (moved, deleted or replaced since): a reference movie,
// which names files by path, would point at nothing or at another movie.
bool OpenFilesAreAtTheirPaths(const MovieData& movie);
// The same for a save's destination, refused with a log line and the
// thread's movie file problem naming why.
bool IsMovieDataFile(const MovieData& movie, const std::string& destination);

}  // namespace quicktime
