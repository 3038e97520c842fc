// The uninstaller's controller: the application's delegate and the target of
// the wizard's buttons. It scans once, when it is made; page 0 introduces,
// page 1 lists what was found and removes it all at one click, page 2 closes
// (and names whatever could not be removed).
#pragma once

#include <vector>

#include "FolderScan/folderscan.h"
#include "appkit/application.h"
#include "appkit/box.h"
#include "appkit/textview.h"
#include "appkit/window.h"

namespace uninstaller {

class MyController : public appkit::AppDelegate {
public:
    // Scans at once.
    MyController();

    // Outlets, connected by the main nib.
    appkit::Window* m_mainWindow = nullptr;
    appkit::TabView* m_tabView = nullptr;
    appkit::TextView* m_textView1 = nullptr;
    appkit::TextView* m_textView2 = nullptr;
    appkit::TextView* m_textView3 = nullptr;

    // Once the nib's objects are connected: page 0, the texts and the list.
    void awakeFromNib();
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // The buttons.
    void continue1();
    void backButton2();
    void backButton3();
    void quitButton();
    // Removes everything listed, without asking; the closing page follows
    // unless the administrator's right could not be had.
    void uninstall2();

    void initPathNameTable();
    void initPathNameView();

    // The paths found at launch.
    const std::vector<folderscan::FoundPath>& pathNames() const { return m_PathNameArray; }

private:
    void showClosingText(const std::vector<std::string>& failed);

    std::vector<folderscan::FoundPath> m_PathNameArray;
};

}  // namespace uninstaller
