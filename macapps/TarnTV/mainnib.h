// The player's main interface, "MainMenu": the menu bar, the preferences
// window with its "PromptForSave" checkbox and the help window, connected to
// the document controller.
#pragma once

#include <memory>

#include "appkit/menu.h"
#include "appkit/window.h"

namespace tarntv {

class MyDocumentController;

struct MainNib {
    std::unique_ptr<appkit::Menu> mainMenu;
    std::unique_ptr<appkit::Window> preferencesWindow;
    std::unique_ptr<appkit::Window> helpWindow;
};

// Builds the interface, makes its menu the main menu and tells the controller.
MainNib loadMainNib(MyDocumentController& controller);

}  // namespace tarntv
