// Component modules: each component of the suite also builds as a loadable
// module, installed in the components folder ("/Library/QuickTime" under the
// root folder). A module exports one registration function,
// TarnRegisterComponentModule, which registers its components with the
// program's component manager and answers noErr.
//
// The component manager, the memory registry, the process signature, the
// device library's shared driver connections and the simulated bus belong
// to the program: a module is linked without them and uses the program's
// (the program exports its symbols), or its registrations would land in a
// registry of its own.
#pragma once

#include <string>
#include <vector>

#include "quicktime/toolbox/types.h"

extern "C" __attribute__((visibility("default"))) OSErr TarnRegisterComponentModule();

namespace quicktime {

constexpr const char* kComponentsFolder = "/Library/QuickTime";

struct ComponentModuleReport {
    std::vector<std::string> loaded;  // paths of the modules that registered
    std::vector<std::string> failed;  // one line per module skipped, with why
};

// Loads every module ("*.so", in name order) of the folder once per process
// and calls its registration function; a module that cannot be loaded, has
// no registration function or answers an error is logged and skipped.
ComponentModuleReport LoadComponentModules(const std::string& folder);
// The same for the root folder's components folder.
ComponentModuleReport LoadInstalledComponentModules();

}  // namespace quicktime
