#include "quicktime/model/moviebytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quicktime/model/movies.h"

namespace quicktime {

FileBytes::~FileBytes() { ::close(fd_); }

namespace {

int64_t ChangeTime(const struct stat& st) { return int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec; }

// What a path that is no regular file is, as a refusal says it.
struct NotAFile {
    mode_t type;
    const char* problem;
};

constexpr NotAFile kNotFiles[] = {
    {S_IFIFO, "Is a named pipe (FIFO), not a file"},
    {S_IFCHR, "Is a device, not a file"},
    {S_IFBLK, "Is a device, not a file"},
    {S_IFSOCK, "Is a socket, not a file"},
};

std::string notAFileProblem(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    for (const NotAFile& kind : kNotFiles)
        if ((mode & S_IFMT) == kind.type) return kind.problem;
    return "Is not a regular file";
}

}  // namespace

std::shared_ptr<FileBytes> FileBytes::Open(const std::string& path, OSErr* err, std::string* problem,
                                           const std::string& knownAs) {
    const auto refuse = [&](OSErr code, std::string why) -> std::shared_ptr<FileBytes> {
        *err = code;
        if (problem) *problem = std::move(why);
        return nullptr;
    };
    const auto refuseErrno = [&] {
        const int error = errno;
        return refuse(error == ENOENT || error == ENOTDIR ? fnfErr : ioErr, std::strerror(error));
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return refuseErrno();
    if (!S_ISREG(st.st_mode)) return refuse(ioErr, notAFileProblem(st.st_mode));
    // Non-blocking all the same: the path may have become a FIFO since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuseErrno();
    return Adopt(fd, knownAs.empty() ? path : knownAs, err, problem);
}

std::shared_ptr<FileBytes> FileBytes::Adopt(int fd, const std::string& path, OSErr* err, std::string* problem) {
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const std::string why = statted ? notAFileProblem(st.st_mode) : std::strerror(errno);
        ::close(fd);
        *err = ioErr;
        if (problem) *problem = why;
        return nullptr;
    }
    *err = noErr;
    return std::shared_ptr<FileBytes>(new FileBytes(fd, st, path));
}

FileBytes::FileBytes(int fd, const struct stat& st, std::string path)
    : fd_(fd), size_(static_cast<uint64_t>(st.st_size)), changed_(ChangeTime(st)), path_(std::move(path)) {}

bool FileBytes::Status(struct stat* st) const { return ::fstat(fd_, st) == 0; }

int FileBytes::ReopenForWriting() const {
    // The descriptor's own entry names the file it is open on, never another a path now names.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int fd = ::open(self.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat opened {}, read {};
    if (::fstat(fd, &opened) != 0 || ::fstat(fd_, &read) != 0 || opened.st_dev != read.st_dev ||
        opened.st_ino != read.st_ino) {
        ::close(fd);
        errno = EBADF;
        return -1;
    }
    return fd;
}

void FileBytes::Extend(uint64_t size) const {
    uint64_t now = size_.load(std::memory_order_relaxed);
    while (size > now && !size_.compare_exchange_weak(now, size, std::memory_order_release)) {
    }
    NoteOwnChange();
}

void FileBytes::NoteOwnChange() const {
    // Not had, the file counts as changed by another program: a save in place refuses it.
    struct stat st {};
    changed_.store(::fstat(fd_, &st) == 0 ? ChangeTime(st) : -1, std::memory_order_relaxed);
}

bool FileBytes::IsUnchangedAt(int fd) const {
    struct stat ours {}, theirs {};
    return ::fstat(fd_, &ours) == 0 && ::fstat(fd, &theirs) == 0 && ours.st_dev == theirs.st_dev &&
           ours.st_ino == theirs.st_ino && static_cast<uint64_t>(theirs.st_size) == Size() &&
           ChangeTime(theirs) == changed_.load(std::memory_order_relaxed);
}

OSErr FileBytes::Read(uint64_t offset, void* into, size_t count) const {
    const uint64_t size = Size();
    if (offset > size || count > size - offset) return eofErr;
    auto* to = static_cast<uint8_t*>(into);
    while (count > 0) {
        const ssize_t got = ::pread(fd_, to, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // The file shrank under us, or the disk failed.
        if (got <= 0) return got == 0 ? eofErr : ioErr;
        to += got;
        offset += static_cast<uint64_t>(got);
        count -= static_cast<size_t>(got);
    }
    return noErr;
}

void FileBytes::ReadAhead(uint64_t offset, uint64_t count) const {
    const uint64_t size = Size();
    if (offset >= size || count == 0) return;
    // Only a hint: a range the kernel does not take is read when it is needed.
    ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(std::min(count, size - offset)),
                    POSIX_FADV_WILLNEED);
}

MemoryBytes::MemoryBytes(const void* bytes, size_t count) : given_(count), size_(count) {
    if (count == 0) return;
    std::memcpy(given_.data(), bytes, count);
    segments_.push_back({0, given_.data(), count, count});
}

OSErr MemoryBytes::Read(uint64_t offset, void* into, size_t count) const {
    if (offset > size_ || count > size_ - offset) return eofErr;
    auto* to = static_cast<uint8_t*>(into);
    // The last segment starting at or before the offset, then on through those after it.
    auto segment = std::upper_bound(segments_.begin(), segments_.end(), offset,
                                    [](uint64_t at, const Segment& s) { return at < s.start; });
    for (segment = segment == segments_.begin() ? segment : segment - 1; count > 0; ++segment) {
        const uint64_t within = offset - segment->start;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, segment->size - within));
        std::memcpy(to, segment->bytes + within, n);
        to += n;
        offset += n;
        count -= n;
    }
    return noErr;
}

