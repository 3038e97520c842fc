#include "cardsim/simcardlock.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <optional>
#include <thread>

#include "cardsim/simformats.h"
#include "iokit/driverpatience.h"

namespace cardsim {
namespace {

using Clock = std::chrono::steady_clock;

timespec AtNs(uint64_t ns) {
    return {static_cast<time_t>(ns / 1000000000u), static_cast<long>(ns % 1000000000u)};
}

[[noreturn]] void StaysLocked() { throw CardStateBusy("the card's state stays locked by another program"); }

}  // namespace

CardStateLock::CardStateLock(int stateFile) : stateFile_(stateFile), filePid_(::getpid()) {}

CardStateLock::~CardStateLock() {
    if (ownsFile_) ::close(stateFile_);
    pthread_mutex_destroy(&threads_);
}

void CardStateLock::MoveTo(int stateFile) {
    if (ownsFile_) ::close(stateFile_);
    stateFile_ = stateFile;
    filePid_ = ::getpid();
    ownsFile_ = false;
}

int CardStateLock::FileOfThisProcess() {
    const pid_t self = ::getpid();
    if (stateFile_ < 0 || filePid_ == self) return stateFile_;
    // The same file, opened anew: a description no other process shares.
    const std::string inherited = "/proc/self/fd/" + std::to_string(stateFile_);
    const int own = ::open(inherited.c_str(), O_RDWR | O_CLOEXEC);
    if (own < 0) {
        pthread_mutex_unlock(&threads_);
        throw CardStateUnusable(std::string("the card's state file cannot be opened in a forked program (") +
                                std::strerror(errno) + ")");
    }
    if (ownsFile_) ::close(stateFile_);  // this process's copy of its parent's own
    stateFile_ = own;
    filePid_ = self;
    ownsFile_ = true;
    return stateFile_;
}

void CardStateLock::Acquire() {
    // A free lock is taken at once; only a busy one is waited for, up to a
    // deadline: the card's own, or the shorter one of a thread that must not
    // wait long (a window's).
    const std::chrono::nanoseconds wait =
        iokit::ThisThreadsDriverWait().value_or(std::chrono::seconds(kCardLockWaitSeconds));
    std::optional<Clock::time_point> deadline;
    if (pthread_mutex_trylock(&threads_) != 0) {
        deadline = Clock::now() + wait;
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const timespec until = AtNs(uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec) + uint64_t(wait.count()));
        if (wait.count() == 0 || pthread_mutex_timedlock(&threads_, &until) != 0) StaysLocked();
    }
    const int file = FileOfThisProcess();
    if (file < 0 || ::flock(file, LOCK_EX | LOCK_NB) == 0) return;
    // flock has no deadline of its own: a busy file is asked again at
    // growing intervals, short ones first since the card's lock is held
    // briefly. One held longer than a moment is held by a program that
    // stopped with it, and is asked twenty times a second: a thread that
    // waits for it all along (a Muxer asking the card whether it answers
    // again) costs next to nothing, and takes it a moment after it is let go.
    constexpr auto kBriefHold = std::chrono::milliseconds(50);
    constexpr auto kLongHoldPause = std::chrono::milliseconds(50);
    const Clock::time_point busySince = Clock::now();
    if (!deadline) deadline = busySince + wait;
    std::chrono::microseconds pause{20};
    for (;;) {
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            pthread_mutex_unlock(&threads_);
            throw CardStateUnusable(std::string("the card's state file cannot be locked (") + std::strerror(error) + ")");
        }
        if (Clock::now() >= *deadline) {
            pthread_mutex_unlock(&threads_);
            StaysLocked();
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - Clock::now()));
        const bool brief = Clock::now() - busySince < kBriefHold;
        pause = std::min<std::chrono::microseconds>(pause * 2, brief ? std::chrono::milliseconds(2) : kLongHoldPause);
        if (::flock(file, LOCK_EX | LOCK_NB) == 0) return;
    }
}

void CardStateLock::Release() {
    // A hold this process was forked in is its parent's, on the parent's open file.
    if (stateFile_ >= 0 && filePid_ == ::getpid()) ::flock(stateFile_, LOCK_UN);
    pthread_mutex_unlock(&threads_);
}

void CardLock::Retake() {
    lock_.Acquire();
    held_ = true;
}

bool CardLock::WaitForChange(SimCardState& state, uint64_t untilNs) {
    const uint32_t seen = std::atomic_ref<uint32_t>(state.changeSignal).load();
    lock_.Release();
    held_ = false;
    const timespec until = AtNs(untilNs);
    // Returns at a wake, at once when the signal moved meanwhile, or at the time.
    ::syscall(SYS_futex, &state.changeSignal, FUTEX_WAIT_BITSET, seen, &until, nullptr, FUTEX_BITSET_MATCH_ANY);
    Retake();
    return MonotonicNs() < untilNs;
}

void CardLock::SleepUntil(uint64_t ns) {
    lock_.Release();
    held_ = false;
    const timespec until = AtNs(ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
    Retake();
}

void RaiseChangeSignal(SimCardState& state) {
    std::atomic_ref<uint32_t>(state.changeSignal).fetch_add(1);
    ::syscall(SYS_futex, &state.changeSignal, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace cardsim
