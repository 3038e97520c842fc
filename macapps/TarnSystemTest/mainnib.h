// The main nib: the test window with its setup controls, results and drawer
// (graph and text tabs), the preferences window and the help and data-rate
// windows, the main menu that opens them; the engines and the graph; outlets
// and actions connected to the controller, which then awakes.
#pragma once

#include <memory>

#include "TarnSystemTest/systestcontroller.h"

namespace systemtest {

struct MainNib {
    std::unique_ptr<appkit::Menu> mainMenu;
    std::unique_ptr<appkit::Window> mainWindow;
    std::unique_ptr<appkit::Drawer> drawer;
    std::unique_ptr<appkit::Window> prefsWindow;
    std::unique_ptr<appkit::Window> helpWindow;
    std::unique_ptr<appkit::Window> dataRateWindow;
    // The result texts and the progress bar both engines write to.
    appkit::TextField* readResults = nullptr;
    appkit::TextField* writeResults = nullptr;
    appkit::ProgressIndicator* progress = nullptr;
    // Declared last: they go first, their threads joined while the card is open.
    std::unique_ptr<DiskThumpThread> diskThumpThread;
    std::unique_ptr<PCIThumpThread> pciThumpThread;
};

MainNib loadMainNib(SysTestController& controller);

}  // namespace systemtest
