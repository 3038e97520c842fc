// The routing of menu-item validation: the items of a pop-up's open menu
// and of the block diagram's context menus are judged by the validator of
// the control that owns them. The first route that matches decides; with
// none, the item is enabled.
#pragma once

#include <span>

#include "appkit/menu.h"
#include "appkit/popupbutton.h"

template <typename Controller>
struct MenuValidationRoute {
    // Matches while this pop-up's menu is open (the pop-up is highlighted) ...
    appkit::PopUpButton* Controller::*popup = nullptr;
    // ... or, when no pop-up is given, for the items of this menu.
    appkit::Menu* Controller::*menu = nullptr;
    bool (Controller::*validate)(appkit::MenuItem&) = nullptr;
};

template <typename Controller>
bool RouteMenuValidation(Controller& controller, std::span<const MenuValidationRoute<Controller>> routes,
                         appkit::MenuItem& item) {
    for (const MenuValidationRoute<Controller>& route : routes) {
        bool matches = false;
        if (route.popup) {
            const appkit::PopUpButton* popup = controller.*route.popup;
            matches = popup != nullptr && popup->isHighlighted();
        } else if (route.menu) {
            const appkit::Menu* menu = controller.*route.menu;
            matches = menu != nullptr && item.menu() == menu;
        }
        if (matches) return (controller.*route.validate)(item);
    }
    return true;
}
