#include "TarnDataRateCalculator/mainnib.h"
#include "appkit/application.h"

int main(int argc, char** argv) {
    DataRateController controller;
    MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = loadMainNib(controller); });
}
