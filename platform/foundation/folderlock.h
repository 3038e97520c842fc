// An exclusive lock on a folder, shared with other programs (flock), waited
// for a bounded time.
#pragma once

#include <chrono>

#include "foundation/files.h"

namespace fnd {

class FolderLock {
public:
    // Takes the lock of the open folder, waiting at most `wait` while another
    // holder has it; held() says whether it was had.
    FolderLock(int folder, std::chrono::milliseconds wait);
    ~FolderLock() = default;  // closing the lock's own descriptor lets it go
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&&) = default;

    bool held() const { return lock_.valid(); }

private:
    FileDescriptor lock_;  // the folder opened anew, holding the lock
};

}  // namespace fnd
