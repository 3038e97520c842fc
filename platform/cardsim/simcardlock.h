// The card's lock, shared by every program that maps the card. A program that
// died holding it leaves the state as it was; the next holder takes it over.
// A lock that cannot be had within kCardLockWaitSeconds (a program holds it
// and hangs, or the state file's bytes are no lock) makes the card's state
// unusable: CardStateUnusable is thrown, and the driver's entry points answer
// as a card that does not respond.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "cardsim/simcardstate.h"

namespace cardsim {

inline constexpr int kCardLockWaitSeconds = 2;

class CardStateUnusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CardLock {
public:
    explicit CardLock(SimCardState& state) : mutex_(&state.mutex) {
        // A free lock is taken at once; only a busy one is waited for, up to a deadline.
        int result = pthread_mutex_trylock(mutex_);
        if (result == EBUSY) {
            timespec deadline{};
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_sec += kCardLockWaitSeconds;
            result = pthread_mutex_timedlock(mutex_, &deadline);
        }
        if (result == EOWNERDEAD) {
            pthread_mutex_consistent(mutex_);
        } else if (result == ETIMEDOUT) {
            throw CardStateUnusable("the card's state stays locked by another program");
        } else if (result != 0) {
            throw CardStateUnusable(std::string("the card's state holds no usable lock (") +
                                    std::strerror(result) + ")");
        }
    }
    ~CardLock() { pthread_mutex_unlock(mutex_); }
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

    pthread_mutex_t* native() const { return mutex_; }

private:
    pthread_mutex_t* mutex_;
};

}  // namespace cardsim
