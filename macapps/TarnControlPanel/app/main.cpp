#include "TarnControlPanel/window/mainnib.h"
#include "appkit/application.h"
#include "appkit/programstart.h"
#include "classes/mavkhost.h"
#include "classes/mavkpreferences.h"
#include "foundation/root.h"
#include "model/simcardstartup.h"

namespace {

const appkit::ProgramUsage kUsage{
    .summary = "The control panel: sets up the Tarn cards and shows their signals.",
    .usesCards = true,
    .files = {"presets: <root>/Library/Application Support/ZEB/Tarn Presets",
              "components loaded: <root>/Library/QuickTime"},
};

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = appkit::startProgram(argc, argv, kUsage)) return *status;
    if (!fnd::checkRootAtStart()) return 1;
    AddSimCardsAndBoot();
    // The Info report lists the components installed, not only our own.
    loadInstalledComponents();
    // The card settings live in the domain the whole suite shares.
    SetRegistryDomain(kTarnPreferencesDomain);
    MyController controller;
    controlpanel::MainNib nib;
    return appkit::Application::run(argc, argv, controller, [&] { nib = controlpanel::loadMainNib(controller); });
}
