/*
 * Scans a folder for shared-object modules, loads each with dlopen, finds its exported
 * registration function and calls it, reporting which modules registered and why the others were
 * skipped. A set of canonical paths, kept for the whole process under its own mutex, stops a
 * module from being loaded twice across calls.
 */
#include "quicktime/components/componentmodules.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "foundation/log.h"
#include "foundation/root.h"

namespace quicktime {

namespace {

using RegisterFunction = OSErr (*)();

std::vector<std::string> ModulesIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    // Any iterator error ends the scan quietly, so a missing or unreadable folder yields no paths.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        // is_regular_file follows symbolic links, so a link to a module file is listed too.
        if (path.extension() == ".so" && it->is_regular_file(ec)) paths.push_back(path.string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The reason a module was skipped, or empty when it registered. Modules that
// registered stay loaded: their components' code lives in them.
std::string LoadModule(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so unresolved symbols fail here, and RTLD_LOCAL
    // keeps the module's own symbols out of the global lookup.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        return why ? why : "cannot be loaded";
    }
    const auto registerModule = reinterpret_cast<RegisterFunction>(dlsym(module, "TarnRegisterComponentModule"));
    if (!registerModule) {
        // The module is closed only in this case; after its registration function has run it stays
        // loaded even if it answered an error.
        dlclose(module);
        return "has no TarnRegisterComponentModule";
    }
    const OSErr err = registerModule();
    if (err != noErr) return fnd::format("registration failed with %d", err);
    return {};
}

}  // namespace

ComponentModuleReport LoadComponentModules(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> seen;
    std::lock_guard guard(lock);
    ComponentModuleReport report;
    for (const std::string& path : ModulesIn(folder)) {
        std::error_code ec;
        const std::string key = std::filesystem::weakly_canonical(path, ec).string();
        // Falls back to the raw path when canonicalisation fails; the path is marked seen before
        // loading, so a module that failed is not tried again.
        if (!seen.insert(ec ? path : key).second) continue;
        const std::string why = LoadModule(path);
        if (why.empty()) {
            report.loaded.push_back(path);
        } else {
            const std::string line = "Component module " + path + " skipped: " + why;
            fnd::log(line);
            report.failed.push_back(line);
        }
    }
    return report;
}

ComponentModuleReport LoadInstalledComponentModules() {
    const auto folder = fnd::pathInRoot(kComponentsFolder);
    // Without a root folder the report is empty.
    if (!folder) return {};
    return LoadComponentModules(*folder);
}

}  // namespace quicktime
