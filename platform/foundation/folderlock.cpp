#include "foundation/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace fnd {
namespace {

// The folder opened as a description of its own, so that its lock belongs to
// it alone and closing it lets the lock go.
FileDescriptor reopen(int folder) {
    return FileDescriptor(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A blocking wait for the lock, handed to a thread of its own so that the
// caller can give up. The kernel wakes a blocked waiter as the lock is let
// go, where one that polls would find it taken again by a holder that takes
// it in a loop, and wait out its time while the others take turns.
struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    FileDescriptor locked;  // set once the lock is had
    bool finished = false;
    bool abandoned = false;  // the caller gave up: the thread lets go
};

}  // namespace

FolderLock::FolderLock(int folder, std::chrono::milliseconds wait) {
    FileDescriptor own = reopen(folder);
    if (!own.valid()) return;
    if (::flock(own.get(), LOCK_EX | LOCK_NB) == 0) {
        lock_ = std::move(own);
        return;
    }
    if (errno != EWOULDBLOCK) return;

    auto waiter = std::make_shared<Waiter>();
    std::thread([waiter, fd = std::move(own)]() mutable {
        int result;
        do {
            result = ::flock(fd.get(), LOCK_EX);
        } while (result != 0 && errno == EINTR);
        const std::lock_guard<std::mutex> guard(waiter->mutex);
        if (result == 0 && !waiter->abandoned) waiter->locked = std::move(fd);
        waiter->finished = true;
        waiter->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> guard(waiter->mutex);
    waiter->done.wait_for(guard, wait, [&] { return waiter->finished; });
    waiter->abandoned = true;
    lock_ = std::move(waiter->locked);
}

}  // namespace fnd
