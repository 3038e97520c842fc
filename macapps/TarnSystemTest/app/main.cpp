/*
 * Starts the system test program: it handles the command line, stops with status 1 when the root
 * check fails, calls AddSimCardsAndBoot and then runs the application loop.
 */
#include "TarnSystemTest/mainnib.h"
#include "appkit/application.h"
#include "appkit/programstart.h"
#include "foundation/root.h"
#include "model/simcardstartup.h"

namespace {

const appkit::ProgramUsage kUsage{
    .summary = "The system test: measures the disks' and the card's data rates.",
    .usesCards = true,
    .environment = {
        {"TARN_DISKTEST_FOLDERS", "folders, separated by ':', to test instead of the mounted volumes"},
    },
    .files = {"test files: in the folder or volume chosen, removed after the test"},
};

}  // namespace

int main(int argc, char** argv) {
    // A returned status means the program stops at once with it.
    if (const auto status = appkit::startProgram(argc, argv, kUsage)) return *status;
    if (!fnd::checkRootAtStart()) return 1;
    AddSimCardsAndBoot();
    SysTestController controller;
    systemtest::MainNib nib;
    // nib is declared outside the loading callback, so the windows outlive the callback and last
    // for the whole run.
    return appkit::Application::run(argc, argv, controller, [&] { nib = systemtest::loadMainNib(controller); });
}
