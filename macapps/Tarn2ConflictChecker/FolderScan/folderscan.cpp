/*
 * Lists, for each row of a table, the entries one level down in its folder whose names start with
 * the row's prefix, with Home rows resolved below the user's home, and concatenates the results in
 * row order. Each FoundPath keeps folder, name, prefix and base, so that removal can check the
 * name again and choose its rights.
 */
#include "FolderScan/folderscan.h"

#include "foundation/paths.h"
#include "foundation/root.h"
#include "security/confinedfolder.h"

namespace folderscan {

std::string FoundPath::path() const { return fnd::appendingPathComponent(folder, name); }

std::string homeFolder() {
    const std::string root = fnd::rootDirectory();
    const std::string home = fnd::homeDirectory();
    // Cuts the root's length off the front of the home path, e.g. root "/r" and home "/r/Users/a"
    // give "/Users/a"; this relies on home beginning with root.
    return home.substr(root.size());
}

std::string rowFolder(const ScanRow& row) {
    if (row.base == FolderBase::Home) return fnd::appendingPathComponent(homeFolder(), row.folder);
    return row.folder;
}

bool hasPrefix(const std::string& name, const std::string& prefix) { return name.starts_with(prefix); }

std::vector<FoundPath> getFilesMatching(const ScanRow& row) {
    std::vector<FoundPath> found;
    const std::string folderPath = rowFolder(row);
    const auto folder = security::ConfinedFolder::open(folderPath);
    // A folder that cannot be opened gives no matches rather than an error.
    if (!folder) return found;
    for (const std::string& name : folder->entryNames()) {
        if (hasPrefix(name, row.prefix)) found.push_back({folderPath, name, row.prefix, row.base});
    }
    return found;
}

std::vector<FoundPath> scanTable(std::span<const ScanRow> table) {
    std::vector<FoundPath> found;
    for (const ScanRow& row : table) {
        auto matches = getFilesMatching(row);
        found.insert(found.end(), matches.begin(), matches.end());
    }
    return found;
}

}  // namespace folderscan
