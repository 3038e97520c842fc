#include "TarnControlPanel/window/mainnib.h"
#include "appkit/application.h"
#include "classes/mavkhost.h"
#include "classes/mavkpreferences.h"
#include "model/simcardstartup.h"

int main(int argc, char** argv) {
    AddSimCardsAndBoot();
    // The Info report lists the components installed, not only our own.
    loadInstalledComponents();
    // The card settings live in the domain the whole suite shares.
    SetRegistryDomain(kTarnPreferencesDomain);
    MyController controller;
    controlpanel::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = controlpanel::loadMainNib(controller); });
}
