// The main nib: the wizard window with its three pages, buttons and texts,
// its outlets and actions connected to the controller, which then awakes.
#pragma once

#include <memory>

#include "Tarn2Uninstaller/mycontroller.h"
#include "appkit/window.h"

namespace uninstaller {

std::unique_ptr<appkit::Window> loadMainNib(MyController& controller);

}  // namespace uninstaller
