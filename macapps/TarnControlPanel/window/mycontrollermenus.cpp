// The menus: refilling them as they open, and routing the validation of
// their items.
#include <array>
#include <string_view>

#include "TarnControlPanel/window/menuvalidation.h"
#include "TarnControlPanel/window/mycontroller.h"

namespace {

// The menus that refill themselves before they open, by title. The Presets
// and Window menus add their rows with their contents.
struct MenuRefill {
    std::string_view title;
    void (MyController::*refill)(appkit::Menu&);
};

constexpr MenuRefill kMenuRefills[] = {
    {"Tab", &MyController::updateTabMenu},
    {"Presets", &MyController::updatePresetsMenu},
    {"Window", &MyController::updateWindowMenu},
};

// In the order they are tried: first the pop-ups of the tabs, by whose menu
// is open, then the block diagram's context menus. Each tab and the diagram
// add the routes of their controls.
constexpr std::array kValidationRoutes{
    MenuValidationRoute<MyController>{&MyController::m_AnlgOutTypePopup, nullptr,
                                      &MyController::validateAnalogOutputMenuItem},
    MenuValidationRoute<MyController>{&MyController::m_AudioInputMapPopup, nullptr,
                                      &MyController::validateAudioInputMapMenuItem},
    MenuValidationRoute<MyController>{&MyController::m_secondaryFormatPopup, nullptr,
                                      &MyController::validateSecondaryFormatPopupMenuItem},
    MenuValidationRoute<MyController>{&MyController::m_TestPatternPopup, nullptr,
                                      &MyController::validateTestPatternPopupMenuItem},
    MenuValidationRoute<MyController>{&MyController::m_timecodeBurnInModePopup, nullptr,
                                      &MyController::validateTimeCodeBurnPopupMenuItem},
    MenuValidationRoute<MyController>{&MyController::m_dskModePopup, nullptr,
                                      &MyController::validateDSKModePopupMenuItem},
    MenuValidationRoute<MyController>{&MyController::m_dskGraphicFilePopup, nullptr,
                                      &MyController::validateGraphicFilePopupMenuItem},
    MenuValidationRoute<MyController>{nullptr, &MyController::m_frameBufferContextMenu,
                                      &MyController::validatPrimaryFormatContextMenuItem},
    MenuValidationRoute<MyController>{nullptr, &MyController::m_digialOut1ContextMenu,
                                      &MyController::validateSecondaryFormatContextMenuItem},
    MenuValidationRoute<MyController>{nullptr, &MyController::m_digialOut2ContextMenu,
                                      &MyController::validateSecondaryFormatContextMenuItem},
    MenuValidationRoute<MyController>{nullptr, &MyController::m_analogOutContextMenu,
                                      &MyController::validateSecondaryFormatContextMenuItem},
    MenuValidationRoute<MyController>{nullptr, &MyController::m_refInContextMenu,
                                      &MyController::validateRefInContextMenuItem},
    MenuValidationRoute<MyController>{nullptr, &MyController::m_inputContextMenu,
                                      &MyController::validateInputContextMenuItem},
};

}  // namespace

void MyController::menuNeedsUpdate(appkit::Menu& menu) {
    for (const MenuRefill& row : kMenuRefills) {
        if (menu.title() == row.title) (this->*row.refill)(menu);
    }
}

void MyController::updateTabMenu(appkit::Menu& menu) {
    clearMenu(menu);
    for (const TabButton& tab : m_tabButtonArray) {
        appkit::MenuItem& item =
            menu.addItemWithTitle(tab.label, [this](appkit::Object& sender) { changeTab(sender); }, "");
        item.setTag(tab.tag);
        if (tab.tag == m_tabSelect) item.setState(appkit::OnState);
    }
}

void MyController::clearMenu(appkit::Menu& menu) { menu.removeAllItems(); }

bool MyController::validateMenuItem(appkit::MenuItem& item) {
    return RouteMenuValidation<MyController>(*this, kValidationRoutes, item);
}
