// The Inputs tab's page: the video input with the format each input sees,
// the analog input's signal type, and the audio input with its channel map.
#include "TarnControlPanel/tabs/pagelayout.h"

// Builds the inputs page and stores each control on the controller.
void layoutInputsPage(MyController& c, appkit::View& view) {
    using C = MyController;
    c.m_InputSelectBox = &page::addBox(view, {20, 180, 300, 120}, "Video Input");
    appkit::View& inputs = *c.m_InputSelectBox;
    // The three choices are tagged with the input-select values.
    c.m_InputSelectButtons = &page::addRadios(inputs, {15, 85}, 110, c, &C::InputVideoSelect,
                                              {{MAVK_INPUT_SELECT_INPUT1, "SDI In 1"},
                                               {MAVK_INPUT_SELECT_INPUT2, "SDI In 2"},
                                               {MAVK_INPUT_SELECT_DUAL_LINK, "Dual Link"}});
    // The status fields step down from y 65 in 20-point steps, one per radio row from SDI In 1 to
    // Dual Link.
    c.m_InSDI1Format = &page::addStatus(inputs, {135, 65, 150, 20});
    c.m_InSDI2Format = &page::addStatus(inputs, {135, 45, 150, 20});
    c.m_InDualLinkStatus = &page::addStatus(inputs, {135, 25, 150, 20});

    // The whole box is kept, not just its pop-up, so the analog group can be handled as one view.
    c.m_AnlgInControls = &page::addBox(view, {330, 180, 270, 120}, "Analog Video Input");
    appkit::View& analog = *c.m_AnlgInControls;
    page::addLabel(analog, {15, 65, 240, 20}, "Input Type:");
    // All three pop-ups on this page are created empty, with no items.
    c.m_AnlgInTypePopup = &page::addPopup(analog, {15, 35, 240, 26}, c, &C::AnalogInputFormatSelect);

    page::addLabel(view, {20, 130, 120, 20}, "Audio Input:");
    c.m_AudioInputSelect = &page::addPopup(view, {140, 125, 200, 26}, c, &C::InputAudioSelect);
    page::addLabel(view, {20, 95, 120, 20}, "Channel Map:");
    c.m_AudioInputMapPopup = &page::addPopup(view, {140, 90, 200, 26}, c, &C::InputAudioMapSelect);
}
