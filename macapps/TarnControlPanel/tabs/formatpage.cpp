// The Format tab's page: which program holds the card, the primary format
// with its cropping note, and the secondary group: the secondary format and
// the converters' modes.
#include <string>

#include "TarnControlPanel/tabs/pagelayout.h"

namespace {

// A converter's modes, titled by number: the card's register numbers them.
void addModeItems(appkit::PopUpButton& popup, int last, MyController& c) {
    for (int mode = 0; mode <= last; ++mode) page::addItem(popup, "Mode " + std::to_string(mode), mode, c);
}

}  // namespace

void layoutFormatPage(MyController& c, appkit::View& view) {
    using C = MyController;
    c.m_fmtQTAppStatus = &page::addStatus(view, {20, 290, 560, 20});

    page::addLabel(view, {20, 250, 130, 20}, "Primary Format:");
    c.m_primaryFormatPopup = &page::addPopup(view, {150, 245, 200, 26}, c, &C::PrimaryFormatSelect);
    c.m_fmtPrimaryInfoLabel = &page::addStatus(view, {365, 250, 215, 20});

    c.m_fmtSecondaryBoxLabel = &page::addLabel(view, {20, 205, 200, 20}, "Secondary Format");
    c.m_fmtSecondaryBox = &page::addBox(view, {20, 60, 560, 140}, "");
    appkit::View& box = *c.m_fmtSecondaryBox;
    page::addLabel(box, {15, 95, 120, 20}, "Format:");
    c.m_secondaryFormatPopup = &page::addPopup(box, {130, 90, 200, 26}, c, &C::SecondaryFormatSelect);
    page::addLabel(box, {15, 55, 120, 20}, "Up Convert:");
    c.m_fmtUpConverterPopup = &page::addPopup(box, {130, 50, 200, 26}, c, &C::fmtUpConvertPopup);
    addModeItems(*c.m_fmtUpConverterPopup, MAVK_T2_UPCONVERT_MODE_LAST, c);
    page::addLabel(box, {15, 20, 120, 20}, "Down Convert:");
    c.m_fmtDownConverterPopup = &page::addPopup(box, {130, 15, 200, 26}, c, &C::fmtDownConvertPopup);
    addModeItems(*c.m_fmtDownConverterPopup, MAVK_T2_DOWNCONVERT_MODE_LAST, c);
}
