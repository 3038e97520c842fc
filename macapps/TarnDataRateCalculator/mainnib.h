// The main nib: the calculator window and the frame-size reference window,
// their controls with the titles and tags the controller reads, the outlets
// and actions connected to the controller, which then awakes.
#pragma once

#include <memory>

#include "TarnDataRateCalculator/dataratecontroller.h"
#include "appkit/menu.h"
#include "appkit/window.h"

// The maker's home page, opened by the link at the foot of the window.
inline constexpr char kMakerHomePage[] = "https://www.zeb.example/";

namespace dataratecalculator {

struct MainNib {
    std::unique_ptr<appkit::Menu> mainMenu;
    std::unique_ptr<appkit::Window> mainWindow;
    std::unique_ptr<appkit::Window> frameSizeWindow;
};

MainNib loadMainNib(DataRateController& controller);

}  // namespace dataratecalculator
