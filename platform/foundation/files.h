// File-manager services on host paths. Paths of the old platform (/Library,
// /Applications, ...) go through pathInRoot() first (root.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// True when something exists at the path; *isDirectory says whether it is a
// folder. With followLinks false a symbolic link is reported as itself.
bool fileExists(const std::string& path, bool* isDirectory = nullptr, bool followLinks = true);

// Creates one folder (the parent must exist); true when it was created.
bool createDirectory(const std::string& path);

// The names in a folder, one level, in the order the file system gives them,
// without "." and ".."; nullopt when the folder cannot be listed.
std::optional<std::vector<std::string>> directoryContents(const std::string& path);

// One file under two names (a link, "..", a second spelling) is one file;
// a path with nothing at it is compared by where it leads.
bool sameFile(const std::string& a, const std::string& b);

// Last modification time; nullopt when nothing is there.
std::optional<std::time_t> modificationDate(const std::string& path, bool followLinks);

// Owns a file descriptor: closed however the scope is left.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);
    // Closes now, so that a failing close (a late write error) is seen.
    bool close();

private:
    int fd_;
};

// The whole file; nullopt (and why: the system's reason, "not a regular
// file" or "too large") when it is no regular file, cannot be read, or holds
// more than maxBytes, which is found before anything is read. readFileAt() takes the path relative to an
// open folder.
std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t maxBytes, std::string* error = nullptr);
std::optional<std::vector<uint8_t>> readFileAt(int folder, const std::string& path, size_t maxBytes,
                                               std::string* error = nullptr);

// The program's umask, read without changing it (umask() would change it for
// every thread for a moment).
mode_t currentUmask();

// The mode of a file written in place of the entry `name` of the open folder:
// the entry's own when it is a regular file of this user's, met without
// following a link, less any set-id or sticky bit; otherwise what the umask
// allows a new file.
mode_t modeForReplacement(int folder, const std::string& name);

// A new file of the open folder, readable and writable by its owner alone,
// under a name near `name` that no other entry has (`*temporary`); never
// made through a link.
FileDescriptor createTemporaryAt(int folder, const std::string& name, std::string* temporary);

// Writes through a temporary file in the same folder, flushed and renamed over
// the target, in the mode modeForReplacement() gives. False leaves any old file untouched and no temporary behind,
// with errno telling why.
// writeFileAtomicallyAt() writes the entry name of an open folder.
bool writeFileAtomically(const std::string& path, std::string_view bytes);
bool writeFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes);

// A time in local time, strftime style ("%m/%d/%Y %H:%M").
std::string formatLocalTime(std::time_t time, const char* format);

}  // namespace fnd
