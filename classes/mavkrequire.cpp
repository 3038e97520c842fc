#include "classes/mavkrequire.h"

#include <cstdio>

bool MAVKRequire(bool held, const char* condition, const char* unit, std::source_location where) {
    if (!held) {
        std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", unit,
                     static_cast<unsigned>(where.line()), condition);
    }
    return held;
}
