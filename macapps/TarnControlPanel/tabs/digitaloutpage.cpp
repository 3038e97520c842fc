// The Digital Out tab's page: each SDI output's select, with the format
// beside each choice.
#include "TarnControlPanel/tabs/pagelayout.h"

// Builds both SDI output groups and stores their controls on the controller.
void layoutDigitalOutPage(MyController& c, appkit::View& view) {
    using C = MyController;
    appkit::View& out1 = page::addBox(view, {20, 165, 270, 135}, "SDI Out 1");
    // The four choices are tagged with the output-select values that the controller selects.
    c.m_Dig1OutFormatSelect = &page::addRadios(out1, {15, 100}, 110, c, &C::Dig1OutFormatSelect,
                                               {{MAVK_OUTPUT_SELECT_PRIMARY, "Primary"},
                                                {MAVK_OUTPUT_SELECT_SECONDARY, "Secondary"},
                                                {MAVK_OUTPUT_SELECT_DUAL_LINK, "Dual Link"},
                                                {MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY, "Video+Key"}});
    // The four status fields step down 20 points at a time from y 80, one beside each radio row,
    // from Primary down to Video+Key.
    c.m_DigOut1PrimaryFormat = &page::addStatus(out1, {130, 80, 125, 20});
    c.m_DigOut1SecondaryFormat = &page::addStatus(out1, {130, 60, 125, 20});
    c.m_DigOutDualLinkStatus = &page::addStatus(out1, {130, 40, 125, 20});
    c.m_DigOutVideoKeyStatus = &page::addStatus(out1, {130, 20, 125, 20});

    // Unlike the first box, this one is kept on the controller, so code outside the layout can
    // reach it.
    c.m_DigOut2Box = &page::addBox(view, {310, 165, 270, 135}, "SDI Out 2");
    appkit::View& out2 = *c.m_DigOut2Box;
    // The second output offers only Primary and Secondary, so only two status fields follow.
    c.m_Dig2OutFormatSelect = &page::addRadios(out2, {15, 100}, 110, c, &C::Dig2OutFormatSelect,
                                               {{MAVK_OUTPUT_SELECT_PRIMARY, "Primary"},
                                                {MAVK_OUTPUT_SELECT_SECONDARY, "Secondary"}});
    c.m_DigOut2PrimaryFormat = &page::addStatus(out2, {130, 80, 125, 20});
    c.m_DigOut2SecondaryFormat = &page::addStatus(out2, {130, 60, 125, 20});
}
