/*
 * Writes found paths into a text view: a heading line whenever the folder differs from the
 * previous entry's, then an indented line per entry, inserting each piece at the selection and
 * colouring only its characters. Because headings depend on consecutive entries, paths must be
 * grouped by folder to get one heading per folder.
 */
#include "FolderScan/pathlist.h"

#include "appkit/attributedstring.h"

namespace folderscan {

void clearForInsertion(appkit::TextView& view) {
    view.setEditable(true);
    view.selectAll();
    view.deleteSelection();
}

void endInsertion(appkit::TextView& view) { view.setEditable(false); }

void insertColoured(appkit::TextView& view, std::string_view text, std::optional<appkit::Color> color) {
    // The insertion point before the text goes in; the colour range is measured in UTF-16 units,
    // so "é" spans 1 unit though it is 2 UTF-8 bytes.
    const size_t start = view.selectedRange().location;
    view.insertText(text);
    if (color) view.setTextColor(*color, {start, appkit::utf16FromUtf8(text).size()});
}

bool showPathList(appkit::TextView& view, const std::vector<FoundPath>& paths, const PathListStyle& style) {
    clearForInsertion(view);
    // Points into paths, which stays unchanged throughout the loop.
    const std::string* lastFolder = nullptr;
    for (const FoundPath& found : paths) {
        if (!lastFolder || *lastFolder != found.folder) {
            // The blank line goes only before the second and later headings.
            if (lastFolder) insertColoured(view, "\n", style.folderColor);
            insertColoured(view, found.folder, style.folderColor);
            insertColoured(view, "\n", style.folderColor);
            lastFolder = &found.folder;
        }
        insertColoured(view, std::string(style.fileIndent) + found.name + "\n", style.fileColor);
    }
    if (paths.empty()) insertColoured(view, style.emptyText, style.emptyColor);
    view.scrollPoint({0, 0});
    endInsertion(view);
    return !paths.empty();
}

}  // namespace folderscan
