// The card's lock, shared by every program that maps the card. A program that
// died holding it leaves the state as it was; the next holder takes it over.
#pragma once

#include <pthread.h>

#include <cerrno>

#include "cardsim/simcardstate.h"

namespace cardsim {

class CardLock {
public:
    explicit CardLock(SimCardState& state) : mutex_(&state.mutex) {
        if (pthread_mutex_lock(mutex_) == EOWNERDEAD) pthread_mutex_consistent(mutex_);
    }
    ~CardLock() { pthread_mutex_unlock(mutex_); }
    CardLock(const CardLock&) = delete;
    CardLock& operator=(const CardLock&) = delete;

    pthread_mutex_t* native() const { return mutex_; }

private:
    pthread_mutex_t* mutex_;
};

}  // namespace cardsim
