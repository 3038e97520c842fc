// The conflict checker's controller: the application's delegate and the
// target of the wizard's buttons. Page 0 introduces, page 1 lists the
// conflicting files found by the folder scan and removes them, page 2 lists
// the conflicting codec components.
#pragma once

#include <chrono>
#include <vector>

#include "FolderScan/folderscan.h"
#include "appkit/application.h"
#include "appkit/box.h"
#include "appkit/button.h"
#include "appkit/textview.h"
#include "appkit/window.h"

namespace conflictchecker {

class MyController : public appkit::AppDelegate {
public:
    MyController() = default;

    // Outlets, connected by the main nib.
    appkit::Window* m_mainWindow = nullptr;
    appkit::TabView* m_tabView = nullptr;
    appkit::TextView* m_textView1 = nullptr;
    appkit::TextView* m_textView2 = nullptr;
    appkit::TextView* m_textView3 = nullptr;
    appkit::Button* m_removeFilesButton = nullptr;

    // Once the nib's objects are connected: page 0 with the introduction.
    void awakeFromNib();
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // The buttons.
    void continue1();
    void backButton2();
    void continue2();
    void backButton3();
    void refresh2();
    void quitButton3();
    void removeFiles2();

    // The confirmation's answer: OK removes, waits and scans again.
    void youSureAlertDidEnd(int returnCode);
    void deleteFiles();

    void initTab1();
    void initTab2();
    void initTab3();
    void initPathNameTable();
    // Answers whether files are listed.
    bool initPathNameView();

    // The paths found by the last scan.
    const std::vector<folderscan::FoundPath>& pathNames() const { return m_PathNameArray; }
    // The pause between a removal and the rescan that follows it.
    void setRescanPause(std::chrono::milliseconds pause) { m_rescanPause = pause; }

private:
    std::vector<folderscan::FoundPath> m_PathNameArray;
    std::chrono::milliseconds m_rescanPause{2000};
};

}  // namespace conflictchecker
