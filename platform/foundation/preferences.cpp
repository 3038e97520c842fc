#include "foundation/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/files.h"
#include "foundation/folderlock.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/root.h"

namespace fnd {
namespace {

// Search order of appValue(), which is also each scope's slot.
constexpr PreferenceScope kSearchOrder[] = {
    {PreferenceUser::Current, PreferenceHost::Current},
    {PreferenceUser::Current, PreferenceHost::Any},
    {PreferenceUser::Any, PreferenceHost::Current},
    {PreferenceUser::Any, PreferenceHost::Any},
};

size_t slot(PreferenceScope scope) {
    return (scope.user == PreferenceUser::Any ? 2 : 0) + (scope.host == PreferenceHost::Any ? 1 : 0);
}

bool isFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The host's own files carry its name, as the old platform's carried its id.
std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string text = name;
    for (char& c : text) {
        if (c == '/') c = '_';
    }
    return text == "." || text == ".." ? "localhost" : text;
}

// How long a reader or writer waits for another program to let the
// preference folder go; one that holds it longer is stuck. Every reader that
// may set a file aside and every writer takes the folder's lock, in this
// process and in others.
constexpr auto kFolderLockWait = std::chrono::seconds(2);

// The folder's lock, or a line saying it stays taken.
FolderLock lockFolder(int folder, const std::string& hostFolder) {
    FolderLock lock(folder, kFolderLockWait);
    if (lock.busy())
        log(format("Preferences: %s stays locked by another program; going on without writing", hostFolder.c_str()));
    return lock;
}

// A scope's folder as the old platform names it, and its file of a domain.
std::string platformFolder(PreferenceScope scope) {
    const std::string base = scope.user == PreferenceUser::Any ? "" : homePlatformPath();
    return base + (scope.host == PreferenceHost::Any ? "/Library/Preferences" : "/Library/Preferences/ByHost");
}

std::string fileName(const std::string& domain, PreferenceScope scope) {
    return scope.host == PreferenceHost::Any ? domain + ".plist" : domain + "." + hostName() + ".plist";
}

// A scope's folder, opened below the root without following a link, so that
// nothing is read or written outside the root; with create, made when
// missing. Any failure but a missing folder is reported; *missing says
// whether the folder is simply not there.
FileDescriptor openScopeFolder(PreferenceScope scope, bool create, bool* missing = nullptr) {
    int error = 0;
    FileDescriptor folder = openFolderBelowRoot(platformFolder(scope), create, &error);
    // Made when missing, a folder still missing is a root that cannot be made.
    if (missing) *missing = !folder.valid() && error == ENOENT && !create;
    if (!folder.valid() && (error != ENOENT || create)) {
        log(format("Preferences: %s%s is not a folder inside the root (%s); not used", rootDirectory().c_str(),
                   platformFolder(scope).c_str(), std::strerror(error)));
    }
    return folder;
}

bool entryExists(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames an unreadable file of the folder out of the way under a name no
// other file has, so that it is never overwritten; false when that cannot be
// done. The path names the file in the messages.
bool setAside(int folder, const std::string& name, const std::string& path, const std::string& reason) {
    constexpr int kMaxCopies = 100;
    for (int n = 1; n <= kMaxCopies; ++n) {
        const std::string aside = name + (n == 1 ? ".corrupt" : format(".corrupt.%d", n));
        if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) {
            log(format("Preferences: %s cannot be read (%s); set aside as %s", path.c_str(), reason.c_str(),
                       aside.c_str()));
            return true;
        }
        if (errno != EEXIST) break;
    }
    log(format("Preferences: %s cannot be read (%s) and could not be set aside (%s)", path.c_str(), reason.c_str(),
               std::strerror(errno)));
    return false;
}

// The file's dictionary; empty when there is none; nullopt when it is
// unreadable and could not be set aside. The caller holds the folder lock.
std::optional<plist::Dict> readOrSetAside(int folder, const std::string& name, const std::string& path) {
    if (!entryExists(folder, name)) return plist::Dict{};
    std::string error;
    if (auto dict = plist::readDictAt(folder, name, &error)) return dict;
    if (!setAside(folder, name, path, error)) return std::nullopt;
    return plist::Dict{};
}

std::mutex identifierMutex;
std::string identifierOverride;

}  // namespace

PreferenceDomain::PreferenceDomain(std::string name) : name_(std::move(name)) {}

std::optional<std::string> PreferenceDomain::filePath(const std::string& name, PreferenceScope scope) {
    if (!isFileName(name)) return std::nullopt;
    return rootDirectory() + platformFolder(scope) + "/" + fileName(name, scope);
}

