// The scan of fixed folders for entries whose names begin with a prefix: one
// level of each folder, in table order, each folder's matches sorted by name.
// Folders are old-platform paths, opened below the root folder without
// following links (security/confinedfolder.h).
#pragma once

#include <span>
#include <string>
#include <vector>

namespace folderscan {

// Where a row's folder lies: among the system's folders, removed with the
// administrator's right, or in the user's home, removed as the user.
enum class FolderBase { System, Home };

struct ScanRow {
    const char* prefix;
    const char* folder;  // absolute, or below the home folder for Home rows
    FolderBase base = FolderBase::System;
};

// One entry found, with the row it answers to.
struct FoundPath {
    std::string folder;  // old-platform path
    std::string name;
    std::string prefix;
    FolderBase base = FolderBase::System;

    // folder + "/" + name, as the lists show and the logs name it.
    std::string path() const;
    friend bool operator==(const FoundPath&, const FoundPath&) = default;
};

// The user's home folder as an old-platform path ("/Users/<login name>").
std::string homeFolder();

// The row's folder as an old-platform path.
std::string rowFolder(const ScanRow& row);

// Whether a name begins with the prefix, byte for byte (case counts).
bool hasPrefix(const std::string& name, const std::string& prefix);

// The folder's entries whose names begin with the prefix; nothing when the
// folder is missing or cannot be read.
std::vector<FoundPath> getFilesMatching(const ScanRow& row);

// Every row's matches, appended in table order.
std::vector<FoundPath> scanTable(std::span<const ScanRow> table);

}  // namespace folderscan
