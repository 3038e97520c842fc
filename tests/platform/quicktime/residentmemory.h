// How much of the process's memory has its pages, for tests of memory
// faulted in ahead of need.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace movietest {

// The process's resident bytes.
inline uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(::sysconf(_SC_PAGESIZE));
}

}  // namespace movietest
