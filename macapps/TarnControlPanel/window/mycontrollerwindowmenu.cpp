// The Window menu: the auxiliary windows it offers, recomputed each time
// it opens. The debug and routing windows show only while Option and
// Command are both held.
#include "TarnControlPanel/window/mycontroller.h"

namespace {

constexpr char kCustomLUTs[] = "Custom LUTs...";
constexpr char kDebugSettings[] = "Debug Settings...";
constexpr char kRouting[] = "Routing...";
constexpr unsigned kOptionCommand = appkit::AlternateKeyMask | appkit::CommandKeyMask;

}  // namespace

void MyController::updateWindowMenu(appkit::Menu& menu) {
    const bool optionCommand = (appkit::Application::currentModifierFlags() & kOptionCommand) == kOptionCommand;
    for (const char* title : {kDebugSettings, kRouting, kCustomLUTs}) {
        if (appkit::MenuItem* item = menu.itemWithTitle(title)) menu.removeItem(*item);
    }
    if (m_pBoardInfo->hasColorCorrection && !m_lutGraphWindow->isVisible()) {
        menu.addItemWithTitle(kCustomLUTs, [this](appkit::Object& sender) { OpenLUTGraphWindow(sender); }, "");
    }
    if (!optionCommand) return;
    menu.addItemWithTitle(kDebugSettings, [this](appkit::Object& sender) { OpenDebugWindow(sender); }, "");
    if (m_pBoardInfo->boardID == BOARD_ID_TARN2 || m_pBoardInfo->boardID == BOARD_ID_VORN2) {
        menu.addItemWithTitle(kRouting, [this](appkit::Object& sender) { OpenRoutingWindow(sender); }, "");
    }
}
