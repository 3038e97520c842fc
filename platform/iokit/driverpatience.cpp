/*
 * Keeps each thread's wait bound and not-responding flag in one thread_local. DriverPatience saves
 * the previous pair and restores it when destroyed, so patiences nest. The seam reads the pair
 * through the free functions.
 */
#include "iokit/driverpatience.h"

namespace iokit {
namespace {

struct ThreadBound {
    std::optional<std::chrono::nanoseconds> wait;  // nullopt: unbounded
    bool notResponding = false;
};
thread_local ThreadBound tBound;

}  // namespace

DriverPatience::DriverPatience(std::chrono::nanoseconds wait)
    : waitBefore_(tBound.wait), notRespondingBefore_(tBound.notResponding) {
    // A new patience starts unflagged, even inside one that had already given up.
    tBound = {wait, false};
}

DriverPatience::~DriverPatience() { tBound = {waitBefore_, notRespondingBefore_}; }

void DriverPatience::AskAgain(std::chrono::nanoseconds wait) { tBound = {wait, false}; }

bool DriverPatience::FoundNotResponding() const { return tBound.notResponding; }

std::optional<std::chrono::nanoseconds> ThisThreadsDriverWait() {
    // Once flagged, zero is answered even though a bound is set.
    if (tBound.notResponding) return std::chrono::nanoseconds::zero();
    return tBound.wait;
}

bool ThisThreadGaveUpOnDriver() { return tBound.notResponding; }

void NoteDriverNotResponding() {
    // A thread without patience asks every time, as the driver answers.
    if (tBound.wait) tBound.notResponding = true;
}

}  // namespace iokit
