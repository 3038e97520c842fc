// The Setup tab's page.
#include "TarnControlPanel/tabs/pagelayout.h"

void layoutSetupPage(MyController& c, appkit::View& view) {
    using C = MyController;
    c.m_AudioGainDisable =
        &page::addCheckBox(view, {30, 270, 260, 22}, "Disable Analog Audio Gain", c, &C::AudioGainDisableSelect);
    page::addLabel(view, {30, 230, 200, 20}, "Analog Audio Level:");
    // Each radio matrix hangs from 208, just under its label at 230. The tags 0 and 1 are what
    // selectedTag reports.
    c.m_AnalogAudioLevelSelect =
        &page::addRadios(view, {40, 208}, 180, c, &C::AudioAnalogLevel, {{0, "+4 dBu"}, {1, "-10 dBV"}});
    page::addLabel(view, {320, 230, 200, 20}, "Analog Black Level:");
    c.m_AnalogBlackLevelSelect =
        &page::addRadios(view, {330, 208}, 180, c, &C::AnalogBlackLevelSelect, {{0, "0 IRE"}, {1, "7.5 IRE (Setup)"}});
}
