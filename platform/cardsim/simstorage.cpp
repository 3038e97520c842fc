#include "cardsim/simstorage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "cardsim/simcardlock.h"
#include "cardsim/simformats.h"

namespace cardsim {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kStateBytes = (sizeof(SimCardState) + kPage - 1) / kPage * kPage;
constexpr size_t kTotalBytes = kStateBytes + kFlashSize + kFrameWindowSize;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error = 0) {
    std::string message = what + ": " + path;
    if (error != 0) message += std::string(" (") + std::strerror(error) + ")";
    throw std::runtime_error(message);
}

// Closes the descriptor however the opening ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void CheckFolder(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) Fail("state folder missing", dir, errno);
    if (!S_ISDIR(st.st_mode)) Fail("state folder is not a folder", dir);
    if (st.st_uid != ::geteuid()) Fail("state folder belongs to another user", dir);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) Fail("state folder is writable by others", dir);
}

// The mapped state files of this program, for the bus-error handler, which
// may read only what a signal handler may. A slot is claimed first, then
// filled, then published by its base address; it is unpublished first and
// given up last.
struct MappedFile {
    std::atomic<bool> claimed{false};
    std::atomic<uint8_t*> base{nullptr};
    size_t size = 0;
    std::atomic<int> fd{-1};
    std::atomic<bool> shrank{false};
    char message[512] = {};  // said once when the file is found cut short
};
constexpr size_t kMostMappedFiles = 64;
MappedFile g_mappedFiles[kMostMappedFiles];
struct sigaction g_previousBusAction {};

// A touch of a page that a truncation took out of a state file's mapping:
// the pages past the file's end become this program's own zeroed memory and
// the touch is made again. Any other bus error goes to the handler before ours.
void OnBusError(int, siginfo_t* info, void*) {
    auto* address = static_cast<uint8_t*>(info->si_addr);
    for (MappedFile& file : g_mappedFiles) {
        uint8_t* base = file.base.load(std::memory_order_acquire);
        if (base == nullptr || address < base || address >= base + file.size) continue;
        struct stat st {};
        size_t kept = 0;
        if (::fstat(file.fd, &st) == 0 && st.st_size > 0) {
            kept = std::min(file.size, (static_cast<size_t>(st.st_size) + kPage - 1) / kPage * kPage);
        }
        if (address < base + kept) return;  // the file has grown back meanwhile
        ::mmap(base + kept, file.size - kept, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (!file.shrank.exchange(true)) {
            [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, file.message, std::strlen(file.message));
        }
        return;
    }
    ::sigaction(SIGBUS, &g_previousBusAction, nullptr);
}

void HandleBusErrors() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBusAction);
    });
}

// Whether the open file is still the one the path names: another program
// may have set it aside while this one waited for its lock.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Renames a state file the card cannot use out of the way, under a name no
// other file has so that it is never overwritten, and says so: the card then
// starts afresh, and the file stays for whoever wants to look at it.
void SetAside(const std::string& path, const std::string& reason) {
    constexpr int kMostCopies = 100;
    for (int n = 1; n <= kMostCopies; ++n) {
        const std::string aside = path + (n == 1 ? ".corrupt" : ".corrupt." + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr, "Simulated card: its state file %s cannot be used (%s); set aside as %s, the card starts afresh\n",
                         path.c_str(), reason.c_str(), aside.c_str());
            return;
        }
        if (errno != EEXIST) break;
    }
    Fail("card state cannot be used (" + reason + ") nor set aside", path, errno);
}

void MarkPoweredUp(SimCardState& state, uint32_t boardType, uint32_t boardID) {
    state.version = kStateVersion;
    state.size = kTotalBytes;
    state.boardType = boardType;
    state.boardID = boardID;
    state.magic = kStateMagic;
}

}  // namespace

