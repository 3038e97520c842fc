#include "componentsupport/runtime/synchronizable.h"

#include <cassert>
#include <cerrno>
#include <ctime>
#include <limits>

#include "quicktime/time/hosttime.h"

namespace QYX::PTA {

namespace {

bool IsCallingThread(pthread_t thread) { return pthread_equal(thread, pthread_self()) != 0; }

// The absolute time ns from now on the monotonic clock the condition waits
// on; a wait too long to express ends at the clock's last second instead.
timespec MonotonicDeadlineAfter(long long ns) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto seconds = static_cast<time_t>(ns / Synchronizable::NS_PER_SEC);
    long nanoseconds = now.tv_nsec + static_cast<long>(ns % Synchronizable::NS_PER_SEC);
    time_t carry = 0;
    if (nanoseconds >= Synchronizable::NS_PER_SEC) {
        nanoseconds -= Synchronizable::NS_PER_SEC;
        carry = 1;
    }
    constexpr time_t kLastSecond = std::numeric_limits<time_t>::max();
    if (seconds > kLastSecond - now.tv_sec - carry) return {kLastSecond, Synchronizable::NS_PER_SEC - 1};
    return {now.tv_sec + seconds + carry, nanoseconds};
}

}  // namespace

// Clears owner and depth for the time of a condition wait and gives them
// back afterwards, also when the wait is left by cancellation unwinding.
class Synchronizable::WaitScope {
public:
    explicit WaitScope(Synchronizable& lock) : lock_(lock), savedDepth_(lock.depth_) {
        lock_.depth_ = 0;
        lock_.owner_.store(pthread_t{}, std::memory_order_relaxed);
    }
    ~WaitScope() {
        lock_.depth_ = savedDepth_;
        lock_.owner_.store(pthread_self(), std::memory_order_relaxed);
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    Synchronizable& lock_;
    int32_t savedDepth_;
};

Synchronizable::Synchronizable() {
    pthread_mutex_init(&mutex_, nullptr);
    // Timed waits measure against the monotonic clock that UpTime reads, so
    // a change of the wall clock neither shortens nor stretches them.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&condition_, &attributes);
    pthread_condattr_destroy(&attributes);
}

Synchronizable::~Synchronizable() {
    pthread_cond_destroy(&condition_);
    pthread_mutex_destroy(&mutex_);
}

void Synchronizable::Lock() {
    const pthread_t self = pthread_self();
    if (pthread_equal(owner_.load(std::memory_order_relaxed), self)) {
        ++depth_;
        return;
    }
    pthread_mutex_lock(&mutex_);
    depth_ = 0;
    owner_.store(self, std::memory_order_relaxed);
}

void Synchronizable::Unlock() {
    if (!IsCallingThread(owner_.load(std::memory_order_relaxed))) {
        assert(!"Unlock by a thread that does not hold the lock");
        return;
    }
    if (depth_ > 0) {
        --depth_;
        return;
    }
    owner_.store(pthread_t{}, std::memory_order_relaxed);
    pthread_mutex_unlock(&mutex_);
}

void Synchronizable::Wait() {
    WaitScope scope(*this);
    pthread_cond_wait(&condition_, &mutex_);
}

bool Synchronizable::Wait(long long ns) {
    if (ns < 0) return false;
    const timespec deadline = MonotonicDeadlineAfter(ns);
    int result = 0;
    {
        WaitScope scope(*this);
        result = pthread_cond_timedwait(&condition_, &mutex_, &deadline);
    }
    return result != ETIMEDOUT;
}

bool Synchronizable::WaitUntil(unsigned long long deadline) {
    const unsigned long long now = AbsoluteToNanoseconds(UpTime());
    if (deadline <= now) return Wait(0LL);
    constexpr auto kLongest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    const unsigned long long remaining = deadline - now;
    return Wait(static_cast<long long>(remaining < kLongest ? remaining : kLongest));
}

void Synchronizable::Notify() { pthread_cond_signal(&condition_); }

void Synchronizable::NotifyAll() { pthread_cond_broadcast(&condition_); }

}  // namespace QYX::PTA
