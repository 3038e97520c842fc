#include "TarnTV/mainnib.h"
#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/playerregistration.h"
#include "appkit/application.h"
#include "quicktime/process.h"

int main(int argc, char** argv) {
    // Several component answers depend on the host: the player's saved movies carry its creator.
    quicktime::SetProcessSignature('ZbTV');
    RegisterPlayerComponents();
    tarntv::MyDocumentController controller;
    tarntv::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = loadMainNib(controller); });
}