// The open state file of a mapping, watched for a truncation while it lives.
struct SimCardStorage::FileGuard {
    FileGuard(int fd, std::string path, uint8_t* base, size_t size, uint32_t boardType, uint32_t boardID)
        : fd(fd), path(std::move(path)), boardType(boardType), boardID(boardID) {
        HandleBusErrors();
        for (MappedFile& candidate : g_mappedFiles) {
            // Another card may hold the slot or claim it meanwhile: then the next one.
            bool taken = false;
            if (!candidate.claimed.compare_exchange_strong(taken, true, std::memory_order_acquire)) continue;
            candidate.size = size;
            candidate.fd = fd;
            candidate.shrank = false;
            std::snprintf(candidate.message, sizeof candidate.message,
                          "Simulated card: its state file %s was cut short while in use; "
                          "the card goes on in this program's memory only\n",
                          this->path.c_str());
            candidate.base.store(base, std::memory_order_release);
            mapped = &candidate;
            break;
        }
    }
    ~FileGuard() {
        if (mapped) {
            mapped->base.store(nullptr, std::memory_order_release);
            mapped->claimed.store(false, std::memory_order_release);
        }
        ::close(fd);
    }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

    std::atomic<int> fd;  // another once the card moves to a new file
    std::string path;
    uint32_t boardType;
    uint32_t boardID;
    MappedFile* mapped = nullptr;  // none when every slot is taken: the file is then not watched
    // When the path is next looked at (monotonic ns); one thread at a time
    // looks, and says its loss once.
    std::atomic<uint64_t> nextLookNs{0};
    std::mutex looking;
    bool saidGone = false;
};

SimCardStorage::SimCardStorage(void* base, size_t size)
    : base_(base),
      size_(size),
      state_(static_cast<SimCardState*>(base)),
      flash_(static_cast<uint8_t*>(base) + kStateBytes),
      frames_(static_cast<uint8_t*>(base) + kStateBytes + kFlashSize) {}

SimCardStorage::~SimCardStorage() {
    file_.reset();
    ::munmap(base_, size_);
}

