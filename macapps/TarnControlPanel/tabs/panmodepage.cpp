// The 2K Crop tab's page.
#include "TarnControlPanel/tabs/mypanmodecontrol.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "model/modeltypes.h"

namespace {

appkit::Button& addNudge(appkit::View& view, const appkit::Rect& frame, const char* title, int tag, MyController& c,
                         page::Action action) {
    auto& button = view.addSubview(std::make_unique<appkit::Button>(frame));
    button.setTitle(title);
    button.setTag(tag);
    // The controller is captured by reference, the same way as in page::send.
    button.setAction([&c, action](appkit::Object& sender) { (c.*action)(sender); });
    return button;
}

appkit::TextField& addOffsetField(appkit::View& view, const appkit::Rect& frame, int tag, MyController& c) {
    auto& field = view.addSubview(std::make_unique<appkit::TextField>(frame));
    field.setTag(tag);
    // Both fields share one action and differ only by tag, so the tag is all that tells them
    // apart.
    field.setAction([&c](appkit::Object& sender) { c.PanModeSet(sender); });
    return field;
}

}  // namespace

void layoutPanModePage(MyController& c, appkit::View& view) {
    using C = MyController;
    page::addLabel(view, {20, 285, 80, 20}, "Pan Mode:");
    // The MAVK_PANMODE constants are the item tags, so selectedTag on this pop-up yields the mode
    // value.
    c.m_PanModePopup = &page::addPopup(view, {100, 280, 170, 26}, c, &C::PanMode,
                                       {{MAVK_PANMODE_OFF, "Off"},
                                        {MAVK_PANMODE_2048x1080, "2048 x 1080"},
                                        {MAVK_PANMODE_1920x1080, "1920 x 1080"}});

    page::addLabel(view, {20, 240, 75, 20}, "X Offset:");
    c.m_PanModeOffsetXText = &addOffsetField(view, {100, 238, 70, 22}, kPanOffsetXTag, c);
    page::addLabel(view, {20, 210, 75, 20}, "Y Offset:");
    c.m_PanModeOffsetYText = &addOffsetField(view, {100, 208, 70, 22}, kPanOffsetYTag, c);

    // A cross of nudges round the centre button.
    constexpr float x = 110, y = 120, w = 50, h = 26;
    // With y growing upwards, up sits at 150 and down at 90. Right starts at 164 and left at 56,
    // which leaves 4-point gaps round the centre button at (110, 120).
    c.m_PanModeArrowUp = &addNudge(view, {x, y + h + 4, w, h}, "\u2191", kPanNudgeUp, c, &C::PanModeNudge);
    c.m_PanModeArrowRight = &addNudge(view, {x + w + 4, y, w, h}, "\u2192", kPanNudgeRight, c, &C::PanModeNudge);
    c.m_PanModeArrowDown = &addNudge(view, {x, y - h - 4, w, h}, "\u2193", kPanNudgeDown, c, &C::PanModeNudge);
    c.m_PanModeArrowLeft = &addNudge(view, {x - w - 4, y, w, h}, "\u2190", kPanNudgeLeft, c, &C::PanModeNudge);
    // The centre button has tag 0 and its own action, PanModeCenter.
    c.m_PanModeArrowCenter = &addNudge(view, {x, y, w, h}, "Center", 0, c, &C::PanModeCenter);

    c.m_PanModeWarningText = &page::addStatus(view, {20, 40, 260, 20});
    // Dark red for warnings.
    c.m_PanModeWarningText->setTextColor(appkit::Color::calibrated(0.6f, 0, 0, 1));

    // The control spans x 290 to 590, on the right half of the 600-wide page.
    auto& control = view.addSubview(std::make_unique<MyPanModeControl>(appkit::Rect{290, 35, 300, 250}));
    // The drag control uses the same action as the offset fields and sends it on each drag step
    // and at the end.
    control.setAction([&c](appkit::Object& sender) { c.PanModeSet(sender); });
    c.m_PanModeControl = &control;
}
