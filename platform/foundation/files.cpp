/*
 * Provides POSIX file helpers. FileDescriptor owns one descriptor and closes it when it is
 * replaced or destroyed. Reads are bounded by a size limit and accept only regular files. Writes
 * replace a file in one step: writeFileAtomically opens the parent folder, then
 * writeFileAtomicallyAt creates a hidden temporary file, sets its mode, writes, syncs, closes and
 * renames it over the name, and finally syncs the folder.
 */
#include "foundation/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "foundation/log.h"
#include "foundation/paths.h"

namespace fnd {
namespace {

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool statPath(const std::string& path, bool followLinks, struct stat& st) {
    return (followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// For example, "a" gives ".", "/a" gives "/", and "/x/y" gives "/x".
std::string parentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// An existing regular file owned by this user keeps its permission bits. Otherwise the new file
// gets 0666 minus the umask, so a umask of 022 gives 0644.
mode_t modeForReplacement(int folder, const std::string& name) {
    struct stat st {};
    // A link, or a file another user left at the name, says nothing of who may read what replaces it.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid()) {
        return st.st_mode & 0777;
    }
    return 0666 & ~currentUmask();
}

// The name is "." + name + "." + eight hex digits. O_EXCL never reuses an existing file. Only
// EEXIST is retried, up to 100 times; any other error returns the invalid descriptor at once with
// errno still set.
FileDescriptor createTemporaryAt(int folder, const std::string& name, std::string* temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = "." + name + format(".%08x", random());
        FileDescriptor fd(
            ::openat(folder, temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid() || errno != EEXIST) return fd;
    }
    return FileDescriptor();
}

// Reads the mask from /proc, because umask() can only read the mask by changing it. Only the first
// "Umask:" line is used.
mode_t currentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    // Unknown: no one else may read a new file.
    return 077;
}

// Self-assignment is a no-op. Otherwise the descriptor held so far is closed before this one takes
// over other's.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

// Gives up ownership without closing; the caller must close the returned descriptor.
int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// Returns false when nothing was held or close fails. Either way, nothing is held afterwards.
bool FileDescriptor::close() {
    const int fd = release();
    return fd >= 0 && ::close(fd) == 0;
}

// *isDirectory is false when the path does not exist.
bool fileExists(const std::string& path, bool* isDirectory, bool followLinks) {
    struct stat st {};
    const bool exists = statPath(path, followLinks, st);
    if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

// The process umask further limits the 0777 mode.
bool createDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

// Names come in the order readdir returns them, without "." and "..". nullopt when the folder
// cannot be opened.
std::optional<std::vector<std::string>> directoryContents(const std::string& path) {
    std::unique_ptr<DIR, DirClose> dir(::opendir(path.c_str()));
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // When both paths exist, following links, they are compared by device and inode.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea, eb;
    // Otherwise the normalized paths are compared, so names of files not yet created can still
    // match.
    const auto ra = std::filesystem::weakly_canonical(a, ea), rb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ra == rb;
}

std::optional<std::time_t> modificationDate(const std::string& path, bool followLinks) {
    struct stat st {};
    if (!statPath(path, followLinks, st)) return std::nullopt;
    return st.st_mtime;
}

std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes, std::string* error) {
    return readFileAt(AT_FDCWD, path, maxBytes, error);
}

std::optional<std::vector<uint8_t>> readFileAt(int folder, const std::string& path, size_t maxBytes,
                                               std::string* error) {
    const auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    // The reason alone: callers say what could not be read.
    const auto failed = [&fail]() { return fail(std::strerror(errno)); };
    // Non-blocking, so that a FIFO put where a file should be cannot hang the reader.
    FileDescriptor fd(::openat(folder, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return failed();
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes) return fail("too large");
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed();
        }
        if (n == 0) return bytes;
        // A file growing while it is read is held to the same bound.
        if (static_cast<size_t>(n) > maxBytes - bytes.size()) return fail("too large");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    const FileDescriptor folder(::open(parentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && writeFileAtomicallyAt(folder.get(), lastPathComponent(path), bytes);
}

bool writeFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes) {
    std::string temp;
    FileDescriptor fd = createTemporaryAt(folder, name, &temp);
    if (!fd.valid()) return false;
    // The temporary file must be closed before the rename so that any error from close is noticed
    // first.
    const bool written = ::fchmod(fd.get(), modeForReplacement(folder, name)) == 0 && writeAll(fd.get(), bytes) &&
                         ::fsync(fd.get()) == 0 && fd.close() &&
                         ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0;
    if (!written) {
        // errno is saved before unlinkat so the caller sees why the first step failed. The
        // temporary file is removed on every failure.
        const int error = errno;
        ::unlinkat(folder, temp.c_str(), 0);
        errno = error;
        return false;
    }
    // Makes the rename itself durable; the file is in place whether or not this works.
    ::fsync(folder);
    return true;
}

std::string formatLocalTime(std::time_t time, const char* format) {
    std::tm local {};
    if (!::localtime_r(&time, &local)) return {};
    char text[256];
    // strftime returns 0 when the result does not fit in 256 bytes, and an empty string is
    // returned then.
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace fnd
