// A recursive lock with one condition: the single lock of a component's
// shared structure (the digitizer's frame queue, the video output's record
// lists, the playback codec's pending count), taken on the host's thread and
// on the Muxer's callback thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace QYX::PTA {

class Synchronizable {
public:
    static constexpr long long NS_PER_SEC = 1000000000LL;

    Synchronizable();
    // The lock must not be held.
    virtual ~Synchronizable();
    Synchronizable(const Synchronizable&) = delete;
    Synchronizable& operator=(const Synchronizable&) = delete;

    // Recursive for the owner.
    void Lock();
    // Gives one level back. A thread that does not hold the lock changes
    // nothing: unlocking a mutex another thread holds would break it for both.
    void Unlock();

    // The waits are the owner's: each releases the lock completely, whatever
    // its depth, and gives it back at the same depth.
    void Wait();
    // At most ns nanoseconds; false when the time ran out or ns is negative.
    bool Wait(long long ns);
    // Until a deadline in nanoseconds of system up-time (UpTime's clock).
    bool WaitUntil(unsigned long long deadline);

    void Notify();
    void NotifyAll();

private:
    class WaitScope;

    // Read without the mutex only by Lock's owner test, which can match its
    // own thread only when that thread holds the lock.
    std::atomic<pthread_t> owner_{};
    int32_t depth_ = 0;
    pthread_mutex_t mutex_;
    pthread_cond_t condition_;
};

// Holds a Synchronizable for a scope.
class SynchronizableLock {
public:
    explicit SynchronizableLock(Synchronizable& lock) : lock_(lock) { lock_.Lock(); }
    ~SynchronizableLock() { lock_.Unlock(); }
    SynchronizableLock(const SynchronizableLock&) = delete;
    SynchronizableLock& operator=(const SynchronizableLock&) = delete;

private:
    Synchronizable& lock_;
};

}  // namespace QYX::PTA
