#include "TarnSystemTest/mainnib.h"
#include "appkit/application.h"
#include "classes/mavksimcards.h"

int main(int argc, char** argv) {
    MAVKAddSimCardsFromEnvironment();
    SysTestController controller;
    systemtest::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = systemtest::loadMainNib(controller); });
}
