/*
 * Checks a condition and, when it fails, prints the assertion line to standard error and reports
 * the failure to the caller.
 */
#include "classes/mavkrequire.h"

#include <cstdio>

bool MAVKRequire(bool held, const char* condition, const char* unit, unsigned line) {
    if (!held) std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", unit, line, condition);
    return held;
}
