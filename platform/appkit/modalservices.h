// Alerts, sheets, the open and save panels and the beep, behind one interface: the
// Qt implementation shows them window-modal without ever blocking the event
// loop, and tests put in a recording one with scripted answers. Every answer
// arrives through a handler, once the sheet or panel is gone.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace appkit {

class Window;

// The platform's return codes: the first button of an alert answers 1000,
// the second 1001, the third 1002.
enum AlertReturn : int {
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    AlertThirdButtonReturn = 1002,
};

// How a panel ended.
enum ModalResponse : int { CancelButton = 0, OKButton = 1 };

enum class AlertStyle { Warning, Informational, Critical };

struct Alert {
    std::string messageText;      // the bold first line
    std::string informativeText;  // the smaller text below
    std::vector<std::string> buttons;  // the first is the default; none gives one "OK"
    AlertStyle style = AlertStyle::Warning;
};

struct OpenPanelOptions {
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    std::string directory;               // where it opens; empty: see runOpenPanel
    std::vector<std::string> fileTypes;  // extensions without the dot; empty: any file
};

class View;

struct SavePanelOptions {
    std::string directory;      // where it opens; empty: see runSavePanel
    std::string nameFieldValue; // the name proposed
    std::string requiredFileType;  // extension without the dot, added to a name without it; empty: none
    View* accessoryView = nullptr; // shown below the file list while the panel is up; stays the caller's
};

class ModalServices {
public:
    using AlertHandler = std::function<void(int returnCode)>;
    using SheetHandler = std::function<void(int returnCode)>;
    using OpenPanelHandler = std::function<void(int response, const std::vector<std::string>& filenames)>;
    using SavePanelHandler = std::function<void(int response, const std::string& filename)>;

    virtual ~ModalServices() = default;

    // The services the program uses: the Qt ones unless a test put others in.
    static ModalServices& shared();
    // Null puts the Qt ones back; answers the services replaced.
    static ModalServices* setShared(ModalServices* services);

    // An alert hanging from the window as a sheet.
    virtual void beginAlertSheet(Window& window, const Alert& alert, AlertHandler didEnd) = 0;
    // An alert of its own, modal for the whole program: for what concerns no
    // one window (files that could not be opened, with none open).
    virtual void runAlert(const Alert& alert, AlertHandler didEnd) = 0;

    // A window of the program's hung from another as a sheet, modal for it,
    // until endSheet, which calls the handler with the code given. Ending
    // does not hide the sheet; ordering it out does.
    virtual void beginSheet(Window& sheet, Window& window, SheetHandler didEnd = {});
    virtual void endSheet(Window& sheet, int returnCode = 0);

    // A panel given no folder opens in the folder of the file the last
    // panel was answered with, and the first in the user's home.
    //
    // OK with the chosen paths, or Cancel and none. Only what the options
    // allow counts as chosen: folders when they may be chosen, files of the
    // given types (the extension compared without regard to case) when files
    // may; a panel left with none of them ends as cancelled.
    void runOpenPanel(const OpenPanelOptions& options, OpenPanelHandler didEnd);

    // OK with the path to save to, or Cancel and none. A chosen name
    // without the required type gets it; a panel left without a name ends
    // as cancelled.
    void runSavePanel(const SavePanelOptions& options, SavePanelHandler didEnd);

    virtual void beep() = 0;

protected:
    virtual void showOpenPanel(const OpenPanelOptions& options, OpenPanelHandler didEnd) = 0;
    virtual void showSavePanel(const SavePanelOptions& options, SavePanelHandler didEnd) = 0;

private:
    std::map<Window*, SheetHandler> sheetHandlers_;
};

// Whether a path's extension is one of the types (any path when there are none).
bool hasFileType(const std::string& path, const std::vector<std::string>& fileTypes);

// The Qt services (implemented by the windowing backend).
ModalServices& qtModalServices();

}  // namespace appkit
