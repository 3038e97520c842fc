/*
 * Carries out uncached transfers for one file through UncachedFile, and offers a switch per
 * descriptor over it. directFits decides once per file whether a second descriptor opened with
 * O_DIRECT exists. On each request it checks whether the buffer, offset and length meet the
 * alignment; when they do not, read and write fall back to buffered transfers with dropped pages.
 * SetNoCache records an UncachedFile per descriptor in a map guarded by a mutex. files::read and
 * files::write run the test hooks first, look up that entry and transfer at the descriptor's file
 * offset.
 */
#include "files/uncached.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "files/testhooks.h"

namespace files {

namespace {

// The kernel reports direct-I/O alignment in fields past those the C
// library's statx names; they sit at fixed offsets of the 256-byte record.
constexpr unsigned kStatxDioAlign = 0x2000;
constexpr size_t kDioMemAlignOffset = 152;
constexpr size_t kDioOffsetAlignOffset = 156;
static_assert(sizeof(struct statx) == 256);

void directAlignment(int fd, uint32_t* memoryAlign, uint32_t* offsetAlign) {
    struct statx st {};
    // When the kernel reports no alignment, the caller's values stay; a reported zero leaves them
    // too.
    if (statx(fd, "", AT_EMPTY_PATH, kStatxDioAlign, &st) != 0 || (st.stx_mask & kStatxDioAlign) == 0) return;
    uint32_t memory = 0, offset = 0;
    std::memcpy(&memory, reinterpret_cast<const unsigned char*>(&st) + kDioMemAlignOffset, 4);
    std::memcpy(&offset, reinterpret_cast<const unsigned char*>(&st) + kDioOffsetAlignOffset, 4);
    if (memory != 0) *memoryAlign = memory;
    if (offset != 0) *offsetAlign = offset;
}

// Repeats a positioned transfer until count bytes are done, retrying on EINTR. A 0 result (end of
// file) stops early, so a read can return fewer bytes.
template <typename Transfer>
ssize_t whole(Transfer transfer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = transfer(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

const char* transferMethodName(TransferMethod method) {
    switch (method) {
        case TransferMethod::direct: return "direct";
        case TransferMethod::dropBehind: return "drop-behind";
        case TransferMethod::cached: break;
    }
    return "cached";
}

UncachedFile::UncachedFile(int fd) : fd_(fd) {}

bool UncachedFile::directFits(const void* buffer, size_t count, off_t offset) {
    if (hooks::bufferedForced()) return false;
    // The alignment probe and the direct descriptor are made only on the first call; later calls
    // reuse the outcome.
    if (!directTried_) {
        directTried_ = true;
        directAlignment(fd_, &memoryAlign_, &offsetAlign_);
        const int flags = fcntl(fd_, F_GETFL);
        if (flags >= 0) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            // Reopening through /proc/self/fd gives a new open file on the same inode. O_DIRECT
            // then applies to that file alone, and the owner's descriptor keeps buffered I/O. The
            // access mode and sync flags are carried over.
            directFd_ = fnd::FileDescriptor(::open(self.c_str(), (flags & (O_ACCMODE | O_SYNC | O_DSYNC)) | O_DIRECT | O_CLOEXEC));
            directWorks_ = directFd_.valid();
        }
    }
    // Example: with 4096 for both alignments, offset 8192 and count 4096 from a page-aligned
    // buffer go direct, but a count of 1000 goes buffered.
    return directWorks_ && reinterpret_cast<uintptr_t>(buffer) % memoryAlign_ == 0 &&
           static_cast<uint64_t>(offset) % offsetAlign_ == 0 && count % offsetAlign_ == 0;
}

void UncachedFile::dropPages(off_t offset, size_t count) const {
    posix_fadvise(fd_, offset, static_cast<off_t>(count), POSIX_FADV_DONTNEED);
}

ssize_t UncachedFile::read(void* buffer, size_t count, off_t offset, bool noCache) {
    auto* bytes = static_cast<char*>(buffer);
    if (noCache && directFits(buffer, count, offset)) {
        const ssize_t n = whole([&](size_t done) { return pread(directFd_.get(), bytes + done, count - done, offset + done); }, count);
        // A file system that opened the file for direct I/O may still refuse it.
        if (n >= 0 || errno != EINVAL) {
            method_ = TransferMethod::direct;
            return n;
        }
        // After one EINVAL the file never tries direct I/O again.
        directWorks_ = false;
    }
    // Dropping first evicts pages already cached, so the read comes from the device; dropping
    // afterwards leaves none behind.
    if (noCache) dropPages(offset, count);
    const ssize_t n = whole([&](size_t done) { return pread(fd_, bytes + done, count - done, offset + done); }, count);
    if (noCache) dropPages(offset, count);
    method_ = noCache ? TransferMethod::dropBehind : TransferMethod::cached;
    return n;
}

ssize_t UncachedFile::write(const void* buffer, size_t count, off_t offset, bool noCache) {
    const auto* bytes = static_cast<const char*>(buffer);
    if (noCache && directFits(buffer, count, offset)) {
        const ssize_t n = whole([&](size_t done) { return pwrite(directFd_.get(), bytes + done, count - done, offset + done); }, count);
        if (n >= 0 || errno != EINVAL) {
            method_ = TransferMethod::direct;
            return n;
        }
        directWorks_ = false;
    }
    const ssize_t n = whole([&](size_t done) { return pwrite(fd_, bytes + done, count - done, offset + done); }, count);
    // Only the bytes actually written are flushed and dropped. fdatasync is used when
    // sync_file_range fails.
    if (noCache && n > 0) {
        // Written through to the device, then forgotten, as an uncached write would be.
        if (sync_file_range(fd_, offset, n, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            fdatasync(fd_);
        }
        dropPages(offset, static_cast<size_t>(n));
    }
    method_ = noCache ? TransferMethod::dropBehind : TransferMethod::cached;
    return n;
}

namespace {

std::mutex sNoCacheMutex;
std::map<int, std::shared_ptr<UncachedFile>> sNoCacheFiles;

// Returns a shared owner, so a transfer already holding the file keeps it alive if SetNoCache
// turns the switch off meanwhile.
std::shared_ptr<UncachedFile> noCacheFile(int fd) {
    std::lock_guard lock(sNoCacheMutex);
    const auto found = sNoCacheFiles.find(fd);
    return found == sNoCacheFiles.end() ? nullptr : found->second;
}

template <typename Transfer>
ssize_t atFileOffset(int fd, Transfer transfer) {
    // The transfer is positioned, so the file offset is moved by hand afterwards by the bytes
    // done. On failure or zero bytes it stays put.
    const off_t offset = lseek(fd, 0, SEEK_CUR);
    if (offset < 0) return -1;
    const ssize_t n = transfer(offset);
    if (n > 0) lseek(fd, offset + n, SEEK_SET);
    return n;
}

}  // namespace

int reserveFileSize(int fd, int64_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    // Only growth is reserved, from offset 0 to the new size. Example: growing a 50-byte file to
    // 100 where fallocate is unsupported falls through to ftruncate, which only extends the file.
    // A smaller or equal size goes straight to ftruncate.
    if (size > st.st_size && fallocate(fd, 0, 0, size) == 0) return 0;
    // A lack of room or quota, or a size too large, is reported instead of growing the file
    // without reserving the blocks.
    if (size > st.st_size && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return errno;
    return ftruncate(fd, size) == 0 ? 0 : errno;
}

int SetNoCache(int fd, bool on) {
    // An invalid descriptor answers -1 rather than an errno.
    if (fcntl(fd, F_GETFD) < 0) return -1;
    std::lock_guard lock(sNoCacheMutex);
    if (on) {
        // try_emplace keeps an existing entry, so switching on twice preserves its direct
        // descriptor and its last method.
        sNoCacheFiles.try_emplace(fd, std::make_shared<UncachedFile>(fd));
    } else {
        sNoCacheFiles.erase(fd);
    }
    return 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
    // The hooks run before the switch is looked up, so an injected failure hits cached and
    // uncached descriptors alike.
    if (const int error = hooks::beforeRequest()) {
        errno = error;
        return -1;
    }
    if (auto file = noCacheFile(fd)) {
        return atFileOffset(fd, [&](off_t offset) { return file->read(buffer, count, offset, true); });
    }
    return ::read(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    if (const int error = hooks::beforeRequest()) {
        errno = error;
        return -1;
    }
    if (auto file = noCacheFile(fd)) {
        return atFileOffset(fd, [&](off_t offset) { return file->write(buffer, count, offset, true); });
    }
    return ::write(fd, buffer, count);
}

TransferMethod transferMethod(int fd) {
    const auto file = noCacheFile(fd);
    // A descriptor never switched on, or switched off again, reports cached.
    return file ? file->method() : TransferMethod::cached;
}

}  // namespace files
