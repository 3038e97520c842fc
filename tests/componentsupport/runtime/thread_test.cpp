/*
 * Checks QYX::PTA::Thread, which runs a Runnable's Run on a new POSIX thread, passing the argument
 * given to Start, under a chosen scheduling policy. RecordingTask stores what Run saw under its
 * own lock and signals a waiter. Each test starts a thread, waits up to two seconds for the run,
 * then reads the argument, thread id, policy and priority the task noted. SchedulingFor is tested
 * on its own as a mapping from policy and priority to a Scheduling of POSIX values.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <memory>

#include "componentsupport/runtime/synchronizable.h"
#include "componentsupport/runtime/thread.h"

namespace {

using QYX::PTA::Runnable;
using QYX::PTA::Synchronizable;
using QYX::PTA::SynchronizableLock;
using QYX::PTA::Thread;

// Notes what its run saw and tells the test it is done.
class RecordingTask : public Runnable {
public:
    void Run(int argument) override {
        // Every field is written under lock_ and read through accessors that take it too, so the
        // test thread sees a complete record.
        SynchronizableLock hold(lock_);
        argument_ = argument;
        thread_ = pthread_self();
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &policy_, &parameters);
        priority_ = parameters.sched_priority;
        // done_ is set last, and NotifyAll wakes WaitUntilDone.
        done_ = true;
        lock_.NotifyAll();
    }

    // False when the task has not run within two seconds.
    bool WaitUntilDone() {
        SynchronizableLock hold(lock_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done_ && std::chrono::steady_clock::now() < deadline) lock_.Wait(10'000'000LL);
        return done_;
    }

    int argument() { SynchronizableLock hold(lock_); return argument_; }
    pthread_t thread() { SynchronizableLock hold(lock_); return thread_; }
    int policy() { SynchronizableLock hold(lock_); return policy_; }
    int priority() { SynchronizableLock hold(lock_); return priority_; }

private:
    Synchronizable lock_;
    bool done_ = false;
    // These defaults of -1 stand out if Run never wrote them.
    int argument_ = -1;
    pthread_t thread_{};
    int policy_ = -1;
    int priority_ = -1;
};

int CallingThreadPolicy() {
    int policy = -1;
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &policy, &parameters);
    return policy;
}

// The Thread object goes away as soon as Start returns: the new thread must
// not depend on it (a sanitizer build reports any later use).
TEST(PtaThread, RunsTheTaskWithItsArgumentOnANewThread) {
    RecordingTask task;
    auto thread = std::make_unique<Thread>(&task, 0, Thread::eAsCreated);
    thread->Start(1234);
    // The Thread is destroyed before the run is awaited, while the task itself lives on.
    thread.reset();
    ASSERT_TRUE(task.WaitUntilDone());
    EXPECT_EQ(task.argument(), 1234);
    EXPECT_FALSE(pthread_equal(task.thread(), pthread_self()));
}

TEST(PtaThread, SchedulingForEachPolicy) {
    struct Case {
        Thread::eThreadPolicy policy;
        int priority;
        bool apply;
        int basePriority;
        int posixPolicy;
        int posixPriority;
    };
    const int fifoMax = sched_get_priority_max(SCHED_FIFO);
    // Columns are the policy, priority, whether scheduling applies, base priority, and POSIX
    // policy and priority. FIFO adds the priority to 80, so -5 gives 75, and 40 gives base 120 but
    // a POSIX priority expected to be sched_get_priority_max(SCHED_FIFO). Time sharing adds the
    // priority to 39, with POSIX priority 0. eAsCreated and the unknown value 7 apply nothing.
    const Case cases[] = {
        {Thread::eFixedPriorityFIFO, 0, true, 80, SCHED_FIFO, 80},
        {Thread::eFixedPriorityFIFO, -5, true, 75, SCHED_FIFO, 75},
        {Thread::eFixedPriorityFIFO, 40, true, 120, SCHED_FIFO, fifoMax},
        {Thread::eTimeSharing, 0, true, 39, SCHED_OTHER, 0},
        {Thread::eTimeSharing, 4, true, 43, SCHED_OTHER, 0},
        {Thread::eAsCreated, 0, false, 0, 0, 0},
        {static_cast<Thread::eThreadPolicy>(7), 3, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Thread::Scheduling s = Thread::SchedulingFor(c.policy, c.priority);
        EXPECT_EQ(s.apply, c.apply) << "policy " << c.policy << " priority " << c.priority;
        // When nothing is applied, the other fields carry no expectation.
        if (!c.apply) continue;
        EXPECT_EQ(s.basePriority, c.basePriority) << "policy " << c.policy << " priority " << c.priority;
        EXPECT_EQ(s.posixPolicy, c.posixPolicy) << "policy " << c.policy;
        EXPECT_EQ(s.posixPriority, c.posixPriority) << "policy " << c.policy << " priority " << c.priority;
    }
}

TEST(PtaThread, TimeSharingThreadRunsTimeShared) {
    RecordingTask task;
    Thread thread(&task, 0, Thread::eTimeSharing);
    thread.Start(0);
    ASSERT_TRUE(task.WaitUntilDone());
    EXPECT_EQ(task.policy(), SCHED_OTHER);
}

TEST(PtaThread, AsCreatedThreadInheritsTheCreatorsScheduling) {
    RecordingTask task;
    Thread thread(&task, 10, Thread::eAsCreated);
    thread.Start(0);
    ASSERT_TRUE(task.WaitUntilDone());
    // Priority 10 is passed, yet under eAsCreated the creator's policy is what the task sees.
    EXPECT_EQ(task.policy(), CallingThreadPolicy());
}

// Real-time scheduling needs a privilege the process may lack; the thread
// then runs as its creator does rather than not at all.
TEST(PtaThread, FifoThreadRunsWithOrWithoutThePrivilege) {
    RecordingTask task;
    Thread thread(&task, 0, Thread::eFixedPriorityFIFO);
    thread.Start(5);
    ASSERT_TRUE(task.WaitUntilDone());
    EXPECT_EQ(task.argument(), 5);
    // Either branch passes, and only the argument check always applies. With the privilege,
    // priority 0 gives the base 80.
    if (task.policy() == SCHED_FIFO) {
        EXPECT_EQ(task.priority(), 80);
    } else {
        EXPECT_EQ(task.policy(), CallingThreadPolicy());
    }
}

}  // namespace
