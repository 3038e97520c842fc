#include "TarnSystemTest/mainnib.h"
#include "appkit/application.h"
#include "model/simcardstartup.h"

int main(int argc, char** argv) {
    AddSimCardsAndBoot();
    SysTestController controller;
    systemtest::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = systemtest::loadMainNib(controller); });
}
