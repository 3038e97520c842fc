/*
 * Changes the shared run state under the wake lock and wakes any waiting worker; startThread joins
 * an ended thread before launching a new one, and finish sets state 0 and then joins.
 */
#include "TarnSystemTest/enginethread.h"

#include <chrono>

void EngineThread::setState(int32_t state) {
    {
        // Storing under wakeLock_ keeps the change from falling between idleWait's predicate check
        // and its wait, so the notify is not lost.
        std::lock_guard lock(wakeLock_);
        state_.store(state, std::memory_order_release);
    }
    wake_.notify_all();
}

bool EngineThread::requestStop() {
    std::lock_guard lock(wakeLock_);
    int32_t running = kThumpRunning;
    const bool stopped = state_.compare_exchange_strong(running, kThumpIdle, std::memory_order_acq_rel);
    wake_.notify_all();
    return stopped;
}

bool EngineThread::startThread(void* controller) {
    if (threadAlive()) return false;
    joinThread();
    thread_ = std::thread([this, controller] { runThread(controller); });
    return true;
}

void EngineThread::joinThread() {
    if (thread_.joinable()) thread_.join();
}

void EngineThread::finish() {
    if (!thread_.joinable()) return;
    setState(kThumpFinish);
    thread_.join();
}

void EngineThread::idleWait() {
    std::unique_lock lock(wakeLock_);
    wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return state() != kThumpIdle; });
}
