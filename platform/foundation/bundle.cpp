/*
 * Reads a string value from a bundle's Info.plist, trying the Contents location first and then the
 * Resources location.
 */
#include "foundation/bundle.h"

#include "foundation/files.h"
#include "foundation/paths.h"
#include "foundation/plist.h"

namespace fnd {

std::optional<std::string> bundleInfoString(const std::string& bundlePath, const std::string& key) {
    bool isFolder = false;
    if (!fileExists(bundlePath, &isFolder) || !isFolder) return std::nullopt;
    // Applications and extensions keep it under Contents, frameworks under Resources.
    for (const char* place : {"Contents/Info.plist", "Resources/Info.plist"}) {
        const std::string infoPath = appendingPathComponent(bundlePath, place);
        // The first Info.plist that exists decides the result. If it is unreadable or lacks the
        // key, the other location is not tried.
        if (!fileExists(infoPath)) continue;
        const auto info = plist::readDict(infoPath);
        if (!info) return std::nullopt;
        const auto found = info->find(key);
        if (found == info->end()) return std::nullopt;
        if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace fnd
