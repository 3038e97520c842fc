// The mount table reader: any text gives entries whose mount points start at
// the root, and the volume list made from them holds one mount per device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "files/mountinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = files::parseMountInfo(text);
    for (const auto& entry : entries) {
        if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') std::abort();
    }
    std::set<std::string> devices;
    for (const auto& mount : files::volumeMounts(entries)) {
        if (!devices.insert(mount.device).second || files::isPseudoFileSystem(mount.fsType)) std::abort();
    }
    return 0;
}
