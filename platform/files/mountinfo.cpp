/*
 * Turns the text of the kernel's mount table into entries and picks from them the mounts that can
 * serve as volumes. parseMountInfo splits each line on blanks and checks its shape. It decodes the
 * kernel's octal escapes in the mount point, type and source. volumeMounts then drops pseudo file
 * systems and keeps one mount per device. The two name tables are matched whole and case by case,
 * so a type such as "fuse.sshfs" must be listed exactly as the kernel writes it.
 */
#include "files/mountinfo.h"

#include <algorithm>
#include <map>

namespace files {

namespace {

constexpr std::string_view kPseudoFileSystems[] = {
    "proc",     "sysfs",     "devpts",     "devtmpfs",    "cgroup",  "cgroup2",   "securityfs",
    "debugfs",  "tracefs",   "pstore",     "bpf",         "mqueue",  "hugetlbfs", "configfs",
    "fusectl",  "autofs",    "binfmt_misc", "nsfs",       "efivarfs", "rpc_pipefs", "selinuxfs",
    "devfs",     "fuse.gvfsd-fuse", "fuse.portal", "nfsd",  "sockfs",  "pipefs",
};

constexpr std::string_view kNetworkFileSystems[] = {
    "nfs",   "nfs4",    "cifs",   "smb3",    "smbfs",     "afs",       "ceph",  "glusterfs",
    "9p",    "fuse.sshfs", "davfs", "fuse.davfs2", "ncpfs", "coda",    "lustre", "fuse.glusterfs",
};

// A linear search that works for any array of string_views, as both tables are.
bool listed(std::string_view name, const auto& table) {
    return std::find(std::begin(table), std::end(table), name) != std::end(table);
}

// The kernel writes blanks, tabs, line ends and backslashes in a path as a
// backslash and three octal digits.
std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // All three digits must lie inside the field. A backslash with fewer than three characters
        // after it, or one not followed by three octal digits, is copied as it stands. Example:
        // "my\040disk" becomes "my disk", since the digits 0, 4, 0 give 32.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos >= line.size()) break;
        // find gives npos on the last field, which min clamps to the line's end.
        const size_t end = std::min(line.find(' ', pos), line.size());
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a line end is still read; pos then passes the end and stops the
        // loop.
        const size_t end = std::min(text.find('\n', pos), text.size());
        const auto fields = splitBlanks(text.substr(pos, end - pos));
        pos = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // The six fixed fields must come before the separator, and at least the type and source
        // must come after it.
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
            fields.end() - dash < 3) {
            continue;
        }
        // Skips lines whose device has no "major:minor" colon or whose mount point is not an
        // absolute path.
        if (fields[2].find(':') == std::string_view::npos || fields[4].empty() || fields[4][0] != '/') {
            continue;
        }
        // The fields are copied into owned strings, because the views point into text.
        entries.push_back({std::string(fields[2]), unescape(fields[4]), unescape(dash[1]), unescape(dash[2])});
    }
    return entries;
}

bool isPseudoFileSystem(std::string_view fsType) { return listed(fsType, kPseudoFileSystems); }

bool isNetworkFileSystem(std::string_view fsType) { return listed(fsType, kNetworkFileSystems); }

// byDevice maps each device to its slot in volumes, so devices keep their order of first
// appearance. Example: a mount of device 8:1 at /home/u/x after 8:1 at / is dropped, because "/"
// is shorter. A later, shorter mount replaces the kept one in that same slot.
std::vector<MountEntry> volumeMounts(const std::vector<MountEntry>& entries) {
    std::vector<MountEntry> volumes;
    std::map<std::string, size_t> byDevice;
    for (const auto& entry : entries) {
        if (isPseudoFileSystem(entry.fsType)) continue;
        const auto found = byDevice.find(entry.device);
        if (found == byDevice.end()) {
            byDevice.emplace(entry.device, volumes.size());
            volumes.push_back(entry);
        } else if (entry.mountPoint.size() < volumes[found->second].mountPoint.size()) {
            volumes[found->second] = entry;
        }
    }
    return volumes;
}

}  // namespace files
