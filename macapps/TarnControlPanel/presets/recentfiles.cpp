/*
 * Keeps a list of recent paths in the user defaults, oldest first, and mirrors it into a pop-up's
 * items.
 */
#include "TarnControlPanel/presets/recentfiles.h"

#include <algorithm>
#include <variant>

#include "foundation/paths.h"
#include "foundation/userdefaults.h"

std::vector<std::string> LoadRecentFiles(const char* key, size_t limit) {
    std::vector<std::string> files;
    for (const plist::Value& value : fnd::UserDefaults::standard().arrayForKey(key)) {
        if (const auto* path = std::get_if<std::string>(&value)) files.push_back(*path);
    }
    // Drops from the front, where the oldest entries are: 12 stored paths with a limit of 10 lose
    // the first 2.
    if (files.size() > limit) files.erase(files.begin(), files.end() - std::ptrdiff_t(limit));
    return files;
}

void StoreRecentFiles(const char* key, const std::vector<std::string>& files) {
    fnd::UserDefaults::standard().setObject(key, plist::Array(files.begin(), files.end()));
}

RecentFileAdded AddRecentFile(std::vector<std::string>& files, const std::string& path, size_t limit) {
    const auto listed = std::find(files.begin(), files.end(), path);
    // A path already listed is not moved, so the list keeps its order.
    if (listed != files.end()) return {size_t(listed - files.begin()), false, 0};
    size_t dropped = 0;
    // Makes room for one more entry: with limit 3 and 3 entries the first is dropped, and a limit
    // of 0 empties the list and then still adds the path.
    while (!files.empty() && files.size() + 1 > limit) {
        files.erase(files.begin());
        ++dropped;
    }
    files.push_back(path);
    return {files.size() - 1, true, dropped};
}

void FillRecentFileItems(appkit::PopUpButton& popup, int chooserIndex, const std::vector<std::string>& files,
                         int firstTag, appkit::MenuItemValidator* target) {
    // Removes the old file items, each found at chooserIndex + 2. With 10 items and the chooser at
    // 1, items 3 to 7 go, keeping the separator and the last two items.
    for (int n = popup.numberOfItems() - chooserIndex - 4; n > 0; --n) popup.removeItemAtIndex(chooserIndex + 2);
    for (size_t i = 0; i < files.size(); ++i) {
        const int index = chooserIndex + 2 + int(i);
        popup.insertItemWithTitle(fnd::lastPathComponent(files[i]), index);
        popup.itemAtIndex(index)->setTag(firstTag + int(i));
        popup.itemAtIndex(index)->setTarget(target);
    }
}
