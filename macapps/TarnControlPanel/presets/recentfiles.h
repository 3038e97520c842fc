// The recent picture files of the Control and DS Keyer tabs: a list of
// paths in the user defaults, newest last, and the pop-up items that show
// it between a "choose a file" item and the pop-up's last two items (a
// separator and the clear item).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "appkit/popupbutton.h"

// The user-defaults file is outside input: only texts count, and a list
// grown past the limit keeps its newest entries.
std::vector<std::string> LoadRecentFiles(const char* key, size_t limit);
void StoreRecentFiles(const char* key, const std::vector<std::string>& files);

struct RecentFileAdded {
    size_t index;    // the path's entry
    bool isNew;      // the path was not listed before
    size_t dropped;  // the oldest entries dropped to make room
};

// A listed path keeps its entry; a new one goes last, the oldest entries
// dropped while the list holds `limit` or more.
RecentFileAdded AddRecentFile(std::vector<std::string>& files, const std::string& path, size_t limit);

// Rewrites the file items: one per entry, titled with the file's name and
// tagged firstTag + i, after the separator that follows the chooser item.
void FillRecentFileItems(appkit::PopUpButton& popup, int chooserIndex, const std::vector<std::string>& files,
                         int firstTag, appkit::MenuItemValidator* target);
