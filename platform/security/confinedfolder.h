// A folder of the old platform's file system opened below the root folder,
// one path component at a time and never through a symbolic link, so that
// whatever is listed or removed in it lies inside the root however the tree
// changes meanwhile. Removal is the platform's "rm -rf" of one entry, done
// in-process: a link is removed as itself, a folder with its contents.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace security {

class ConfinedFolder {
public:
    // nullopt, with the errno value in *error, when a component is missing,
    // not a folder or a link, or the path climbs with "..".
    static std::optional<ConfinedFolder> open(const std::string& platformPath, int* error = nullptr);

    ~ConfinedFolder();
    ConfinedFolder(ConfinedFolder&& other) noexcept;
    ConfinedFolder& operator=(ConfinedFolder&& other) noexcept;
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

    // The names one level down without "." and "..", sorted by byte order
    // (this platform lists a folder in no particular order); empty when the
    // folder cannot be read.
    std::vector<std::string> entryNames() const;

    // Whether this process may add and remove entries here.
    bool isWritable() const;

    // Removes the entry and, for a folder, everything in it; 0 or the first
    // errno value met. An entry already gone counts as removed; a name that is
    // not a single component of this folder is refused with EINVAL.
    int removeEntry(const std::string& name) const;

private:
    explicit ConfinedFolder(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Whether a name is one entry of a folder: not empty, no "/", not "." or "..".
bool isSingleComponent(const std::string& name);

}  // namespace security