PreferenceDomain::Scoped& PreferenceDomain::loadedScope(PreferenceScope scope) {
    Scoped& s = scopes_[slot(scope)];
    if (s.loaded) return s;
    s.loaded = true;
    const auto path = filePath(name_, scope);
    if (!path) return s;
    const FileDescriptor folder = openScopeFolder(scope, false);
    const std::string name = fileName(name_, scope);
    if (!folder.valid() || !entryExists(folder.get(), name)) return s;
    const FolderLock lock = lockFolder(folder.get(), std::filesystem::path(*path).parent_path());
    // An unreadable file that stays in place is kept out of the cache; a later
    // synchronize() will refuse to write over it. Without the lock a file is
    // read but never set aside: its writer may be at work.
    if (auto dict = lock.held() ? readOrSetAside(folder.get(), name, *path) : plist::readDictAt(folder.get(), name)) {
        s.values = std::move(*dict);
    }
    return s;
}

std::optional<plist::Value> PreferenceDomain::value(const std::string& key, PreferenceScope scope) {
    std::lock_guard lock(mutex_);
    const auto& values = loadedScope(scope).values;
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::optional<plist::Value> PreferenceDomain::appValue(const std::string& key) {
    for (const auto& scope : kSearchOrder) {
        if (auto found = value(key, scope)) return found;
    }
    return std::nullopt;
}

std::optional<int64_t> PreferenceDomain::integerValue(const std::string& key, PreferenceScope scope) {
    const auto found = value(key, scope);
    return found ? plist::integerValue(*found) : std::nullopt;
}

std::optional<double> PreferenceDomain::doubleValue(const std::string& key, PreferenceScope scope) {
    const auto found = value(key, scope);
    return found ? plist::numberValue(*found) : std::nullopt;
}

std::optional<std::string> PreferenceDomain::stringValue(const std::string& key, PreferenceScope scope) {
    auto found = value(key, scope);
    if (auto* text = found ? std::get_if<std::string>(&*found) : nullptr) return std::move(*text);
    return std::nullopt;
}

void PreferenceDomain::setValue(const std::string& key, plist::Value value, PreferenceScope scope) {
    std::lock_guard lock(mutex_);
    Scoped& s = loadedScope(scope);
    s.values.insert_or_assign(key, value);
    s.changes.insert_or_assign(key, std::move(value));
}

void PreferenceDomain::removeValue(const std::string& key, PreferenceScope scope) {
    std::lock_guard lock(mutex_);
    Scoped& s = loadedScope(scope);
    if (const auto found = s.values.find(key); found != s.values.end()) s.values.erase(found);
    s.changes.insert_or_assign(key, std::nullopt);
}

bool PreferenceDomain::synchronize(PreferenceScope scope) {
    std::lock_guard lock(mutex_);
    const auto path = filePath(name_, scope);
    if (!path) {
        log(format("Preferences: \"%s\" is not a usable domain name", name_.c_str()));
        return false;
    }
    Scoped& s = scopes_[slot(scope)];
    bool missing = false;
    const FileDescriptor folder = openScopeFolder(scope, !s.changes.empty(), &missing);
    if (!folder.valid()) {
        // Nothing was ever stored in this scope, and nothing is to be.
        s.loaded = true;
        return missing && s.changes.empty();
    }

    const std::string name = fileName(name_, scope);
    const std::string hostFolder = std::filesystem::path(*path).parent_path();
    const FolderLock folderLock = lockFolder(folder.get(), hostFolder);
    if (!folderLock.held()) {
        if (!folderLock.busy()) log(format("Preferences: %s cannot be locked for writing", hostFolder.c_str()));
        return false;
    }
    auto merged = readOrSetAside(folder.get(), name, *path);
    if (!merged) return false;
    for (const auto& [key, change] : s.changes) {
        if (change) {
            merged->insert_or_assign(key, *change);
        } else if (const auto found = merged->find(key); found != merged->end()) {
            merged->erase(found);
        }
    }
    std::string error;
    if (!s.changes.empty() && !plist::writeAtomicallyAt(folder.get(), name, *merged, &error)) {
        log(format("Preferences: could not write %s (%s)", path->c_str(), error.c_str()));
        return false;
    }
    s.values = std::move(*merged);
    s.changes.clear();
    s.loaded = true;
    return true;
}

std::string currentApplicationIdentifier() {
    std::lock_guard lock(identifierMutex);
    return identifierOverride.empty() ? program_invocation_short_name : identifierOverride;
}

void setCurrentApplicationIdentifier(const std::string& identifier) {
    std::lock_guard lock(identifierMutex);
    identifierOverride = identifier;
}

}  // namespace fnd
