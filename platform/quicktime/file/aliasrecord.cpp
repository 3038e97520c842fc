/*
 * Builds an alias record as bytes: a zero-filled fixed part of big-endian fields naming the
 * volume, the file and the folder counts, followed by tagged paths. The total length is written
 * back into the fixed part at the end. The volume is the deepest folder where the target's path
 * changes device, and names are converted to the ':'-separated form before they are stored.
 */
#include "quicktime/file/aliasrecord.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>

#include "base/byteorder.h"

namespace quicktime {

namespace {

constexpr size_t kFixedPart = 150;
constexpr int16_t kAbsolutePathTag = 2;
constexpr int16_t kPosixPathTag = 18;
constexpr int16_t kEndTag = -1;
constexpr size_t kVolumeNameField = 27, kFileNameField = 63;
constexpr uint32_t kHfsPlusSignature = 0x482B;  // 'H+'

// Empty components are skipped, so "//a//b/" yields only a and b.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// How many leading components lie on the root's file system: the rest lie
// below the mount point that ends there.
size_t MountDepth(const std::vector<std::string>& parts) {
    struct stat below;
    std::string path;
    size_t depth = 0;
    if (::stat("/", &below) != 0) return 0;
    // The last component, the file itself, is never checked. Example: [Volumes, Disk, x, f.mov]
    // with Disk on its own device gives depth 2, so the volume is Disk and the absolute path is
    // "Disk:x:f.mov".
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        struct stat here;
        // A folder that cannot be stat'd ends the walk, and the depth found so far is kept.
        if (::stat(path.c_str(), &here) != 0) break;
        if (here.st_dev != below.st_dev) depth = i + 1;
        below = here;
    }
    return depth;
}

// A name of the platform's path form: ':' separates, so a name's own ':' is stored as '/'.
std::string HfsName(std::string name) {
    std::replace(name.begin(), name.end(), ':', '/');
    return name;
}

void PutText(std::vector<uint8_t>& record, size_t at, const std::string& text, size_t field) {
    // Stored as a length byte followed by at most `field` bytes; longer text is cut off.
    const size_t length = std::min(text.size(), field);
    record[at] = static_cast<uint8_t>(length);
    std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

void PutTag(std::vector<uint8_t>& record, int16_t tag, const std::string& text) {
    const size_t length = std::min<size_t>(text.size(), 0xFFFF);
    uint8_t header[4];
    store_be16(header, static_cast<uint16_t>(tag));
    store_be16(header + 2, static_cast<uint16_t>(length));
    record.insert(record.end(), header, header + 4);
    record.insert(record.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    // Odd-length text gets a pad byte, so the next tag starts at an even offset.
    if (length & 1) record.push_back(0);
}

}  // namespace

std::vector<uint8_t> FileAliasRecord(const std::string& target, const std::string& aliasFile) {
    const std::vector<std::string> to = Components(target), from = Components(aliasFile);
    size_t common = 0;
    while (common + 1 < to.size() && common + 1 < from.size() && to[common] == from[common]) ++common;
    const size_t mount = MountDepth(to);
    // With no mount found below the root, the volume is "/" and every component follows it.
    const std::string volume = mount == 0 ? "/" : HfsName(to[mount - 1]);
    std::string absolute = volume;
    for (size_t i = mount; i < to.size(); ++i) absolute += ":" + HfsName(to[i]);

    std::vector<uint8_t> record(kFixedPart, 0);
    store_be16(&record[6], 2);  // version; kind 0: a file
    PutText(record, 10, volume, kVolumeNameField);
    store_be16(&record[42], kHfsPlusSignature);
    PutText(record, 50, to.empty() ? std::string() : HfsName(to.back()), kFileNameField);
    // The levels up from the alias's file to the folder both share, and down from there to the target.
    store_be16(&record[130], static_cast<uint16_t>(std::min<size_t>(from.size() - common, 0xFFFF)));
    // Example: target /a/b/t.mov and alias /a/c/r.mov share only a, so both counts are 2.
    store_be16(&record[132], static_cast<uint16_t>(std::min<size_t>(to.size() - common, 0xFFFF)));
    PutTag(record, kAbsolutePathTag, absolute);
    PutTag(record, kPosixPathTag, target);
    PutTag(record, kEndTag, {});
    // This is written only after every tag is appended, so it holds the whole record's length.
    store_be16(&record[4], static_cast<uint16_t>(std::min<size_t>(record.size(), 0xFFFF)));
    return record;
}

}  // namespace quicktime
