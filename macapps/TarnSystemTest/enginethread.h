// The run state and worker thread that both test engines share. The state
// is what the controller sees: 3 not running, 1 idle, 2 running, 0 finish.
// An engine's destructor calls finish() while its members are still there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

enum ThumpState : int32_t { kThumpFinish = 0, kThumpIdle = 1, kThumpRunning = 2, kThumpNotRunning = 3 };

class EngineThread {
public:
    EngineThread() = default;
    virtual ~EngineThread() { finish(); }
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // The worker's body; tests may call it on a thread of their own.
    virtual void runThread(void* controller) = 0;

    int32_t state() const { return state_.load(std::memory_order_acquire); }
    void setState(int32_t state);
    // 2 → 1 only: a stop cannot revive a test that has just ended.
    bool requestStop();

    // Runs runThread on a new thread. A previous thread that has ended is
    // joined first; false while one is still alive.
    bool startThread(void* controller);
    // The thread exists and has not yet reached state 3.
    bool threadAlive() const { return thread_.joinable() && state() != kThumpNotRunning; }
    void joinThread();

protected:
    // Sets state 0 and joins.
    void finish();
    // An idle worker's pause: a quarter second, or until the state changes.
    void idleWait();

private:
    std::atomic<int32_t> state_{kThumpNotRunning};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread thread_;
};
