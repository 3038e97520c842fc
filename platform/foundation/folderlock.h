// An exclusive lock on a folder, shared with other programs (flock). The
// threads of one program take it in the order they ask, each waiting for the
// ones before it to let it go; another program's holder is waited for a
// bounded time.
#pragma once

#include <chrono>
#include <memory>

#include "foundation/files.h"

namespace fnd {

class FolderLock {
public:
    // Takes the lock of the open folder, after the threads of this program
    // that asked for it first, waiting at most `wait` while another program
    // has it; held() says whether it was had.
    FolderLock(int folder, std::chrono::milliseconds wait);
    ~FolderLock();  // lets the lock go, then passes the turn on
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&&) noexcept;

    bool held() const { return lock_.valid(); }

    class Turn;

private:
    std::unique_ptr<Turn> turn_;  // this thread's turn among the program's, while held
    FileDescriptor lock_;         // the folder opened anew, holding the lock
};

}  // namespace fnd
