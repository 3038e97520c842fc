// The kernel's mount table (/proc/self/mountinfo) read as the volumes a disk
// test may use: real and in-memory file systems, one per device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace files {

struct MountEntry {
    std::string device;      // "major:minor"
    std::string mountPoint;  // with the kernel's octal escapes decoded
    std::string fsType;
    std::string source;
};

// Every well-formed line of the table, in order; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Kernel interfaces (proc, sysfs, cgroup, ...) that hold no user files.
bool isPseudoFileSystem(std::string_view fsType);
// File systems reached over a network.
bool isNetworkFileSystem(std::string_view fsType);

// The mounts that can be volumes: no pseudo file systems, and one mount per
// device, the one with the shortest mount point (the first of equals).
std::vector<MountEntry> volumeMounts(const std::vector<MountEntry>& entries);

}  // namespace files
