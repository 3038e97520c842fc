/*
 * Supports saving movie files. System errors become OSErr codes, and their text is kept in a
 * per-thread problem string. Positioned writes, run copies and hole-keeping copies retry until
 * every byte is moved. A ReplacingFile is used in this order: Open, write through Descriptor,
 * check Replaceable, then Replace or ReplaceUnflushed, and finally Release. Until then its
 * destructor closes the descriptor and unlinks the temporary file. The last functions compare a
 * destination with the files the movie reads samples from, either by inode or by path.
 */
#include "quicktime/file/moviefileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "base/byteorder.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "quicktime/toolbox/memory.h"
#include "quicktime/movies/moviestorage.h"  // up the layers: the alias data reference type and new-file flags

namespace quicktime {

namespace {

// Large enough to keep the disk streaming, small enough to stay in the caches.
constexpr size_t kCopyBlock = 8 << 20;

struct ErrnoResult {
    int error;
    OSErr result;
};

// What a save meets; any other failure is ioErr.
constexpr ErrnoResult kErrnoResults[] = {
    {ENOSPC, dskFulErr}, {EDQUOT, dskFulErr}, {EROFS, wPrErr},  {EACCES, permErr},
    {EPERM, permErr},    {ENOENT, fnfErr},    {ENOTDIR, fnfErr},
};

}  // namespace

std::string& MovieFileProblem() {
    // Each thread keeps its own text, and the returned reference lets callers read or replace it.
    thread_local std::string problem;
    return problem;
}

void SetMovieFileProblem(std::string problem) { MovieFileProblem() = std::move(problem); }

OSErr FileError(int error) {
    // The system's message is kept even when the errno has no row and the result is ioErr.
    SetMovieFileProblem(std::strerror(error));
    for (const ErrnoResult& row : kErrnoResults)
        if (row.error == error) return row.result;
    return ioErr;
}

OSErr WriteError(ssize_t wrote) {
    // A write that took nothing sets no errno: what errno holds is some earlier call's.
    if (wrote != 0) return FileError(errno);
    SetMovieFileProblem("the disk took none of the bytes written");
    return ioErr;
}

namespace {

// Where data starts at or after `pos`, or `limit` when only holes are left.
// A file system that cannot tell answers that everything is data.
uint64_t NextData(int fd, uint64_t pos, uint64_t limit) {
    // ENXIO means there is no data at or after pos. Any other failure, such as a file system
    // without SEEK_DATA, returns pos, so the range is copied as data.
    const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? limit : pos;
    return std::min(static_cast<uint64_t>(data), limit);
}

// Where the data at `pos` ends (always past `pos`, so a copy moves on).
uint64_t NextHole(int fd, uint64_t pos, uint64_t limit) {
    const off_t hole = ::lseek(fd, static_cast<off_t>(pos), SEEK_HOLE);
    // A failed lookup, or an answer that is not past pos, treats everything up to limit as data,
    // so the caller's loop always moves forward.
    return hole < 0 || static_cast<uint64_t>(hole) <= pos ? limit : std::min(static_cast<uint64_t>(hole), limit);
}

// Through a buffer, for files the kernel cannot copy between.
OSErr CopyThroughBuffer(int from, uint64_t offset, uint64_t size, int to, uint64_t at) {
    // The buffer holds at most kCopyBlock (8 MiB) and is never larger than the range.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyBlock)));
    while (size > 0) {
        const ssize_t got = ::pread(from, buffer.data(), static_cast<size_t>(std::min<uint64_t>(size, buffer.size())),
                                    static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return FileError(errno);
        // A read that returns nothing means the source ended before `size` bytes were copied.
        if (got == 0) return eofErr;
        if (const OSErr err = WriteAt(to, buffer.data(), static_cast<size_t>(got), at)) return err;
        offset += static_cast<uint64_t>(got);
        at += static_cast<uint64_t>(got);
        size -= static_cast<uint64_t>(got);
    }
    return noErr;
}

OSErr CopyData(int from, uint64_t offset, uint64_t size, int to, uint64_t at) {
    while (size > 0) {
        // Offsets are rebuilt from offset and at on every pass, so a retry after EINTR resumes
        // where the last success ended. Each call asks for at most 1 GiB.
        off_t in = static_cast<off_t>(offset), out = static_cast<off_t>(at);
        const ssize_t moved = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(std::min<uint64_t>(size, 1u << 30)), 0);
        if (moved == 0) return eofErr;
        if (moved < 0) {
            if (errno == EINTR) continue;
            // These errors mean the kernel cannot copy between these two files, so only the
            // remainder, from where the kernel copy stopped, goes through a buffer.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                return CopyThroughBuffer(from, offset, size, to, at);
            }
            return FileError(errno);
        }
        offset += static_cast<uint64_t>(moved);
        at += static_cast<uint64_t>(moved);
        size -= static_cast<uint64_t>(moved);
    }
    return noErr;
}

}  // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Examples: "a/b" gives "a", "/f" gives "/" because a slash at 0 is kept, and "f" gives ".".
    return slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
}

