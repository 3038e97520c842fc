// A detached worker thread that runs one task, with a choice of scheduling.
#pragma once

#include <pthread.h>

namespace QYX::PTA {

// The task a Thread runs; the thread never deletes it.
class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void Run(int argument) = 0;
};

class Thread {
public:
    enum eThreadPolicy : int {
        eTimeSharing = 0,
        eAsCreated = 1,  // the scheduling is left as the thread was created
        eFixedPriorityFIFO = 2,
    };

    // What Start asks of the scheduler for a policy and priority offset. The
    // base priority is the system's own scale (80 + offset for first-in
    // first-out, 39 + offset for time sharing); the host gets the nearest
    // POSIX policy and priority.
    struct Scheduling {
        bool apply = false;
        int basePriority = 0;
        int posixPolicy = 0;
        int posixPriority = 0;
    };
    static Scheduling SchedulingFor(eThreadPolicy policy, int priority);

    Thread(Runnable* task, int priority, eThreadPolicy policy);
    // Neither stops nor waits for the thread, and leaves the task alone.
    virtual ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Creates the thread, which calls the task's Run(argument). Reports no
    // error. The new thread works on its own copy of the task pointer and
    // the argument, so this object may go before the thread has started.
    void Start(int argument);

    // The new thread's entry: takes the copy Start made.
    static void* RunHelper(void* startRecord);

private:
    Runnable* task_;
    int priority_;
    eThreadPolicy policy_;
    pthread_t thread_{};
    int argument_ = 0;
};

}  // namespace QYX::PTA
