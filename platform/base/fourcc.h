// Four-character codes: built, compared and stored as 32-bit values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/types.h"

// The first character is the most significant byte, as in a 'v210' literal.
constexpr OSType FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Builds a code from the first four bytes of a text, padding short texts with blanks.
OSType FourCCFromText(std::string_view text);

// A code above 63 prints as its four bytes from the most significant; a
// smaller one (a plain number used in a code's place) as two blanks and its
// two decimal digits.
std::string FourCCText(OSType code);