fnd::FileDescriptor FolderHolding(int fd, const std::string& path) {
    fnd::FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat held {}, named {};
    if (!folder.valid() || ::fstat(fd, &held) != 0 ||
        ::fstatat(folder.get(), fnd::lastPathComponent(path).c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return fnd::FileDescriptor();
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        errno = ESTALE;
        return fnd::FileDescriptor();
    }
    return folder;
}

bool DataRefPath(Handle dataRef, OSType dataRefType, std::string* path) {
    const Size size = GetHandleSize(dataRef);
    // The size check comes before the last byte is read, so handles of fewer than two bytes are
    // rejected before any byte is touched.
    if (dataRefType != AliasDataHandlerSubType || MemError() != noErr || size < 2 || (*dataRef)[size - 1] != 0) return false;
    *path = std::string(*dataRef);
    // The string stops at the first zero, so equal length means the only zero is the last byte.
    return path->size() == static_cast<size_t>(size) - 1;
}

bool ReplacesTheFile(int32_t createMovieFileFlags) {
    // Only these exact values count; any other flag set alongside them gives false.
    return createMovieFileFlags == createMovieFileDeleteCurFile ||
           createMovieFileFlags == (createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
}

std::vector<uint8_t> FileTypeAtom() {
    std::vector<uint8_t> atom(20);
    // The fields are, in order: size, type, major brand, minor version and one compatible brand.
    store_be32(&atom[0], 20);
    store_be32(&atom[4], 'ftyp');
    store_be32(&atom[8], 'qt  ');
    store_be32(&atom[12], 0x200);
    store_be32(&atom[16], 'qt  ');
    return atom;
}

OSErr WriteAt(int fd, const void* bytes, size_t count, uint64_t offset) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // pwrite may write fewer bytes than asked, so the loop continues; EINTR retries, and a
        // result of zero or less goes to WriteError.
        const ssize_t wrote = ::pwrite(fd, from, count, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return WriteError(wrote);
        from += wrote;
        offset += static_cast<uint64_t>(wrote);
        count -= static_cast<size_t>(wrote);
    }
    return noErr;
}

OSErr FlushFile(int fd) { return ::fsync(fd) == 0 ? noErr : FileError(errno); }

OSErr CopyRuns(int fd, uint64_t at, const std::vector<CopyRun>& runs) {
    uint64_t largest = 0;
    for (const CopyRun& run : runs) largest = std::max(largest, run.size);
    // One buffer serves every run: it is sized to the largest run, capped at kCopyBlock, and with
    // no runs it is empty and nothing is read.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(largest, kCopyBlock)));
    for (const CopyRun& run : runs) {
        for (uint64_t done = 0; done < run.size;) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(run.size - done, buffer.size()));
            // A read failure replaces the thread's problem text and returns the source's own
            // error.
            if (const OSErr err = run.source->Read(run.offset + done, buffer.data(), count)) {
                SetMovieFileProblem("the movie's samples can no longer be read from the file they are in");
                return err;
            }
            if (const OSErr err = WriteAt(fd, buffer.data(), count, at)) return err;
            done += count;
            // at keeps advancing across runs, so each run starts where the previous one ended.
            at += count;
        }
    }
    return noErr;
}

