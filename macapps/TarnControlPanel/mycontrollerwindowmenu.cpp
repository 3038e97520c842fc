// The Window menu: the auxiliary windows it offers, recomputed each time
// it opens.
#include "TarnControlPanel/mycontroller.h"

namespace {

constexpr char kCustomLUTs[] = "Custom LUTs...";

}  // namespace

void MyController::updateWindowMenu(appkit::Menu& menu) {
    for (const char* title : {kCustomLUTs}) {
        if (appkit::MenuItem* item = menu.itemWithTitle(title)) menu.removeItem(*item);
    }
    if (m_pBoardInfo->hasColorCorrection && !m_lutGraphWindow->isVisible()) {
        menu.addItemWithTitle(kCustomLUTs, [this](appkit::Object& sender) { OpenLUTGraphWindow(sender); }, "");
    }
}
