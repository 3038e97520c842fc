#include "TarnDataRateCalculator/mainnib.h"
#include "appkit/application.h"

int main(int argc, char** argv) {
    DataRateController controller;
    dataratecalculator::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = dataratecalculator::loadMainNib(controller); });
}
