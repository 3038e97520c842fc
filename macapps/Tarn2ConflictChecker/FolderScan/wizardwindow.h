// The wizard's window: three pages without tabs, one shown at a time and
// switched by the program's buttons; each page has a heading, a large text
// view and a row of buttons along the bottom.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "appkit/box.h"
#include "appkit/button.h"
#include "appkit/menu.h"
#include "appkit/textfield.h"
#include "appkit/textview.h"
#include "appkit/window.h"

namespace folderscan {

struct WizardWindow {
    // The bar, with the program's menu, lives as long as the window.
    std::unique_ptr<appkit::Menu> mainMenu;
    std::unique_ptr<appkit::Window> window;
    appkit::TabView* tabView = nullptr;
    std::array<appkit::View*, 3> pages{};
    std::array<appkit::TextView*, 3> textViews{};
};

// The window titled after the program, with its bar: the program's menu
// with About (its sheet says `about`) and Quit.
WizardWindow makeWizardWindow(const std::string& title, const std::array<std::string, 3>& headings,
                              const std::string& about);

// Connects the outlets every wizard's controller has: the window, the pages
// and the text view of each page.
template <typename Controller>
void connectWizardOutlets(Controller& controller, const WizardWindow& wizard) {
    controller.m_mainWindow = wizard.window.get();
    controller.m_tabView = wizard.tabView;
    controller.m_textView1 = wizard.textViews[0];
    controller.m_textView2 = wizard.textViews[1];
    controller.m_textView3 = wizard.textViews[2];
}

// A push button in the page's bottom row; slot 0 is the rightmost place,
// each next slot one place further left.
appkit::Button& addPageButton(appkit::View& page, int slot, const std::string& title, std::function<void()> action);

// A label at the left end of the page's bottom row.
appkit::TextField& addPageLabel(appkit::View& page, const std::string& text);

}  // namespace folderscan
