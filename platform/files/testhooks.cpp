/*
 * Keeps the hook settings in process-wide atomics that the transfer calls read through the hooks
 * namespace. Every ScopedTransferHooks shares them, and the destructor of any one resets all
 * three.
 */
#include "files/testhooks.h"

#include <atomic>
#include <thread>

namespace files {

namespace {

std::atomic<int64_t> sDelayMicroseconds{0};
std::atomic<int> sNextFailure{0};
std::atomic<bool> sForceBuffered{false};

}  // namespace

ScopedTransferHooks::ScopedTransferHooks() = default;

ScopedTransferHooks::~ScopedTransferHooks() {
    sDelayMicroseconds = 0;
    sNextFailure = 0;
    sForceBuffered = false;
}

void ScopedTransferHooks::setRequestDelay(std::chrono::microseconds delay) { sDelayMicroseconds = delay.count(); }

void ScopedTransferHooks::failNextRequest(int error) { sNextFailure = error; }

void ScopedTransferHooks::forceBufferedPath(bool force) { sForceBuffered = force; }

namespace hooks {

int beforeRequest() {
    if (const int64_t delay = sDelayMicroseconds.load(std::memory_order_relaxed); delay > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    // exchange makes the failure land on exactly one request, even when several threads race for
    // it.
    return sNextFailure.exchange(0);
}

bool bufferedForced() { return sForceBuffered.load(std::memory_order_relaxed); }

}  // namespace hooks

}  // namespace files
