#include "base/clock.h"

#include <chrono>

namespace {
// Counting from the process's first call keeps tick counts small, as on a
// freshly started machine, without wrapping for 2.2 years.
std::chrono::steady_clock::time_point Origin() {
    static const auto origin = std::chrono::steady_clock::now();
    return origin;
}

template <typename Unit>
uint64_t Since() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<Unit>(std::chrono::steady_clock::now() - Origin()).count());
}
}  // namespace

uint32_t TickCount() {
    return static_cast<uint32_t>(Since<std::chrono::microseconds>() * 60 / 1000000);
}

uint64_t MicrosecondsNow() { return Since<std::chrono::microseconds>(); }

void Microseconds(UnsignedWide* microTickCount) {
    *microTickCount = UnsignedWide::from(MicrosecondsNow());
}

uint64_t UpTime() { return Since<std::chrono::nanoseconds>(); }
