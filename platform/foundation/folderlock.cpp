#include "foundation/folderlock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace fnd {
namespace {

// The whole of the folder's lock file, as an open file description's lock:
// only a descriptor open for writing takes it, and closing it lets it go.
struct flock WholeFile() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return lock;
}

// The folder's lock file, opened anew for writing. It may be written by
// those who may write the folder and by no one else, and read by no one
// else either: a reader's lock would hold the writers off as surely as a
// writer's. A user who may only read the folder cannot open it.
FileDescriptor openLockFile(int folder) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return FileDescriptor();
    const mode_t mode = S_IRUSR | S_IWUSR | ((st.st_mode & S_IWGRP) ? S_IRGRP | S_IWGRP : 0) |
                        ((st.st_mode & S_IWOTH) ? S_IROTH | S_IWOTH : 0);
    // Non-blocking, so that a FIFO put at its name cannot hang the program.
    FileDescriptor fd(::openat(folder, FolderLock::kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd.valid()) return fd;
    struct stat file {};
    if (::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) {
        errno = EINVAL;
        return FileDescriptor();
    }
    // Made under the umask, or by an older program: no more open than the folder's writers.
    if (file.st_uid == ::geteuid() && (file.st_mode & 0777 & ~mode) != 0) ::fchmod(fd.get(), mode);
    return fd;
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

// The lock of the folder, waiting at most `wait` while another holder has it;
// an invalid descriptor when it was not had, with `*busy` saying whether
// another holder kept it.
FileDescriptor takeLock(int folder, std::chrono::milliseconds wait, bool* busy) {
    *busy = false;
    FileDescriptor own = openLockFile(folder);
    if (!own.valid()) return own;
    struct flock lock = WholeFile();
    if (::fcntl(own.get(), F_OFD_SETLK, &lock) == 0) return own;
    if (errno != EAGAIN && errno != EACCES) return FileDescriptor();

    auto waiter = std::make_shared<Waiter>();
    std::thread([waiter, fd = std::move(own)]() mutable {
        struct flock lock = WholeFile();
        int result;
        do {
            result = ::fcntl(fd.get(), F_OFD_SETLKW, &lock);
        } while (result != 0 && errno == EINTR);
        const std::lock_guard<std::mutex> guard(waiter->mutex);
        if (result == 0 && !waiter->abandoned) waiter->locked = std::move(fd);
        waiter->finished = true;
        waiter->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> guard(waiter->mutex);
    waiter->done.wait_for(guard, wait, [&] { return waiter->finished; });
    waiter->abandoned = true;
    *busy = !waiter->locked.valid();
    return std::move(waiter->locked);
}

// The threads of this program that want one folder's lock, served in the
// order they asked. The kernel hands a lock let go to whichever waiter runs
// first, so without a line a thread of a busy program could lose every turn
// to its neighbours; in line it waits only for those before it, however
// long a loaded machine makes their turns.
struct Line {
    std::mutex mutex;
    std::condition_variable served;
    uint64_t issued = 0;
    uint64_t serving = 0;
    int users = 0;  // turns waiting or held; the line goes with the last
};

using FolderId = std::pair<dev_t, ino_t>;
std::mutex linesMutex;
std::map<FolderId, Line> lines;

}  // namespace

class FolderLock::Turn {
public:
    // Waits until the threads that asked before have had their turn.
    explicit Turn(FolderId folder) : folder_(folder) {
        {
            const std::lock_guard<std::mutex> guard(linesMutex);
            line_ = &lines[folder];
            ++line_->users;
        }
        std::unique_lock<std::mutex> guard(line_->mutex);
        const uint64_t ticket = line_->issued++;
        line_->served.wait(guard, [&] { return line_->serving == ticket; });
    }
    ~Turn() {
        {
            const std::lock_guard<std::mutex> guard(line_->mutex);
            ++line_->serving;
            line_->served.notify_all();
        }
        const std::lock_guard<std::mutex> guard(linesMutex);
        if (--line_->users == 0) lines.erase(folder_);
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    FolderId folder_;
    Line* line_ = nullptr;  // a map's node stays where it is while it has users
};

FolderLock::FolderLock(int folder, std::chrono::milliseconds wait) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return;
    turn_ = std::make_unique<Turn>(FolderId{st.st_dev, st.st_ino});
    lock_ = takeLock(folder, wait, &busy_);
    if (!lock_.valid()) turn_.reset();
}

FolderLock::FolderLock(FolderLock&&) noexcept = default;
FolderLock::~FolderLock() = default;

}  // namespace fnd
