// The Analog Out tab's page: the analog output's format with the format
// beside each choice, its signal type, and the T-Box's audio monitor output.
#include "TarnControlPanel/tabs/pagelayout.h"

// Builds the controls and stores pointers to them on the controller; initAnalogOutTab and
// updateAnalogOutTab dereference these fields, so this layout has to run first.
void layoutAnalogOutPage(MyController& c, appkit::View& view) {
    using C = MyController;
    appkit::View& format = page::addBox(view, {20, 180, 300, 120}, "Analog Out");
    // Secondary must stay the last row: on boards with no output converter, initAnalogOutTab
    // deletes the matrix's last row to remove it.
    c.m_AnlgOutFormatSelect = &page::addRadios(format, {15, 80}, 110, c, &C::AnlgOutFormatSelect,
                                               {{MAVK_OUTPUT_SELECT_PRIMARY, "Primary"},
                                                {MAVK_OUTPUT_SELECT_SECONDARY, "Secondary"}});
    c.m_AnlgOutPrimaryFormat = &page::addStatus(format, {130, 60, 155, 20});
    c.m_AnlgOutSecondaryFormat = &page::addStatus(format, {130, 40, 155, 20});

    page::addLabel(view, {20, 140, 130, 20}, "Output Type:");
    // Left empty here; initAnalogOutTab fills it from AnalogOutputTypeChoices.
    c.m_AnlgOutTypePopup = &page::addPopup(view, {150, 135, 230, 26}, c, &C::AnlgOutTypeSelect);

    // The label is kept because initAnalogOutTab blanks its text while it hides the pop-up.
    c.m_AnlgAudioMonitorText = &page::addLabel(view, {20, 95, 130, 20}, "Audio Monitor:");
    c.m_AnlgAudioMonitorPopup = &page::addPopup(view, {150, 90, 230, 26}, c, &C::AnlgAudioMonitorPopup,
                                                {{MAVK_AUDIO_MONITOR_1_2, "Channels 1-2"},
                                                 {MAVK_AUDIO_MONITOR_3_4, "Channels 3-4"},
                                                 {MAVK_AUDIO_MONITOR_5_6, "Channels 5-6"},
                                                 {MAVK_AUDIO_MONITOR_7_8, "Channels 7-8"}});
}
