/*
 * Maps the old platform's paths into a host folder, the root, and keeps what is opened or named
 * inside it. rootDirectory() takes the root from setRootDirectory(), else from TARN_ROOT, else
 * from a folder under the home, made absolute and created on demand. openFolderBelowRoot() walks a
 * path one folder at a time from a descriptor of the root, never following a link. pathInRoot()
 * resolves ".." as text, then follows every link to check that the result still lies inside the
 * root. rootMutex guards the override, which every root lookup reads first.
 */
#include "foundation/root.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/log.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

std::mutex rootMutex;
// Empty means no override, so rootDirectory() falls back to the environment.
std::string rootOverride;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The effective user's account name, else USER, else "user".
std::string loginName() {
    std::string name;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) name = pw->pw_name;
    if (name.empty()) name = environment("USER");
    // The name becomes a folder name: nothing that could step elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) name = "user";
    return name;
}

// HOME first, then the account's home folder, then "/tmp", so the result is never empty.
std::string userHome() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    return home.empty() ? "/tmp" : home;
}

std::string absoluteFolder(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Where a path leads once every link on it is followed, dangling ones too
// (creating a file through a dangling link creates its target). nullopt on a
// loop or an unreadable link.
std::optional<fs::path> followLinks(const std::string& path) {
    constexpr int kMaxLinks = 40;
    std::deque<std::string> pending;
    for (const auto& part : fs::path(path)) pending.push_back(part.string());
    fs::path current = "/";
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part.empty() || part == "." || part == "/") continue;
        // ".." climbs from the path resolved so far; with l -> /x/y, "/a/l/.." ends at "/x".
        if (part == "..") {
            current = current.parent_path();
            continue;
        }
        const fs::path next = current / part;
        struct stat st {};
        // A part that is missing or not a link is kept as it is, so a path not yet made still
        // resolves.
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            current = next;
            continue;
        }
        if (++links > kMaxLinks) return std::nullopt;
        std::error_code ec;
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) return std::nullopt;
        // An absolute target starts again from "/"; a relative one is read from the link's folder.
        if (target.is_absolute()) current = "/";
        std::vector<std::string> targetParts;
        for (const auto& t : target) targetParts.push_back(t.string());
        // The target's parts go in front of what remains: "/a/l/c" with l -> b/d walks a, b, d, c.
        pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
    }
    return current;
}

bool isWithin(const fs::path& path, const fs::path& root) {
    // The comparison is by component, so "/r/rootx" is not within "/r/root", although a string
    // prefix test would say it is.
    const auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return mismatch.first == root.end();
}

}  // namespace

std::string rootDirectory() {
    {
        std::lock_guard lock(rootMutex);
        if (!rootOverride.empty()) return rootOverride;
    }
    std::string root = environment("TARN_ROOT");
    if (root.empty()) root = userHome() + "/.local/share/tarn/root";
    root = absoluteFolder(root);
    std::error_code ec;
    // Failures are ignored here; checkRootAtStart() reports them.
    fs::create_directories(root, ec);
    return root;
}

bool checkRootAtStart() {
    const std::string root = rootDirectory();
    const std::string named =
        environment("TARN_ROOT").empty() ? "TARN_ROOT (unset, so " + root + ")" : "TARN_ROOT " + root;
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        // rootDirectory() made it unless it cannot be made: trying again tells why.
        std::error_code ec;
        fs::create_directories(root, ec);
        log(format("%s cannot be made (%s); nothing would be kept: stopping", named.c_str(),
                   ec ? ec.message().c_str() : std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        log(format("%s is not a folder; nothing would be kept: stopping", named.c_str()));
        return false;
    }
    // Missing rights only warn; the root is still usable for reading.
    if (::access(root.c_str(), R_OK | W_OK | X_OK) != 0) {
        log(format("%s cannot be written (%s): settings are read, but changes are not kept", named.c_str(),
                   std::strerror(errno)));
    }
    return true;
}

// A platform path, not a host path; homeDirectory() puts the root in front of it.
std::string homePlatformPath() { return "/Users/" + loginName(); }

std::string homeDirectory() {
    const std::string home = rootDirectory() + homePlatformPath();
    std::error_code ec;
    fs::create_directories(home, ec);
    return home;
}

FileDescriptor openFolderBelowRoot(const std::string& platformPath, bool create, int* error) {
    std::vector<std::string> components;
    size_t start = 0;
    // Using "<=" takes the part after the last slash. Empty parts and "." are skipped, and ".." is
    // refused instead of resolved.
    while (start <= platformPath.size()) {
        const size_t slash = std::min(platformPath.find('/', start), platformPath.size());
        std::string part = platformPath.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (error) *error = EINVAL;
            return FileDescriptor();
        }
        components.push_back(std::move(part));
    }

    FileDescriptor current(::open(rootDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int openError = errno;
    for (size_t i = 0; current.valid() && i < components.size(); ++i) {
        const char* name = components[i].c_str();
        // Folders on the way are opened only as paths; the last one is opened for reading.
        // O_NOFOLLOW together with O_DIRECTORY keeps a link in any part from being followed.
        const int flags = (i + 1 == components.size() ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(current.get(), name, flags);
        // EEXIST still opens the folder, because another process may have made it in between.
        if (next < 0 && errno == ENOENT && create && (::mkdirat(current.get(), name, 0777) == 0 || errno == EEXIST)) {
            next = ::openat(current.get(), name, flags);
        }
        // Holds the errno of the last step, and it is reported only when that step failed.
        openError = errno;
        current.reset(next);
    }
    if (!current.valid() && error) *error = openError;
    return current;
}

std::optional<std::string> pathInRoot(const std::string& platformPath) {
    // ".." is resolved by itself first: it may not climb above the root even
    // where the folders it passes do not exist.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= platformPath.size()) {
        const auto slash = std::min(platformPath.find('/', start), platformPath.size());
        const std::string part = platformPath.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        // Each ".." drops the last part kept; one that would climb above the root, as in
        // "a/../../b", is refused.
        if (part != "..") {
            parts.push_back(part);
        } else if (parts.empty()) {
            return std::nullopt;
        } else {
            parts.pop_back();
        }
    }
    const std::string root = rootDirectory();
    std::string path = root;
    for (const auto& part : parts) path += "/" + part;

    // Then every link on the way, the last one included, must stay inside.
    const auto realRoot = followLinks(root);
    const auto real = followLinks(path);
    if (!realRoot || !real || !isWithin(*real, *realRoot)) return std::nullopt;
    return path;
}

std::string setRootDirectory(const std::string& hostPath) {
    std::lock_guard lock(rootMutex);
    std::string previous = std::move(rootOverride);
    // An empty path clears the override; the previous one is returned so that the caller can
    // restore it.
    rootOverride = hostPath.empty() ? std::string() : absoluteFolder(hostPath);
    return previous;
}

}  // namespace fnd
