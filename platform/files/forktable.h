// The open forks of the File Manager stand-in, shared by its synchronous
// calls and the I/O thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/files.h"
#include "files/uncached.h"

namespace files {

struct Fork {
    explicit Fork(fnd::FileDescriptor descriptor, int8_t perm) : fd(std::move(descriptor)), permissions(perm), io(fd.get()) {}
    fnd::FileDescriptor fd;
    int8_t permissions;
    std::mutex mutex;  // guards mark and io
    int64_t mark = 0;
    UncachedFile io;
};

std::shared_ptr<Fork> findFork(int16_t forkRefNum);

// The new offset for a position mode, or -1 when it would fall before the start.
int64_t forkPosition(Fork& fork, uint16_t positionMode, int64_t positionOffset);

}  // namespace files
