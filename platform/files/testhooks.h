// Hooks through which tests steer the layer's transfers: a pause before each
// request (so that a stop lands mid-phase), a failure of the next request
// with a chosen errno, and the buffered path forced where direct I/O would do.
#pragma once

#include <chrono>

namespace files {

class ScopedTransferHooks {
public:
    ScopedTransferHooks();
    // Undoes every hook set through it.
    ~ScopedTransferHooks();
    ScopedTransferHooks(const ScopedTransferHooks&) = delete;
    ScopedTransferHooks& operator=(const ScopedTransferHooks&) = delete;

    void setRequestDelay(std::chrono::microseconds delay);
    void failNextRequest(int error);
    void forceBufferedPath(bool force);
};

namespace hooks {

// Waits the set delay, then answers the errno the next request must fail
// with (0 for none), consuming it.
int beforeRequest();
bool bufferedForced();

}  // namespace hooks

}  // namespace files
