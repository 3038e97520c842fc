// The platform's compare-and-swap on a 32-bit word.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/types.h"

// Stores newValue at address when it holds oldValue; true when it did.
inline Boolean CompareAndSwap(int32_t oldValue, int32_t newValue, int32_t* address) {
    return std::atomic_ref<int32_t>(*address).compare_exchange_strong(oldValue, newValue);
}
