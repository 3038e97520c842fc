// Checks the reader makes before handing bytes to libplist, whose parsers
// recurse once per nesting level and copy a binary list's shared objects
// once per reference: a small hostile file could otherwise exhaust the stack
// or, through objects referenced twice at every level, the memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace plist {

// Deeper nesting than any file of the system holds.
constexpr size_t kMaxNesting = 128;
// More values than any file of the system holds, counting a shared binary
// object once per reference, as it is read.
constexpr uint64_t kMaxValues = uint64_t{1} << 20;

// True when the bytes may go to the parser; else false and why. Bytes that
// are no property list at all pass, for the parser to refuse.
bool withinReaderLimits(std::span<const uint8_t> bytes, std::string* error);

}  // namespace plist
