/*
 * Exercises QYX::PTA::Synchronizable, a recursive lock with a condition wait, and its scoped
 * holder SynchronizableLock. Most tests probe whether the lock is still held with a Contender
 * thread, which blocks in Lock while the owner keeps any level and sets its flag only once every
 * level is released. Waits are checked for giving up all levels and taking them back, for limits
 * given as nanoseconds or as an UpTime deadline, and for notification under a contended,
 * re-entered bounded queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "componentsupport/runtime/synchronizable.h"

namespace {

using QYX::PTA::Synchronizable;
using QYX::PTA::SynchronizableLock;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Long enough for a thread that could take the lock to have taken it.
constexpr auto kSettle = 50ms;

// A thread that takes the lock as soon as it can, then gives it back.
class Contender {
public:
    // The thread starts in the constructor, so the probe begins at once. acquired_ is atomic
    // because the test thread reads it while this thread writes it.
    explicit Contender(Synchronizable& lock)
        : thread_([this, &lock] {
              lock.Lock();
              acquired_ = true;
              lock.Unlock();
          }) {}
    // Joins so the thread never outlives the lock it refers to; if the lock is still held here,
    // the join waits until it is released.
    ~Contender() {
        if (thread_.joinable()) thread_.join();
    }
    bool Acquired() const { return acquired_; }
    // Joins: the caller must have released the lock.
    bool AcquiresAfterRelease() {
        thread_.join();
        return acquired_;
    }

private:
    std::atomic<bool> acquired_{false};
    std::thread thread_;
};

TEST(Synchronizable, RecursiveLockIsHeldUntilTheLastUnlock) {
    Synchronizable lock;
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    // The depth is now one, so the contender has to wait for the second Unlock.
    Contender contender(lock);
    // The settle time only makes a wrong early acquire likely to show; it cannot prove that one
    // never happens.
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(contender.Acquired()) << "one Unlock of two Locks released the lock";
    lock.Unlock();
    EXPECT_TRUE(contender.AcquiresAfterRelease());
}

TEST(Synchronizable, WaitReleasesEveryLevelAndGivesThemBack) {
    Synchronizable lock;
    std::atomic<bool> waiting{false};
    bool signalled = false;  // guarded by the lock
    std::atomic<bool> waiterHoldsAfterWake{false};
    std::atomic<bool> releaseWaiter{false};

    std::thread waiter([&] {
        lock.Lock();
        lock.Lock();
        lock.Lock();  // depth 2
        waiting = true;
        while (!signalled) lock.Wait();
        waiterHoldsAfterWake = true;
        while (!releaseWaiter) std::this_thread::sleep_for(1ms);
        lock.Unlock();
        lock.Unlock();
        lock.Unlock();
    });

    while (!waiting) std::this_thread::sleep_for(1ms);
    {
        // The waiter holds three levels, yet its wait lets this thread in.
        SynchronizableLock hold(lock);
        signalled = true;
        lock.Notify();
    }
    while (!waiterHoldsAfterWake) std::this_thread::sleep_for(1ms);

    Contender contender(lock);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(contender.Acquired()) << "the waiter lost its lock in the wait";
    releaseWaiter = true;
    waiter.join();
    EXPECT_TRUE(contender.AcquiresAfterRelease());
}

TEST(Synchronizable, NegativeAndZeroWaitsReturnFalseHoldingTheLock) {
    // A zero or negative time returns false at once and keeps both levels, so after one Unlock the
    // contender is still shut out.
    for (const long long ns : {-1LL, 0LL}) {
        Synchronizable lock;
        lock.Lock();
        lock.Lock();
        EXPECT_FALSE(lock.Wait(ns)) << ns;
        lock.Unlock();
        Contender contender(lock);
        std::this_thread::sleep_for(kSettle);
        EXPECT_FALSE(contender.Acquired()) << "depth lost by Wait(" << ns << ")";
        lock.Unlock();
        EXPECT_TRUE(contender.AcquiresAfterRelease()) << ns;
    }
}

TEST(Synchronizable, TimedWaitRunsOutAfterItsTime) {
    Synchronizable lock;
    SynchronizableLock hold(lock);
    const auto start = Clock::now();
    // The argument is in nanoseconds: 30'000'000 is 30 ms, and with nothing to notify it, the wait
    // must last at least that long.
    EXPECT_FALSE(lock.Wait(30'000'000LL));
    EXPECT_GE(Clock::now() - start, 30ms);
}

TEST(Synchronizable, WaitUntilAPassedDeadlineReturnsFalse) {
    Synchronizable lock;
    SynchronizableLock hold(lock);
    // A deadline of 0 or of the current UpTime has already passed, so each call returns false.
    EXPECT_FALSE(lock.WaitUntil(0));
    EXPECT_FALSE(lock.WaitUntil(UpTime()));
}

TEST(Synchronizable, WaitUntilAFutureDeadlineWaitsForIt) {
    Synchronizable lock;
    SynchronizableLock hold(lock);
    const auto start = Clock::now();
    // The check expects 30'000'000 UpTime units to last at least 30 ms, so it treats UpTime as
    // counting nanoseconds.
    EXPECT_FALSE(lock.WaitUntil(UpTime() + 30'000'000ULL));
    EXPECT_GE(Clock::now() - start, 30ms);
}

// Waits far beyond any clock's range still wait, and a notification ends them.
TEST(Synchronizable, LongestWaitsWaitUntilNotified) {
    struct Case {
        const char* name;
        bool (*wait)(Synchronizable&);
    };
    // For the first and third waits, the end lies beyond what a clock can hold. A wait that turned
    // such a value into a past deadline would return false, end the waiter's loop and leave result
    // false.
    const Case cases[] = {
        {"Wait(LLONG_MAX)", [](Synchronizable& l) { return l.Wait(LLONG_MAX); }},
        {"Wait(10 s)", [](Synchronizable& l) { return l.Wait(10'000'000'000LL); }},
        {"WaitUntil(ULLONG_MAX)", [](Synchronizable& l) { return l.WaitUntil(ULLONG_MAX); }},
    };
    for (const Case& c : cases) {
        Synchronizable lock;
        std::atomic<bool> waiting{false};
        bool signalled = false;
        bool result = true;
        std::thread waiter([&] {
            SynchronizableLock hold(lock);
            waiting = true;
            while (!signalled && result) result = c.wait(lock);
        });
        while (!waiting) std::this_thread::sleep_for(1ms);
        // Gives the waiter time to be inside its wait before the notification arrives.
        std::this_thread::sleep_for(20ms);
        {
            SynchronizableLock hold(lock);
            signalled = true;
            lock.NotifyAll();
        }
        waiter.join();
        EXPECT_TRUE(result) << c.name << " ran out at once";
        EXPECT_TRUE(signalled) << c.name;
    }
}

TEST(Synchronizable, NotifyAllWakesEveryWaiter) {
    Synchronizable lock;
    // These plain counters and the go flag are read and written only under the lock.
    int waiting = 0;
    bool go = false;
    int woken = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            SynchronizableLock hold(lock);
            ++waiting;
            // Wakes the main thread so it can re-check the count. Other waiters woken with it loop
            // back, since go is still false.
            lock.NotifyAll();
            while (!go) lock.Wait();
            ++woken;
        });
    }
    {
        SynchronizableLock hold(lock);
        while (waiting < 4) lock.Wait();
        go = true;
        lock.NotifyAll();
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 4);
}

// A bounded queue guarded by one lock, filled and drained by threads that
// re-enter the lock, as a component's frame queue is from the host's thread
// and the Muxer's thread.
TEST(Synchronizable, RecursiveQueueUnderContention) {
    constexpr int kProducers = 3;
    constexpr int kItemsEach = 2000;
    // Four slots make producers block often, and three producers with one consumer keep the lock
    // contended.
    constexpr size_t kCapacity = 4;
    Synchronizable lock;
    std::vector<int> queue;
    long long consumedSum = 0;
    int consumed = 0;

    auto push = [&](int value) {
        SynchronizableLock outer(lock);
        while (queue.size() >= kCapacity) lock.Wait();
        SynchronizableLock inner(lock);  // re-entered, as nested operations do
        queue.push_back(value);
        lock.NotifyAll();
    };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Producer p pushes p * 2000 + 1 through p * 2000 + 2000, so together the values are 1
            // to 6000, each once.
            for (int i = 1; i <= kItemsEach; ++i) push(p * kItemsEach + i);
        });
    }
    std::thread consumer([&] {
        for (int n = 0; n < kProducers * kItemsEach; ++n) {
            SynchronizableLock hold(lock);
            while (queue.empty()) lock.Wait(1'000'000LL);
            consumedSum += queue.front();
            queue.erase(queue.begin());
            ++consumed;
            // Wakes one waiter; apart from the consumer, only producers blocked on a full queue
            // wait here.
            lock.Notify();
        }
    });
    for (auto& t : producers) t.join();
    consumer.join();

    const long long n = kProducers * kItemsEach;
    EXPECT_EQ(consumed, n);
    // The sum of 1 to 6000 is 6000 * 6001 / 2 = 18003000, so a lost or doubled item changes it.
    EXPECT_EQ(consumedSum, n * (n + 1) / 2);
    EXPECT_TRUE(queue.empty());
}

// Unlocking a lock the thread does not hold changes nothing (and is a
// programming error that debug builds stop at).
TEST(SynchronizableDeathTest, UnlockWithoutHoldingChangesNothing) {
    Synchronizable lock;
    // Debug builds must die with this message. Other builds run the Unlock, and the lock must stay
    // usable afterwards.
    EXPECT_DEBUG_DEATH(lock.Unlock(), "does not hold the lock");
    lock.Lock();
    Contender contender(lock);
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(contender.Acquired());
    lock.Unlock();
    EXPECT_TRUE(contender.AcquiresAfterRelease());
}

}  // namespace