OSErr CopyKeepingHoles(int from, uint64_t offset, uint64_t size, int to, uint64_t at) {
    const uint64_t end = offset + size;
    // Example: a source with data from 0 to 1 MiB, a hole up to 3 MiB and data up to 4 MiB, copied
    // whole, needs two CopyData calls: 0 to 1 MiB goes to at, and 3 to 4 MiB goes to at + 3 MiB.
    for (uint64_t pos = NextData(from, offset, end); pos < end;) {
        const uint64_t dataEnd = NextHole(from, pos, end);
        if (const OSErr err = CopyData(from, pos, dataEnd - pos, to, at + (pos - offset))) return err;
        pos = NextData(from, dataEnd, end);
    }
    return noErr;
}

std::vector<uint8_t> TopAtomHeader(OSType type, uint64_t payload) {
    // Example: a payload of UINT32_MAX - 8 still fits, with size field UINT32_MAX. One byte more
    // makes the header wide, with size field 1 and a 64-bit size that counts the 16 header bytes.
    const bool wide = payload + 8 > UINT32_MAX;
    std::vector<uint8_t> header(wide ? 16 : 8);
    store_be32(&header[0], wide ? 1 : static_cast<uint32_t>(payload + 8));
    store_be32(&header[4], type);
    if (wide) store_be64(&header[8], payload + 16);
    return header;
}

ReplacingFile::~ReplacingFile() {
    // A descriptor never handed over is closed, and a temporary file never renamed is removed
    // through the folder opened in Open.
    if (fd_ >= 0) ::close(fd_);
    if (!temporaryName_.empty()) ::unlinkat(folder_.get(), temporaryName_.c_str(), 0);
}

OSErr ReplacingFile::Open() {
    const size_t slash = destination_.rfind('/');
    name_ = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    // The folder is opened once: whatever its path names later, the file is made, kept and renamed in this one.
    folder_.reset(::open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid()) return FileError(errno);
    fnd::FileDescriptor made = fnd::createTemporaryAt(folder_.get(), name_, &temporaryName_);
    if (!made.valid()) return FileError(errno);
    // fd_ owns the descriptor from here on; the destructor closes it unless Release has been
    // called.
    fd_ = made.release();
    // Only TemporaryPath() uses this path; every file operation goes through folder_ and
    // temporaryName_.
    temporary_ = FolderOf(destination_) + "/" + temporaryName_;
    mode_ = fnd::modeForReplacement(folder_.get(), name_);
    return noErr;
}

