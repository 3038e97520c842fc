// Bundles: a folder with an information property list.
#pragma once

#include <optional>
#include <string>

namespace fnd {

// A string of a bundle's information dictionary ("CFBundleShortVersionString")
// read from <bundle>/Contents/Info.plist, or <bundle>/Resources/Info.plist for
// a framework. nullopt when the path is not a folder, has no readable
// information file, or the key is missing or not a string.
std::optional<std::string> bundleInfoString(const std::string& bundlePath, const std::string& key);

}  // namespace fnd
