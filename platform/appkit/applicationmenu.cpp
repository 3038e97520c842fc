#include "appkit/applicationmenu.h"

#include <memory>

#include "appkit/application.h"
#include "appkit/modalservices.h"

namespace appkit {

Menu& addBarMenu(Menu& bar, const std::string& title) {
    auto menu = std::make_unique<Menu>(title);
    Menu& added = *menu;
    bar.addItemWithTitle(title).setSubmenu(std::move(menu));
    return added;
}

Menu& addApplicationMenu(Menu& bar, const std::string& name, Window& mainWindow, const std::string& about) {
    Menu& application = addBarMenu(bar, name);
    application.addItemWithTitle("About " + name, [name, about, &mainWindow](Object&) {
        Alert sheet;
        sheet.messageText = name;
        sheet.informativeText = about;
        sheet.style = AlertStyle::Informational;
        ModalServices::shared().beginAlertSheet(mainWindow, sheet, [](int) {});
    });
    application.addItem(MenuItem::separatorItem());
    application.addItemWithTitle("Quit " + name, [](Object&) { Application::terminate(); }, "q");
    return application;
}

}  // namespace appkit
