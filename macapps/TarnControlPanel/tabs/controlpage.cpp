// The Control tab's page.
#include "TarnControlPanel/tabs/pagelayout.h"
#include "classes/mavktestpattern.h"

// Stores the controls on the controller for initControlTab, initTestPatternPopup and
// updateControlTab.
void layoutControlPage(MyController& c, appkit::View& view) {
    using C = MyController;
    // Filled with getAppString by updateControlTab.
    c.m_ctlQTAppStatus = &page::addStatus(view, {20, 290, 560, 20});

    page::addLabel(view, {20, 255, 150, 20}, "Default Output:");
    c.m_DefaultOutputPopup = &page::addPopup(view, {170, 250, 200, 26}, c, &C::defaultOutputPopup,
                                             {{kDefaultVideoOutDesktop, "Desktop"},
                                              {kDefaultVideoOutTestPattern, "Test Pattern"}});
    page::addLabel(view, {20, 220, 150, 20}, "Test Pattern:");
    // Each built-in item's tag is its pattern value, which is what setTestPattern stores. The
    // library's names are indexed by that tag, so the list order must follow the tag values;
    // names.at throws if the list is shorter.
    appkit::PopUpButton& patterns = page::addPopup(view, {170, 215, 200, 26}, c, &C::TestPatternPopup);
    // The built-ins; the slant ramp, the library's last, is never offered.
    const std::vector<std::string> names = CMAVKTestPattern().GetTestPatternList();
    for (int tag = MAVK_TESTPATTERN_COLORBARS_100; tag <= MAVK_TESTPATTERN_BORDER; ++tag) {
        page::addItem(patterns, names.at(size_t(tag)), tag, c);
    }
    // The controller opens the file panel only for tag 10, so this tag's value has to be 10.
    page::addItem(patterns, "Choose a File...", MAVK_TESTPATTERN_SLANTRAMP, c);
    // The recent-file items are later placed between these two separators, and the clear item
    // comes last.
    patterns.menu().addItem(appkit::MenuItem::separatorItem());
    patterns.menu().addItem(appkit::MenuItem::separatorItem());
    // Tag -1 is the controller's clear tag.
    page::addItem(patterns, "Clear Menu", -1, c);
    c.m_TestPatternPopup = &patterns;

    page::addLabel(view, {20, 175, 150, 20}, "Reference:");
    // There is no tag 2 item: updateControlTab shows a stored 2 as tag 1, and
    // referenceSourceSelect turns 1 into 2 when the second input is in use.
    c.m_referenceSourceSelect = &page::addRadios(view, {30, 155}, 160, c, &C::referenceSourceSelect,
                                                 {{0, "Reference Input"}, {1, "Video Input"}, {3, "Free Run"}});

    // Wide enough for any card; the card bounds the offsets it takes.
    page::addLabel(view, {320, 175, 150, 20}, "Output Timing:");
    page::addLabel(view, {330, 145, 100, 20}, "Horizontal:");
    c.m_hTimingText = &page::addStatus(view, {430, 145, 50, 20});
    c.m_hTimingStepper = &page::addStepper(view, {485, 141, 19, 27}, -4096, 4096, c, &C::hTimingSelect);
    page::addLabel(view, {330, 115, 100, 20}, "Vertical:");
    c.m_vTimingText = &page::addStatus(view, {430, 115, 50, 20});
    c.m_vTimingStepper = &page::addStepper(view, {485, 111, 19, 27}, -2048, 2048, c, &C::vTimingSelect);

    page::addLabel(view, {20, 60, 100, 20}, "Video In:");
    // Both status lines are filled with attributed strings by updateControlTab.
    c.m_ctlVideoInStatus = &page::addStatus(view, {120, 60, 460, 20});
    page::addLabel(view, {20, 35, 100, 20}, "Reference In:");
    c.m_ctlRefInStatus = &page::addStatus(view, {120, 35, 460, 20});
}
