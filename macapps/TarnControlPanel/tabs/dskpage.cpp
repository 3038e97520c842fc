// The DS Keyer tab's page.
#include "TarnControlPanel/tabs/pagelayout.h"
#include "appkit/colorwell.h"
#include "model/modeltypes.h"

// Builds the keyer page and stores each control on the controller.
void layoutDSKPage(MyController& c, appkit::View& view) {
    using C = MyController;
    page::addLabel(view, {20, 285, 110, 20}, "Keyer Mode:");
    // Tags are the keyer mode values; updateControlTab reads the stored mode and treats modes 2
    // and 4, the video-input backgrounds, as timed by the input.
    c.m_dskModePopup = &page::addPopup(view, {130, 280, 260, 26}, c, &C::DSKModePopup,
                                       {{MAVK_DSK_MODE_OFF, "Off"},
                                        {MAVK_DSK_MODE_FB_OVER_MATTE, "Frame Buffer over Matte"},
                                        {MAVK_DSK_MODE_FB_OVER_VIDEO_IN, "Frame Buffer over Video In"},
                                        {MAVK_DSK_MODE_GRAPHIC_OVER_MATTE, "Graphic over Matte"},
                                        {MAVK_DSK_MODE_GRAPHIC_OVER_VIDEO_IN, "Graphic over Video In"},
                                        {MAVK_DSK_MODE_GRAPHIC_OVER_FB, "Graphic over Frame Buffer"}});

    page::addLabel(view, {20, 245, 110, 20}, "Matte Color:");
    // The colour well is built by hand. Its action lambda holds the controller by reference, so
    // the controller must outlive the view.
    auto& well = view.addSubview(std::make_unique<appkit::ColorWell>(appkit::Rect{130, 240, 60, 28}));
    well.setAction([&c](appkit::Object& sender) { c.DSKMatteColor(sender); });
    c.m_dskMatteColor = &well;
    c.m_dskFGShapedButton =
        &page::addCheckBox(view, {220, 243, 200, 22}, "Shaped Foreground", c, &C::DSKFGShapedButton);

    page::addLabel(view, {20, 205, 110, 20}, "Keyer Audio:");
    c.m_dskAudioSelect = &page::addRadios(view, {130, 225}, 220, c, &C::DSKAudioSelectMatrix,
                                          {{MAVK_DSK_AUDIO_FRAME_BUFFER, "Frame Buffer Audio"},
                                           {MAVK_DSK_AUDIO_VIDEO_IN, "Video Input Audio"}});

    c.m_dskOpacitySliderText = &page::addLabel(view, {20, 150, 110, 20}, "Opacity:");
    // The keyer's fade appears on this slider as an opacity; OpacityToFade and FadeToOpacity
    // convert between the two.
    auto& opacity = view.addSubview(std::make_unique<appkit::Slider>(appkit::Rect{130, 148, 260, 22}));
    opacity.setAction([&c](appkit::Object& sender) { c.DSKOpacitySlider(sender); });
    c.m_dskOpacitySlider = &opacity;

    c.m_dskGraphicFileText = &page::addLabel(view, {20, 110, 110, 20}, "Graphic File:");
    // Same shape as the Control tab's test-pattern pop-up: a choose item, two separators, and a
    // clear item tagged -1.
    appkit::PopUpButton& files = page::addPopup(view, {130, 105, 260, 26}, c, &C::DSKGraphicFilePopup,
                                                {{0, "Choose a File..."}});
    files.menu().addItem(appkit::MenuItem::separatorItem());
    files.menu().addItem(appkit::MenuItem::separatorItem());
    page::addItem(files, "Clear Menu", -1, c);
    c.m_dskGraphicFilePopup = &files;

    c.m_dskWarningText = &page::addStatus(view, {20, 60, 560, 20});
    // A dark red that sets the warning line apart from the ordinary status text.
    c.m_dskWarningText->setTextColor(appkit::Color::calibrated(0.6f, 0, 0, 1));
}
