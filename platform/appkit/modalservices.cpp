/*
 * Switches the shared services, keeps the sheet handlers, and turns what a backend's open or save
 * panel returns into the answer the caller gets. beginSheet keeps a handler, keyed by the sheet
 * window, only when the window took the sheet, and endSheet takes it out before calling it, so
 * each handler runs at most once. runOpenPanel and runSavePanel fill in the starting folder and
 * pass the options to showOpenPanel or showSavePanel. Their callbacks filter or complete the
 * paths, remember the folder of the first path kept, and report Cancel when nothing remains. Both
 * panels share the last folder as one static value.
 */
#include "appkit/modalservices.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "appkit/window.h"

namespace appkit {

namespace {
// Null stands for the Qt services; only setShared changes it.
ModalServices* g_shared = nullptr;

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The folder of the last file a panel was answered with: the next panel
// opens there, as a person expects; the first in the user's home.
std::string& lastFolder() {
    // A function-local static shared by both panels; it stays empty until some panel has been
    // answered with a path.
    static std::string folder;
    return folder;
}

std::string userHome() {
    // HOME wins when it is set and not empty; otherwise the password entry's home; failing both,
    // "/".
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

std::string startingFolder(const std::string& asked) {
    if (!asked.empty()) return asked;
    return lastFolder().empty() ? userHome() : lastFolder();
}

void rememberFolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "report.txt" has an empty parent, so it leaves the remembered folder as
    // it was.
    if (!folder.empty()) lastFolder() = folder.string();
}
}  // namespace

ModalServices& ModalServices::shared() { return g_shared ? *g_shared : qtModalServices(); }

ModalServices* ModalServices::setShared(ModalServices* services) {
    ModalServices* previous = g_shared;
    g_shared = services;
    return previous;
}

void ModalServices::beginSheet(Window& sheet, Window& window, SheetHandler didEnd) {
    window.beginSheet(sheet);
    // When the window did not take the sheet, the handler is dropped and never called.
    if (sheet.sheetParent() == &window) sheetHandlers_[&sheet] = std::move(didEnd);
}

void ModalServices::endSheet(Window& sheet, int returnCode) {
    Window* parent = sheet.sheetParent();
    if (!parent) return;
    parent->endSheet(sheet);
    const auto it = sheetHandlers_.find(&sheet);
    if (it == sheetHandlers_.end()) return;
    // The handler is moved out and its entry erased before the call, so a handler that begins or
    // ends sheets finds this entry already gone.
    const SheetHandler handler = std::move(it->second);
    sheetHandlers_.erase(it);
    if (handler) handler(returnCode);
}

bool hasFileType(const std::string& path, const std::vector<std::string>& fileTypes) {
    if (fileTypes.empty()) return true;
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash, as in "/tmp/a.b/file", belongs to a folder name, so the path
    // has no extension; "notes." gives an empty extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = lowercase(path.substr(dot + 1));
    return std::any_of(fileTypes.begin(), fileTypes.end(),
                       [&](const std::string& type) { return lowercase(type) == extension; });
}

void ModalServices::runOpenPanel(const OpenPanelOptions& asked, OpenPanelHandler didEnd) {
    OpenPanelOptions options = asked;
    options.directory = startingFolder(asked.directory);
    // The options are captured by value, so the filter still sees the filled-in folder and flags
    // after runOpenPanel has returned.
    showOpenPanel(options, [options, didEnd = std::move(didEnd)](int response, const std::vector<std::string>& paths) {
        std::vector<std::string> chosen;
        if (response == OKButton)
            std::copy_if(paths.begin(), paths.end(), std::back_inserter(chosen),
                         [&](const std::string& path) {
                             std::error_code ec;
                             // A folder counts only when folders may be chosen, whatever the
                             // types; the error code keeps a missing path from throwing, and such
                             // a path counts as no folder.
                             if (std::filesystem::is_directory(path, ec)) return options.canChooseDirectories;
                             return options.canChooseFiles && hasFileType(path, options.fileTypes);
                         });
        // With a single selection only the first accepted path is kept.
        if (!options.allowsMultipleSelection && chosen.size() > 1) chosen.resize(1);
        if (!chosen.empty()) rememberFolderOf(chosen.front());
        // Cancel whenever no path passed the filter, even after the user pressed OK.
        if (didEnd) didEnd(chosen.empty() ? CancelButton : OKButton, chosen);
    });
}

void ModalServices::runSavePanel(const SavePanelOptions& asked, SavePanelHandler didEnd) {
    SavePanelOptions options = asked;
    options.directory = startingFolder(asked.directory);
    showSavePanel(options, [type = options.requiredFileType, didEnd = std::move(didEnd)](int response,
                                                                                         const std::string& path) {
        std::string chosen = response == OKButton ? path : std::string();
        // A path ending in '/' names a folder rather than a file, so it counts as cancelled.
        const bool named = !chosen.empty() && chosen.back() != '/';
        // "song" with type "mp3" becomes "song.mp3"; "song.MP3" stays as it is, since the
        // comparison ignores case.
        if (named && !type.empty() && !hasFileType(chosen, {type})) chosen += "." + type;
        if (named) rememberFolderOf(chosen);
        if (didEnd) didEnd(named ? OKButton : CancelButton, named ? chosen : std::string());
    });
}

}  // namespace appkit
