/*
 * Reads a movie's bytes from a regular file with positioned reads or from a growable block of
 * memory, both behind the same MovieBytes interface. File reads check the range against the
 * current size, which Extend can raise as the file is written.
 */
#include "quicktime/moviebytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "quicktime/movies.h"

namespace quicktime {

FileBytes::~FileBytes() { ::close(fd_); }

std::shared_ptr<FileBytes> FileBytes::Open(const std::string& path, OSErr* err) {
    // The file is opened first and only then checked to be a regular file, closing it otherwise.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *err = (errno == ENOENT || errno == ENOTDIR) ? fnfErr : ioErr;
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *err = ioErr;
        return nullptr;
    }
    *err = noErr;
    return std::shared_ptr<FileBytes>(new FileBytes(fd, static_cast<uint64_t>(st.st_size), path));
}

void FileBytes::Extend(uint64_t size) {
    // compare_exchange_weak reloads now on failure, so the loop ends once the stored size is at
    // least `size`; the size only ever grows.
    uint64_t now = size_.load(std::memory_order_relaxed);
    while (size > now && !size_.compare_exchange_weak(now, size, std::memory_order_release)) {
    }
}

OSErr FileBytes::Read(uint64_t offset, void* into, size_t count) const {
    const uint64_t size = Size();
    // Written as count > size - offset so that offset + count cannot overflow.
    if (offset > size || count > size - offset) return eofErr;
    auto* to = static_cast<uint8_t*>(into);
    while (count > 0) {
        // pread may return fewer bytes than asked; the loop keeps reading until all arrive,
        // retrying reads interrupted by a signal.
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

OSErr MemoryBytes::Read(uint64_t offset, void* into, size_t count) const {
    // Same overflow-proof range check as the file's read.
    if (offset > bytes_.size() || count > bytes_.size() - offset) return eofErr;
    if (count > 0) std::memcpy(into, bytes_.data() + offset, count);
    return noErr;
}

uint64_t MemoryBytes::Append(const void* bytes, size_t count) {
    // The old size is where the new bytes begin.
    const uint64_t at = bytes_.size();
    const auto* from = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), from, from + count);
    return at;
}

}  // namespace quicktime
