// A condition a card operation needs before it may touch the card. A failed
// one prints the assertion line the library has always printed and refuses
// the operation; it never stops the program.
#pragma once

#include <source_location>

// Prints "<unit>:<line>: failed assertion `<condition>'" to standard error
// when held is false, and answers held.
bool MAVKRequire(bool held, const char* condition, const char* unit,
                 std::source_location where = std::source_location::current());
