// The main nib: the wizard window with its three pages, buttons and texts,
// its outlets and actions connected to the controller, which then awakes.
#pragma once

#include "Tarn2Uninstaller/mycontroller.h"
#include "FolderScan/wizardwindow.h"

namespace uninstaller {

folderscan::WizardWindow loadMainNib(MyController& controller);

}  // namespace uninstaller
