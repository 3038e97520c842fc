/*
 * Lists and removes entries through a folder descriptor opened below the root, so every name is
 * resolved relative to that descriptor rather than through a path. Removal walks depth-first with
 * fstatat and openat and never follows a link. It reports the first errno met, yet still tries
 * every sibling, and an entry that vanishes meanwhile counts as removed.
 */
#include "security/confinedfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "foundation/root.h"

namespace security {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The names of an open folder; the descriptor is the caller's.
std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a fresh
    // descriptor is opened to leave the caller's one open.
    const int own = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return names;
    DirHandle dir(::fdopendir(own));
    if (!dir) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int errorUnlessGone(int error) { return error == ENOENT ? 0 : error; }

// Removes one entry of the folder, descending without ever following a link:
// a folder swapped for a link after the look fails to open rather than lead
// elsewhere.
int removeTree(int parentFd, const std::string& name) {
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link is seen as itself, so a link to a folder takes the unlink
    // path below.
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errorUnlessGone(errno);
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name.c_str(), 0) == 0 ? 0 : errorUnlessGone(errno);

    fnd::FileDescriptor folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return errorUnlessGone(errno);
    int firstError = 0;
    for (const std::string& child : namesIn(folder.get())) {
        const int error = removeTree(folder.get(), child);
        // Later children are still removed after a failure; only the first error is kept.
        if (firstError == 0) firstError = error;
    }
    // When a child was left behind this fails with ENOTEMPTY, but the child's error is already the
    // one answered.
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && firstError == 0) firstError = errorUnlessGone(errno);
    return firstError;
}

}  // namespace

bool isSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<ConfinedFolder> ConfinedFolder::open(const std::string& platformPath, int* error) {
    fnd::FileDescriptor folder = fnd::openFolderBelowRoot(platformPath, false, error);
    if (!folder.valid()) return std::nullopt;
    return ConfinedFolder(folder.release());
}

ConfinedFolder::~ConfinedFolder() {
    if (fd_ >= 0) ::close(fd_);
}

ConfinedFolder::ConfinedFolder(ConfinedFolder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::vector<std::string> ConfinedFolder::entryNames() const { return namesIn(fd_); }

// AT_EACCESS checks the effective ids. X_OK is asked for as well, since entries cannot be reached
// without search permission.
bool ConfinedFolder::isWritable() const { return ::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0; }

int ConfinedFolder::removeEntry(const std::string& name) const {
    if (!isSingleComponent(name)) return EINVAL;
    return removeTree(fd_, name);
}

}  // namespace security
