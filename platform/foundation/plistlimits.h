// Checks the reader makes before handing bytes to libplist, whose parsers
// recurse once per nesting level and copy a binary list's shared objects
// once per reference: a small hostile file could otherwise exhaust the stack
// or, through objects referenced many times, the memory. libplist also
// asserts when asked for a key or a text holding a zero character, so no
// such list reaches it.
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
// More bytes than any file of the system holds, for the file itself and for
// the texts and data read from it, a shared object counted once per reference.
constexpr uint64_t kMaxBytes = uint64_t{4} << 20;

// True when the bytes may go to the parser; else false and why. An XML list
// is read by XML's own rules, with no document type declarations of its own;
// a binary one must be whole and self-consistent.
bool withinReaderLimits(std::span<const uint8_t> bytes, std::string* error);

}  // namespace plist
