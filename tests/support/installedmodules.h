// Component modules installed where programs look for them: the components
// folder of the test's root folder.
#pragma once

#include <filesystem>
#include <initializer_list>

#include "foundation/testroot.h"

namespace testsupport {

// Copies each module file into the root's components folder, made first.
inline void InstallComponentModules(const fnd::ScopedTestRoot& root, std::initializer_list<const char*> modules) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(root.path()) / "Library" / "QuickTime";
    fs::create_directories(folder);
    for (const char* module : modules) fs::copy_file(module, folder / fs::path(module).filename());
}

}  // namespace testsupport
