// A condition a card operation needs before it may touch the card. A failed
// one prints the assertion line the library has always printed and refuses
// the operation; it never stops the program.
#pragma once

// Prints "<unit>:<line>: failed assertion `<condition>'" to standard error
// when held is false, and answers held. The line is the caller's: the
// builtin, as a default argument, is read where the call stands (GCC and
// Clang alike, where std::source_location needs Clang 15).
bool MAVKRequire(bool held, const char* condition, const char* unit, unsigned line = __builtin_LINE());
