/*
 * Starts the data-rate calculator: an exit status from startProgram, or a failed root check with
 * 1, ends it early; otherwise the application runs with one controller, and the callback given to
 * run loads the main nib into nib, which main keeps alive.
 */
#include "TarnDataRateCalculator/mainnib.h"
#include "appkit/application.h"
#include "appkit/programstart.h"
#include "foundation/root.h"

namespace {

const appkit::ProgramUsage kUsage{
    .summary = "The data-rate calculator: the disk space and rate a format and codec take.",
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = appkit::startProgram(argc, argv, kUsage)) return *status;
    if (!fnd::checkRootAtStart()) return 1;
    DataRateController controller;
    dataratecalculator::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = dataratecalculator::loadMainNib(controller); });
}