bool ReplacingFile::Replaceable(std::string* why) const {
    struct stat named {}, folder {};
    // Nothing there yet: the rename makes it.
    if (::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(named.st_mode)) {
        *why = destination_ + " is a folder";
        return false;
    }
    const uid_t me = ::geteuid();
    // Root may always replace the file. For anyone else, a file owned by another user is refused
    // only when the folder is sticky and also not the caller's.
    if (me != 0 && named.st_uid != me && ::fstat(folder_.get(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
        folder.st_uid != me) {
        *why = destination_ + " is another user's, and only they may replace it in its folder";
        return false;
    }
    return true;
}

OSErr ReplacingFile::Replace() {
    // The mode is set and the bytes are flushed before the rename, so the file takes the
    // destination's name only once both are on disk.
    if (::fchmod(fd_, mode_) != 0) return FileError(errno);
    if (const OSErr err = FlushFile(fd_)) return err;
    if (const OSErr err = Rename()) return err;
    // The rename itself reaches the disk with its folder.
    ::fsync(folder_.get());
    return noErr;
}

OSErr ReplacingFile::ReplaceUnflushed() {
    if (::fchmod(fd_, mode_) != 0) return FileError(errno);
    constexpr unsigned kWritten = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    // Offset 0 with length 0 covers the whole file; the flags wait for earlier writeback, start
    // writing, then wait until it ends.
    if (::sync_file_range(fd_, 0, 0, kWritten) != 0) return FileError(errno);
    return Rename();
}

OSErr ReplacingFile::Rename() {
    if (::renameat(folder_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0) return FileError(errno);
    // Clearing the name stops the destructor from unlinking what is now the destination.
    temporaryName_.clear();
    return noErr;
}

int ReplacingFile::Release() {
    const int fd = fd_;
    // With fd_ at -1, the destructor no longer closes the descriptor.
    fd_ = -1;
    return fd;
}

namespace {

// The files the movie holds open to read its samples from (`withOwn`: and
// the file it was opened from, whatever it holds).
std::vector<const FileBytes*> OpenFilesOf(const MovieData& movie, bool withOwn) {
    std::vector<const FileBytes*> open;
    if (const FileBytes* own = movie.file ? movie.file->OnFile() : nullptr; own && withOwn) open.push_back(own);
    for (const auto& track : movie.tracks) {
        const MediaData& media = *track->media;
        const auto* file = dynamic_cast<const FileBytes*>(media.movieFile.get());
        if (!file) continue;
        for (const DataReference& ref : media.dataReferences)
            if (ref.IsSelf()) open.push_back(file);
    }
    return open;
}

bool IsOpenOn(const FileBytes& file, const struct stat& at) {
    struct stat st {};
    // A matching device and inode means the path names the very file that is open; a Status
    // failure counts as a different file.
    return file.Status(&st) && st.st_dev == at.st_dev && st.st_ino == at.st_ino;
}

}  // namespace

bool ReadsFromFile(const MovieData& movie, const std::string& file) {
    // A file the movie holds open is read through its descriptor wherever it
    // has gone since (moved, deleted), and whatever lies at its old path now
    // is not read: it is the same file only when it is the one open.
    const std::vector<const FileBytes*> open = OpenFilesOf(movie, true);
    struct stat at {};
    const bool exists = ::stat(file.c_str(), &at) == 0;
    if (exists && std::any_of(open.begin(), open.end(), [&](const FileBytes* read) { return IsOpenOn(*read, at); }))
        return true;
    std::set<std::string> files;
    // The movie's own path is compared by name only when the movie does not hold it open; the open
    // case was settled above by inode.
    if (!movie.filePath.empty() && !(movie.file && movie.file->OnFile())) files.insert(movie.filePath);
    for (const auto& track : movie.tracks) {
        for (const DataReference& ref : track->media->dataReferences)
            if (!ref.IsSelf() && !ref.path.empty()) files.insert(ref.path);
    }
    return std::any_of(files.begin(), files.end(), [&](const std::string& read) { return fnd::sameFile(read, file); });
}

bool OpenFilesAreAtTheirPaths(const MovieData& movie) {
    const std::vector<const FileBytes*> open = OpenFilesOf(movie, false);
    return std::all_of(open.begin(), open.end(), [](const FileBytes* read) {
        struct stat at {};
        // Every open file must still stat, at its Path(), to the same inode; with no files open
        // the result is true.
        return ::stat(read->Path().c_str(), &at) == 0 && IsOpenOn(*read, at);
    });
}

bool IsMovieDataFile(const MovieData& movie, const std::string& destination) {
    if (!ReadsFromFile(movie, destination)) return false;
    // The log line and the problem text are written only when the save is refused.
    fnd::log(fnd::format("Not saving the movie to %s: its samples are read from that file", destination.c_str()));
    SetMovieFileProblem("the movie's samples are read from that file");
    return true;
}

}  // namespace quicktime
