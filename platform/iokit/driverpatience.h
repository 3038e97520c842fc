// How long a thread's driver calls wait for a driver that another program
// keeps busy. A call waits as long as the driver gives it, unless its thread
// bounds the wait: a window's thread, which must answer the person at it
// whatever the card does, keeps a DriverPatience while it runs. Under it a
// call waits for a busy driver at most the patience given, and once a call
// has answered kIOReturnNotResponding the thread's later calls answer so at
// once without reaching the driver, until the thread asks again: one event of
// the window then costs at most one wait, however many calls it makes.
#pragma once

#include <chrono>
#include <optional>

namespace iokit {

class DriverPatience {
public:
    explicit DriverPatience(std::chrono::nanoseconds wait);
    // The thread's calls wait as they did before.
    ~DriverPatience();
    DriverPatience(const DriverPatience&) = delete;
    DriverPatience& operator=(const DriverPatience&) = delete;

    // The thread's next call reaches the driver again, waiting at most `wait`.
    void AskAgain(std::chrono::nanoseconds wait);
    // A call of the thread answered kIOReturnNotResponding since the
    // patience began or was asked again.
    bool FoundNotResponding() const;

private:
    // What the thread had before, given back at the end.
    std::optional<std::chrono::nanoseconds> waitBefore_;
    bool notRespondingBefore_;
};

// For the driver: how long the calling thread's call may wait for it while
// another program keeps it busy; nullopt: as long as the driver gives.
// Zero once the thread has found it not responding: a call then only tries.
std::optional<std::chrono::nanoseconds> ThisThreadsDriverWait();

// For the seam: the thread's calls answer kIOReturnNotResponding unasked.
bool ThisThreadGaveUpOnDriver();
void NoteDriverNotResponding();

}  // namespace iokit
