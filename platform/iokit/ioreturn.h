// Result codes of the user-client seam. The driver connection throws them
// unchanged, so they keep the platform's values and their sign as 32-bit
// numbers.
#pragma once

#include <cstdint>

namespace iokit {

using IOReturn = int32_t;

constexpr IOReturn kIOReturnSuccess = 0;
constexpr IOReturn kIOReturnError = static_cast<int32_t>(0xE00002BC);
constexpr IOReturn kIOReturnNoMemory = static_cast<int32_t>(0xE00002BD);
constexpr IOReturn kIOReturnNoResources = static_cast<int32_t>(0xE00002BE);
constexpr IOReturn kIOReturnBadArgument = static_cast<int32_t>(0xE00002C2);
constexpr IOReturn kIOReturnNoDevice = static_cast<int32_t>(0xE00002C0);
constexpr IOReturn kIOReturnUnsupported = static_cast<int32_t>(0xE00002C7);
constexpr IOReturn kIOReturnNotOpen = static_cast<int32_t>(0xE00002CD);
constexpr IOReturn kIOReturnTimeout = static_cast<int32_t>(0xE00002D6);
constexpr IOReturn kIOReturnNotReady = static_cast<int32_t>(0xE00002D8);
constexpr IOReturn kIOReturnNotResponding = static_cast<int32_t>(0xE00002ED);

}  // namespace iokit
