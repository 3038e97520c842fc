/*
 * Builds menus of the bar; each submenu is owned by the bar item it hangs from. The application
 * menu also sets the program's display name. Its About item shows the about text as a sheet on a
 * window, or as a standalone alert when there is no window. Its Quit item asks the application to
 * terminate.
 */
#include "appkit/applicationmenu.h"

#include <memory>

#include "appkit/application.h"
#include "appkit/modalservices.h"

namespace appkit {

namespace {

Menu& addMenu(Menu& bar, const std::string& name, Window* aboutWindow, const std::string& about) {
    Application::setDisplayName(name);
    Menu& application = addBarMenu(bar, name);
    // The name, text and window pointer are captured by value. With no window given, the main
    // window is looked up when the item is chosen, not when the menu is built.
    application.addItemWithTitle("About " + name, [name, about, aboutWindow](Object&) {
        Alert sheet;
        sheet.messageText = name;
        sheet.informativeText = about;
        sheet.style = AlertStyle::Informational;
        Window* window = aboutWindow ? aboutWindow : Window::mainWindow();
        if (window) {
            ModalServices::shared().beginAlertSheet(*window, sheet, [](int) {});
        } else {
            ModalServices::shared().runAlert(sheet, [](int) {});
        }
    });
    application.addItem(MenuItem::separatorItem());
    application.addItemWithTitle("Quit " + name, [](Object&) { Application::terminate(); }, "q");
    return application;
}

}  // namespace

Menu& addBarMenu(Menu& bar, const std::string& title) {
    auto menu = std::make_unique<Menu>(title);
    Menu& added = *menu;
    bar.addItemWithTitle(title).setSubmenu(std::move(menu));
    return added;
}

MenuItem& addWindowItem(Menu& menu, const std::string& title, Window& window, const std::string& key) {
    // The window is captured by reference, so it must outlive the item.
    return menu.addItemWithTitle(title, [&window](Object&) { window.makeKeyAndOrderFront(); }, key);
}

Menu& addApplicationMenu(Menu& bar, const std::string& name, Window& mainWindow, const std::string& about) {
    return addMenu(bar, name, &mainWindow, about);
}

Menu& addApplicationMenu(Menu& bar, const std::string& name, const std::string& about) {
    return addMenu(bar, name, nullptr, about);
}

}  // namespace appkit
