/*
 * Starts the uninstaller: shared start-up and root checks, then the controller, which scans the
 * installed files as it is made, and the run that builds its window.
 */
#include "Tarn2Uninstaller/mainnib.h"
#include "appkit/application.h"
#include "appkit/programstart.h"
#include "foundation/root.h"

namespace {

const appkit::ProgramUsage kUsage{
    .summary = "The uninstaller: removes the Tarn software from the root.",
    .files = {"files removed: under <root>/Library, <root>/Applications and the user's home the window lists"},
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = appkit::startProgram(argc, argv, kUsage)) return *status;
    if (!fnd::checkRootAtStart()) return 1;
    uninstaller::MyController controller;
    folderscan::WizardWindow nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = uninstaller::loadMainNib(controller); });
}
