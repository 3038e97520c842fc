// An exclusive lock on a folder, shared with other programs: a write lock on
// a file in it that only those who may write the folder may open for
// writing, so that a user who may only read the folder cannot hold its
// writers off. The threads of one program take it in the order they ask,
// each waiting for the ones before it to let it go; another program's holder
// is waited for a bounded time.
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
    // Not held because another program kept it for the whole wait (rather
    // than because this user may not take it).
    bool busy() const { return busy_; }

    // The lock's file in the folder.
    static constexpr const char* kFileName = ".lock";

    class Turn;

private:
    std::unique_ptr<Turn> turn_;  // this thread's turn among the program's, while held
    FileDescriptor lock_;         // the lock's file opened anew, holding the lock
    bool busy_ = false;
};

}  // namespace fnd
