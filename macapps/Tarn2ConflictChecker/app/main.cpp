/*
 * Starts the conflict checker: shared start-up and root checks, then the installed components are
 * loaded before the controller and the application run.
 */
#include "Tarn2ConflictChecker/componentconflicts.h"
#include "Tarn2ConflictChecker/mainnib.h"
#include "appkit/application.h"
#include "appkit/programstart.h"
#include "foundation/root.h"

namespace {

const appkit::ProgramUsage kUsage{
    .summary = "The conflict checker: lists other makers' components that conflict with the Tarn software.",
    .files = {"folders checked: <root>/Library/QuickTime and the others the window lists"},
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = appkit::startProgram(argc, argv, kUsage)) return *status;
    if (!fnd::checkRootAtStart()) return 1;
    loadInstalledComponents();
    conflictchecker::MyController controller;
    folderscan::WizardWindow nib;
    // nib is declared out here so the window and menu the lambda stores stay alive until run
    // returns.
    return appkit::Application::run(argc, argv, controller, [&] { nib = conflictchecker::loadMainNib(controller); });
}
