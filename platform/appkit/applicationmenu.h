// The menu every program's bar begins with, named after the program: "About"
// with the program's sheet on its main window, and "Quit" (Command-Q).
#pragma once

#include <string>

#include "appkit/menu.h"
#include "appkit/window.h"

namespace appkit {

// A menu of the bar, under a title of its own.
Menu& addBarMenu(Menu& bar, const std::string& title);

// An item that brings the window to the front, closed or behind others: as
// every window carries the bar, the Window menu of any window left open is
// how a closed main window comes back.
MenuItem& addWindowItem(Menu& menu, const std::string& title, Window& window, const std::string& key = {});

// "About <name>", a separator and "Quit <name>"; a program adds its own items
// (its preferences) between them. The name becomes the program's display
// name. The About sheet hangs from the given window, or, for a program
// without a window of its own (the player's are its documents'), from the
// main window of the moment, and stands alone when there is none.
Menu& addApplicationMenu(Menu& bar, const std::string& name, Window& mainWindow, const std::string& about);
Menu& addApplicationMenu(Menu& bar, const std::string& name, const std::string& about);

}  // namespace appkit
