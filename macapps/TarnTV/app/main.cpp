/*
 * Starts the movie player: startProgram handles usage and may end the program with a status, the
 * root check must pass, then the process signature is set and the player components are registered
 * before the application loop runs with the document controller.
 */
#include "TarnTV/mainnib.h"
#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/playerregistration.h"
#include "appkit/application.h"
#include "appkit/programstart.h"
#include "foundation/root.h"
#include "quicktime/toolbox/process.h"

namespace {

const appkit::ProgramUsage kUsage{
    .summary = "The movie player: opens QuickTime movies and plays them out through card 0.",
    .arguments = "movie",
    .argumentsMeaning = "QuickTime movies to open, each in its own window",
    .usesCards = true,
    .files = {"the blank movie File > New opens, and the help: in the resources folder"},
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = appkit::startProgram(argc, argv, kUsage)) return *status;
    if (!fnd::checkRootAtStart()) return 1;
    // Several component answers depend on the host: the player's saved movies carry its creator.
    quicktime::SetProcessSignature('ZbTV');
    RegisterPlayerComponents();
    tarntv::MyDocumentController controller;
    tarntv::MainNib nib;
    // The callback stores the loaded nib in main's own variable, which lives until run returns.
    return appkit::Application::run(argc, argv, controller, [&] { nib = loadMainNib(controller); });
}
