// The found paths as a grouped list in a text view: a line for each folder
// and under it a line for each entry, indented, with an empty line between
// folders; every piece coloured over exactly its own characters.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "FolderScan/folderscan.h"
#include "appkit/color.h"
#include "appkit/textview.h"

namespace folderscan {

struct PathListStyle {
    appkit::Color folderColor;
    appkit::Color fileColor;
    std::string_view fileIndent;
    std::string_view emptyText;
    std::optional<appkit::Color> emptyColor;  // the view's own when absent
};

// Makes the view editable and empties it, as the user would (select all, delete).
void clearForInsertion(appkit::TextView& view);

// Makes the view read-only again once its text is in: a list the user reads,
// not one to type into.
void endInsertion(appkit::TextView& view);

// Inserts the text at the selection, coloured (or in the view's own colour).
void insertColoured(appkit::TextView& view, std::string_view text, std::optional<appkit::Color> color);

// Replaces the view's text with the list, scrolls to the top and leaves the
// view read-only; answers whether any path was listed (else the empty text
// is shown).
bool showPathList(appkit::TextView& view, const std::vector<FoundPath>& paths, const PathListStyle& style);

}  // namespace folderscan
