// The Codec tab's page.
#include "TarnControlPanel/tabs/pagelayout.h"

// Stores each control on the controller for initCodecTab and updateCodecTab to set up and refresh.
void layoutCodecPage(MyController& c, appkit::View& view) {
    using C = MyController;
    page::addLabel(view, {20, 280, 180, 20}, "Video Output Pause:");
    // Tags 0 and 1 are the stored pause-mode values; updateCodecTab selects 0 when no card is
    // open.
    c.m_VideoOutPauseModeMatrix =
        &page::addRadios(view, {30, 258}, 170, c, &C::VideoOutPauseMode, {{0, "Hold Last Frame"}, {1, "Black"}});

    page::addLabel(view, {20, 190, 180, 20}, "Pulldown Pattern:");
    c.m_PulldownPatternPopup = &page::addPopup(view, {20, 162, 180, 26}, c, &C::PulldownPatternMode,
                                               {{0, "2:3 Standard"}, {1, "2:3:3:2 Advanced"}});
    page::addLabel(view, {20, 120, 170, 20}, "Reverse Pulldown Offset:");
    // Only 16 wide: updateCodecTab writes the offset as a single digit.
    c.m_PulldownOffsetText = &page::addStatus(view, {192, 120, 16, 20});
    // The 0 ... 4 range matches the five offsets that the codec code reduces every value to with
    // its modulo.
    c.m_PulldownOffsetStepper = &page::addStepper(view, {210, 116, 19, 27}, 0, 4, c, &C::PulldownOffset);

    // Kept so initCodecTab can hide the whole group and updateCodecTab can change its title to the
    // conversion direction.
    c.m_GammaBox = &page::addBox(view, {250, 150, 330, 150}, "RGB-YUV Conversion");
    appkit::View& box = *c.m_GammaBox;
    page::addLabel(box, {15, 95, 100, 20}, "Color Space:");
    c.m_ColorSpacePopup = &page::addPopup(box, {120, 92, 190, 26}, c, &C::ColorSpaceMode,
                                          {{0, "Automatic"}, {1, "Rec. 601 (SD)"}, {2, "Rec. 709 (HD)"}});
    page::addLabel(box, {15, 60, 100, 20}, "Gamma:");
    // The tags are the gamma values passed to setGammaMode.
    c.m_GammaPopup = &page::addPopup(box, {120, 57, 190, 26}, c, &C::GammaMode,
                                     {{0, "Custom LUT"}, {1, "By Format"}, {2, "Linear"}, {3, "Power 9/11"},
                                      {4, "Rec. 709"}});
    // The check box switches the custom LUT on and off through setEnableCustomLUT; picking tag 0
    // in the pop-up sets the gamma directly.
    c.m_EnableCustomLUTButton =
        &page::addCheckBox(box, {15, 20, 290, 22}, "Use Custom LUT", c, &C::EnableCustomLUTs);

    // Checked stands for the stored mode 0.
    c.m_FCPCompatibile =
        &page::addCheckBox(view, {250, 110, 330, 22}, "Final Cut Pro Compatible", c, &C::FCPCompatibileSelect);
}
