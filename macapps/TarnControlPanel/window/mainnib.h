// The main nib: the main window with the block diagram's area, the lines
// under it, the tab selector and its arrows and the tab view's twelve pages,
// and the main menu; the outlets and actions connected to the controller,
// which then awakes. Each tab lays out its page in a file of its own.
#pragma once

#include <memory>

#include "TarnControlPanel/window/mycontroller.h"
#include "appkit/menu.h"
#include "appkit/window.h"

namespace controlpanel {

struct MainNib {
    std::unique_ptr<appkit::Menu> mainMenu;
    std::unique_ptr<appkit::Window> mainWindow;
    std::unique_ptr<appkit::Window> lutWindow;
    std::unique_ptr<appkit::Window> routingWindow;
    std::unique_ptr<appkit::Window> debugSheet;
    std::unique_ptr<appkit::Window> presetSheet;
};

MainNib loadMainNib(MyController& controller);

}  // namespace controlpanel

// The Custom LUT window, hidden until the Window menu opens it.
std::unique_ptr<appkit::Window> loadLUTWindow(MyController& controller);
std::unique_ptr<appkit::Window> loadRoutingWindow(MyController& controller);
std::unique_ptr<appkit::Window> loadDebugSheet(MyController& controller);
std::unique_ptr<appkit::Window> loadPresetSheet(MyController& controller);