namespace {

// A segment's size for an add of `count` bytes: at least kSegmentBytes, in
// whole huge pages, so that all of the memory mapped for it is used.
size_t SegmentBytesFor(size_t count) {
    const size_t bytes = std::max(MemoryBytes::kSegmentBytes, count);
    return (bytes + FrameMemory::kHugePage - 1) / FrameMemory::kHugePage * FrameMemory::kHugePage;
}

}  // namespace

FrameMemory MemoryBytes::NewSegment(size_t count, size_t* ready) {
    const size_t bytes = SegmentBytesFor(count);
    if (supply_) return supply_->Take(bytes, ready);
    *ready = 0;
    return FrameMemory(bytes);
}

uint64_t MemoryBytes::Append(const void* bytes, size_t count) {
    const uint64_t at = size_;
    const auto* from = static_cast<const uint8_t*>(bytes);
    for (size_t left = count; left > 0;) {
        if (segments_.empty() || segments_.back().size == segments_.back().capacity) {
            segments_.reserve(segments_.size() + 1);
            blocks_.reserve(blocks_.size() + 1);
            size_t ready = 0;
            FrameMemory& block = blocks_.emplace_back(NewSegment(left, &ready));
            segments_.push_back({size_, block.data(), 0, block.size()});
            pagesUpTo_ = ready;
        }
        Segment& last = segments_.back();
        const size_t n = std::min(left, last.capacity - last.size);
        std::memcpy(last.bytes + last.size, from, n);
        last.size += n;
        from += n;
        size_ += n;
        left -= n;
    }
    // Adds of a frame of video or more, and bytes past half a segment, grow on.
    if (!supply_ && (count >= FrameMemory::kHugePage || size_ >= kSegmentBytes / 2))
        supply_ = std::make_unique<SegmentSupply::Claim>();
    if (!supply_) return at;
    if (size_ >= kSegmentBytes / 2) supply_->Prepare();
    // The next add of this size into the last segment, where its pages are not yet there.
    Segment& last = segments_.back();
    const size_t written = std::max(last.size, pagesUpTo_);
    const size_t next = std::min(last.size + count, last.capacity);
    if (next > written) {
        supply_->GiveAhead(last.bytes + written, next - written);
        pagesUpTo_ = next;
    }
    return at;
}

}  // namespace quicktime
