// Transfers that bypass the file cache: O_DIRECT when the buffer, offset and
// length meet the file's direct-I/O alignment and the file system takes it;
// otherwise buffered transfers whose writes are flushed to the device and
// whose pages are dropped afterwards, so that reads come from the device.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/files.h"

namespace files {

enum class TransferMethod { cached, dropBehind, direct };

const char* transferMethodName(TransferMethod method);

// One open file's transfers. The descriptor stays its owner's; a second,
// direct descriptor on the same file is made on first need.
class UncachedFile {
public:
    explicit UncachedFile(int fd);

    // Whole-count transfers at an offset: fewer bytes only at the end of the
    // file (reads); -1 with errno on failure.
    ssize_t read(void* buffer, size_t count, off_t offset, bool noCache);
    ssize_t write(const void* buffer, size_t count, off_t offset, bool noCache);

    // The method of the last transfer; cached before the first.
    TransferMethod method() const { return method_; }

private:
    bool directFits(const void* buffer, size_t count, off_t offset);
    void dropPages(off_t offset, size_t count) const;

    int fd_;
    fnd::FileDescriptor directFd_;
    bool directTried_ = false;
    bool directWorks_ = false;
    uint32_t memoryAlign_ = 4096;
    uint32_t offsetAlign_ = 4096;
    TransferMethod method_ = TransferMethod::cached;
};

// Sets the file's length, reserving the blocks of a longer one so that later
// writes never allocate (file systems without reservation only grow the
// file). 0 or the errno.
int reserveFileSize(int fd, int64_t size);

// The POSIX interface's no-cache switch (F_NOCACHE of the old platform): on,
// read() and write() of the descriptor go uncached at its file offset.
// Switch it off before closing the descriptor.
int SetNoCache(int fd, bool on);
// read(2) and write(2) through the switch and the test hooks.
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* buffer, size_t count);
// The method of the descriptor's last transfer.
TransferMethod transferMethod(int fd);

}  // namespace files