void SimCardStorage::FollowRename() {
    // Often enough that programs meet on the new file within a moment, and
    // not at every driver call.
    constexpr auto kBetweenLooks = std::chrono::milliseconds(250);
    FileGuard& file = *file_;
    const uint64_t now = MonotonicNs();
    if (now < file.nextLookNs.load(std::memory_order_relaxed)) return;
    const std::unique_lock looking(file.looking, std::try_to_lock);
    if (!looking.owns_lock()) return;
    file.nextLookNs.store(now + std::chrono::nanoseconds(kBetweenLooks).count(), std::memory_order_relaxed);
    if (StillNamed(file.fd, file.path)) return;
    CardLock held(*lock_);
    FileDescriptor next(::open(file.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
        if (!std::exchange(file.saidGone, true)) {
            std::fprintf(stderr, "Simulated card: its state file %s was taken away; the card goes on in this program "
                                 "until another program makes the file again\n",
                         file.path.c_str());
        }
        return;
    }
    // The program that made the new file holds its lock while it powers the
    // card up: the move waits for that, or is tried again later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCardLockWaitSeconds);
    while (::flock(next.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    struct stat st {};
    SimCardState header{};
    const bool sound = ::fstat(next.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                       (st.st_mode & 077) == 0 && static_cast<uint64_t>(st.st_size) == kTotalBytes &&
                       ::pread(next.get(), &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                       header.magic == kStateMagic && header.version == kStateVersion && header.size == kTotalBytes &&
                       header.boardType == file.boardType && header.boardID == file.boardID;
    if (!sound) return;  // a file being made, or not this card's: looked at again later
    // The new file's pages take the old ones' place at the same addresses,
    // so every window the driver mapped goes on pointing at the card.
    if (::mmap(base_, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, next.get(), 0) == MAP_FAILED) return;
    const int old = file.fd.exchange(next.release());
    lock_->MoveTo(file.fd);
    if (file.mapped) {
        file.mapped->fd.store(file.fd);
        file.mapped->shrank.store(false, std::memory_order_release);
    }
    ::close(old);
    file.saidGone = false;
    moves_.fetch_add(1, std::memory_order_release);
    std::fprintf(stderr, "Simulated card: its state file %s was replaced by another program; this program moves to "
                         "the new one, so that every program shares one card again\n",
                 file.path.c_str());
}

void SimCardStorage::CheckIntact() {
    if (!file_) return;
    FollowRename();
    struct stat st {};
    const bool shrank = file_->mapped && file_->mapped->shrank.load(std::memory_order_acquire);
    if (!shrank && ::fstat(file_->fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size_) return;
    throw CardStateUnusable("the state file " + file_->path + " was cut short while in use (" +
                            std::to_string(st.st_size) + " of " + std::to_string(size_) + " bytes left)");
}

std::unique_ptr<SimCardStorage> SimCardStorage::Private(const PowerUp& powerUp) {
    // Frame memory is reserved, not committed: pages appear as they are used.
    // Its window starts on a huge-page boundary and is advised into huge
    // pages where the system has them, since DMA moves whole frames: a 1080
    // frame then lies in a few pages instead of a thousand. The flash before
    // it (whole huge pages too) is advised alike: powering up erases all of
    // it, which page by page cost more faults than the erasing itself.
    void* reserved = ::mmap(nullptr, kTotalBytes + kHugePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) throw std::runtime_error("no memory for a simulated card");
    auto* const at = static_cast<uint8_t*>(reserved);
    const uintptr_t frames = reinterpret_cast<uintptr_t>(at) + kStateBytes + kFlashSize;
    const size_t lead = (kHugePage - frames % kHugePage) % kHugePage;
    if (lead != 0) ::munmap(at, lead);
    ::munmap(at + lead + kTotalBytes, kHugePage - lead);
    uint8_t* const base = at + lead;
    static_assert(kFlashSize % kHugePage == 0);
    ::madvise(base + kStateBytes, kFlashSize + kFrameWindowSize, MADV_HUGEPAGE);  // advice only
    std::unique_ptr<SimCardStorage> storage(new SimCardStorage(base, kTotalBytes));
    storage->lock_ = std::make_unique<CardStateLock>(-1);
    powerUp(*storage->state_, storage->flash_);
    return storage;
}

std::unique_ptr<SimCardStorage> SimCardStorage::InFile(const std::string& dir,
                                                       const std::string& name,
                                                       uint32_t boardType, uint32_t boardID,
                                                       const PowerUp& powerUp) {
    CheckFolder(dir);
    const std::string path = dir + "/" + name;
    // A damaged file is set aside and the card made afresh; another program
    // may set aside the file this one waits for, so the opening starts over.
    constexpr int kMostOpenings = 4;
    for (int opening = 0; opening < kMostOpenings; ++opening) {
        FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) Fail("cannot open card state", path, errno);
        // One program creates and powers the card up, or sets a damaged file
        // aside; the others wait for the lock and find it ready.
        auto lock = std::make_unique<CardStateLock>(fd.get());
        std::optional<CardLock> held;
        try {
            held.emplace(*lock);
        } catch (const CardStateUnusable& e) {
            Fail(std::string("card state is unusable: ") + e.what(), path);
        }
        if (!StillNamed(fd.get(), path)) continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) Fail("cannot read card state", path, errno);
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            Fail("card state is not a private file of this user", path);
        }
        const bool fresh = st.st_size == 0;
        if (fresh) {
            // The whole file is reserved now: a full disk is refused here rather
            // than found by a store into the mapping, which would end the program.
            if (const int error = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(kTotalBytes)); error != 0) {
                [[maybe_unused]] const int emptied = ::ftruncate(fd.get(), 0);
                Fail("cannot reserve the disk space of card state", path, error);
            }
        } else if (static_cast<uint64_t>(st.st_size) != kTotalBytes) {
            SetAside(path, std::to_string(st.st_size) + " bytes where a card state has " + std::to_string(kTotalBytes));
            continue;
        }
        void* base = ::mmap(nullptr, kTotalBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (base == MAP_FAILED) Fail("cannot map card state", path, errno);
        std::unique_ptr<SimCardStorage> storage(new SimCardStorage(base, kTotalBytes));
        SimCardState& state = *storage->state_;
        if (fresh) {
            powerUp(state, storage->flash_);
            MarkPoweredUp(state, boardType, boardID);
        } else if (state.magic != kStateMagic || state.version != kStateVersion || state.size != kTotalBytes) {
            // A crash while the card was made, or a file of another version.
            storage.reset();
            SetAside(path, "no card state header of this version");
            continue;
        } else if (state.boardType != boardType || state.boardID != boardID) {
            // A sound file of a card set up otherwise, perhaps in use: kept.
            Fail("card state belongs to another board", path);
        }
        storage->file_ = std::make_unique<FileGuard>(fd.release(), path, static_cast<uint8_t*>(base), kTotalBytes,
                                                     boardType, boardID);
        storage->lock_ = std::move(lock);
        return storage;
    }
    Fail("card state keeps being replaced by another program", path);
}

}  // namespace cardsim
