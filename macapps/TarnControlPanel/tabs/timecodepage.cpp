// The Timecode tab's page.
#include "TarnControlPanel/tabs/pagelayout.h"

// Builds the Timecode page's controls inside the given view and stores a pointer to each in the
// controller's outlets, so the controller's update and action methods can reach them. The lambdas
// capture the controller by reference, so it must outlive these controls.
void layoutTimecodePage(MyController& c, appkit::View& view) {
    using C = MyController;
    c.m_inRP188Label = &page::addLabel(view, {20, 280, 160, 20}, "RP-188 Timecode 0:");
    c.m_inRP188Text = &page::addStatus(view, {180, 280, 200, 20});
    // The stepper's range, 0 to 255, selects the RP-188 input channel; each step calls
    // inRP188ChannelSelect.
    c.m_inRP188Stepper = &page::addStepper(view, {390, 276, 19, 27}, 0, 255, c, &C::inRP188ChannelSelect);
    c.m_inRP188UBSwitch = &view.addSubview(std::make_unique<appkit::Button>(appkit::Rect{20, 245, 150, 24},
                                                                          appkit::Button::Kind::Toggle));
    c.m_inRP188UBSwitch->setTitle("User Bits:");
    // The user-bits toggle has no action method of its own; toggling it only calls updateUI.
    c.m_inRP188UBSwitch->setAction([&c](appkit::Object&) { c.updateUI(); });
    c.m_inRP188UserBits = &page::addStatus(view, {180, 247, 300, 20});

    // The stored default, 0, keeps the format the timecode had: a fresh card shows it.
    page::addLabel(view, {20, 190, 160, 20}, "Output Timecode Type:");
    c.m_outTimecodeTypePopup =
        &page::addPopup(view, {180, 185, 200, 26}, c, &C::outRP188TypePopup,
                        {{kTimecodeFormatCurrent, "Current Format"}, {kTimecodeFormat24, "24 fps"},
                         {kTimecodeFormat25, "25 fps"}, {kTimecodeFormat30, "30 fps"},
                         {kTimecodeFormat2997Drop, "30 fps Drop Frame"}, {kTimecodeFormat50, "50 fps"},
                         {kTimecodeFormat60, "60 fps"}});
    page::addLabel(view, {20, 155, 160, 20}, "Output Timecode Start:");
    // The field is built separately so that its action can be set before ownership moves to the
    // view. After the move, it is reached only through the reference addSubview returns.
    auto field = std::make_unique<appkit::TextField>(appkit::Rect{180, 152, 200, 24});
    field->setAction([&c](appkit::Object& sender) { c.outRP188TextEntry(sender); });
    c.m_outRP188Text = &view.addSubview(std::move(field));

    page::addLabel(view, {20, 115, 160, 20}, "Timecode Burn-In:");
    // Unlike the type popup above, this popup is created without an item list.
    c.m_timecodeBurnInModePopup = &page::addPopup(view, {180, 110, 200, 26}, c, &C::TimecodeBurnInModePopup);
    c.m_timecodeUseQTButton =
        &page::addCheckBox(view, {20, 70, 360, 22}, "Use QuickTime Timecode", c, &C::TimecodeUseQTButton);
}
