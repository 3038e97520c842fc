// The card's lock, shared by every program that maps the card: a mutex of
// this program for its own threads and, for a card in a state file, an
// exclusive flock on the file against the other programs. Neither lives in
// the mapping, so no bytes of the state file (a crash, a full disk or
// another program may leave any there) can give the lock a kind, an owner or
// waiters; a program that dies holding it lets go with its descriptor.
//
// An flock belongs to the open file, which a forked child shares with its
// parent: taken through the parent's descriptor, the child's lock would be
// the parent's, granted at once while the parent holds it, and its release
// would free the parent's. A child therefore locks through an open file of
// its own, and a hold it was forked in, being its parent's, is let go of in
// the child without touching the file.
//
// A lock that cannot be had within kCardLockWaitSeconds (another program
// holds it and hangs) makes the card's state unusable for the while:
// CardStateBusy is thrown, and the driver's entry points answer as a card
// that does not respond until the lock is free again.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <stdexcept>

#include "cardsim/simcardstate.h"

namespace cardsim {

inline constexpr int kCardLockWaitSeconds = 2;

class CardStateUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The state is sound but another program keeps it locked: a pause of the
// card, not damage to its file.
class CardStateBusy : public CardStateUnusable {
public:
    using CardStateUnusable::CardStateUnusable;
};

class CardStateLock {
public:
    // stateFile: the descriptor whose flock excludes the other programs; -1
    // for a card of this program alone.
    explicit CardStateLock(int stateFile);
    ~CardStateLock();
    CardStateLock(const CardStateLock&) = delete;
    CardStateLock& operator=(const CardStateLock&) = delete;

    // Throws CardStateBusy when the lock stays taken past the wait, and
    // CardStateUnusable when the file cannot be locked, or a forked child
    // cannot open it for itself.
    void Acquire();
    void Release();
    // The lock's file becomes another, whose flock the caller holds beside
    // this lock; the one before is the caller's to close.
    void MoveTo(int stateFile);

private:
    // The descriptor this process locks the file through; in a child, first
    // opened for it. The threads' mutex held.
    int FileOfThisProcess();

    // A pthread mutex for its timed lock, which ThreadSanitizer follows
    // (std::timed_mutex waits through a call it does not see).
    pthread_mutex_t threads_ = PTHREAD_MUTEX_INITIALIZER;
    int stateFile_;  // changed only with the lock held
    pid_t filePid_;          // the process whose open file stateFile_ is
    bool ownsFile_ = false;  // stateFile_ was opened by this lock, in a child
};

class CardLock {
public:
    explicit CardLock(CardStateLock& lock) : lock_(lock) { lock_.Acquire(); }
    ~CardLock() {
        if (held_) lock_.Release();
    }
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

    // Lets go of the lock until the state's change signal moves on or the
    // monotonic clock reaches untilNs, and takes it again; false once the
    // time has passed.
    bool WaitForChange(SimCardState& state, uint64_t untilNs);
    // Lets go of the lock until the monotonic clock reaches ns.
    void SleepUntil(uint64_t ns);

private:
    void Retake();

    CardStateLock& lock_;
    bool held_ = true;
};

// Moves the state's change signal on and wakes every program waiting on it;
// the card's lock held.
void RaiseChangeSignal(SimCardState& state);

}  // namespace cardsim
