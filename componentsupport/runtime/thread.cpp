#include "componentsupport/runtime/thread.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

namespace QYX::PTA {

namespace {

constexpr int kFIFOBasePriority = 80;
constexpr int kTimeSharingBasePriority = 39;

// What the new thread needs, handed over whole so that it never reads the
// Thread object, which its owner may delete as soon as Start returns.
struct StartRecord {
    Runnable* task;
    int argument;
};

}  // namespace

Thread::Scheduling Thread::SchedulingFor(eThreadPolicy policy, int priority) {
    Scheduling s;
    switch (policy) {
    case eFixedPriorityFIFO:
        s.apply = true;
        s.basePriority = kFIFOBasePriority + priority;
        s.posixPolicy = SCHED_FIFO;
        s.posixPriority = std::clamp(s.basePriority, sched_get_priority_min(SCHED_FIFO),
                                     sched_get_priority_max(SCHED_FIFO));
        break;
    case eTimeSharing:
        // Time-sharing threads have no static priority on this host.
        s.apply = true;
        s.basePriority = kTimeSharingBasePriority + priority;
        s.posixPolicy = SCHED_OTHER;
        s.posixPriority = 0;
        break;
    default:
        break;
    }
    return s;
}

Thread::Thread(Runnable* task, int priority, eThreadPolicy policy)
    : task_(task), priority_(priority), policy_(policy) {}

void Thread::Start(int argument) {
    argument_ = argument;
    auto record = std::unique_ptr<StartRecord>(new (std::nothrow) StartRecord{task_, argument_});
    if (!record) return;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The policy goes into the attributes: a detached thread may have ended
    // before anything could be applied to it afterwards.
    const Scheduling scheduling = SchedulingFor(policy_, priority_);
    if (scheduling.apply) {
        sched_param parameters{};
        parameters.sched_priority = scheduling.posixPriority;
        pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attributes, scheduling.posixPolicy);
        pthread_attr_setschedparam(&attributes, &parameters);
    }
    int result = pthread_create(&thread_, &attributes, RunHelper, record.get());
    if (result == EPERM && scheduling.apply) {
        // Not allowed to pick the scheduling: run as the creator does.
        pthread_attr_setinheritsched(&attributes, PTHREAD_INHERIT_SCHED);
        result = pthread_create(&thread_, &attributes, RunHelper, record.get());
    }
    if (result == 0) record.release();
    pthread_attr_destroy(&attributes);
}

void* Thread::RunHelper(void* startRecord) {
    const StartRecord record = *static_cast<StartRecord*>(startRecord);
    delete static_cast<StartRecord*>(startRecord);
    if (record.task) record.task->Run(record.argument);
    return nullptr;
}

}  // namespace QYX::PTA
