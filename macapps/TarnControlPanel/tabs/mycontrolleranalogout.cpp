// The Analog Out tab: the analog output's format (primary or secondary),
// its signal type, which the format limits, and, with the T-Box breakout
// box, which channel pair the audio monitor output plays.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/rules/outputselect.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "TarnControlPanel/rules/tabitems.h"

// Adapts the page to the board: it trims the secondary choice when the board has no output
// converter, fills and enables the type pop-up, and hides the monitor without the breakout box,
// then fills the values through updateAnalogOutTab.
void MyController::initAnalogOutTab() {
    const OurBoardInfo& board = *m_pBoardInfo;
    // Without an output converter there is no secondary format to offer.
    if (board.outputConverterCount == 0) {
        // The boards whose analog output is their only one drop the row.
        if (board.boardID == BOARD_ID_TARNMIRA || board.boardID == BOARD_ID_TARNNOX) {
            // Deleting the last row removes Secondary, which the layout places last.
            deleteLastRowOfMatrix(*m_AnlgOutFormatSelect);
        } else if (appkit::ButtonCell* secondary = m_AnlgOutFormatSelect->cellWithTag(MAVK_OUTPUT_SELECT_SECONDARY)) {
            secondary->setEnabled(false);
        }
        m_AnlgOutSecondaryFormat->setStringValue("");
    }

    m_AnlgOutTypePopup->removeAllItems();
    for (const MenuChoice& type : AnalogOutputTypeChoices()) page::addItem(*m_AnlgOutTypePopup, type.title, type.tag, *this);
    // With no card open, the pop-up shows MAVK_ANALOG_COMPONENT_N10.
    m_AnlgOutTypePopup->selectItemWithTag(m_bBoardOpen ? int(m_model->GetAnalogOutputType(true))
                                                       : int(MAVK_ANALOG_COMPONENT_N10));
    // Greying items needs the live format, so it runs only with a card open.
    if (m_bBoardOpen) setupAnalogOutTypePopup();

    // The label is blanked rather than hidden; it and the pop-up disappear both with no card and
    // with any other breakout hardware.
    if (!m_bBoardOpen || m_model->GetBreakoutHardware() != kBreakoutTBox) {
        m_AnlgAudioMonitorPopup->setHidden(true);
        m_AnlgAudioMonitorText->setStringValue("");
    }
    updateAnalogOutTab();
}

// Reads everything from the cached board state except the monitor pair, which comes from the
// model.
void MyController::updateAnalogOutTab() {
    const BoardState& s = m_currentBoardState;
    if (m_pBoardInfo->outputConverterCount > 0) {
        // A dual-link 372 primary format shows its paired format instead.
        m_AnlgOutPrimaryFormat->setAttributedStringValue(
            isFormatDualLink372(s.primaryFormat) ? getFormatString(getPairedFormatDualLink372(s.primaryFormat))
                                                 : getPrimaryOutFormatString());
        // Index 2 of outputFormatSelect is the analog output's select; analogOutFormat reads the
        // same entry.
        m_AnlgOutFormatSelect->selectCellWithTag(s.outputFormatSelect[2]);
        // A secondary format of 0 means the card can't convert; the tab then shows "Can't convert"
        // and greys the Secondary radio.
        const bool canConvert = s.secondaryFormat != 0;
        m_AnlgOutSecondaryFormat->setAttributedStringValue(
            canConvert ? getSecondaryFormatString()
                       : appkit::AttributedString("Can't convert", FormatLabelAttributes(kFormatTypeSecondary)));
        // Not null-checked: Secondary is deleted only when there is no converter, and this branch
        // runs only when there is one.
        m_AnlgOutFormatSelect->cellWithTag(MAVK_OUTPUT_SELECT_SECONDARY)->setEnabled(canConvert);
    } else {
        m_AnlgOutPrimaryFormat->setAttributedStringValue(getPrimaryFormatString());
        m_AnlgOutFormatSelect->selectCellWithTag(MAVK_OUTPUT_SELECT_PRIMARY);
    }
    m_AnlgOutTypePopup->selectItemWithTag(s.analogOutType);
    m_AnlgAudioMonitorPopup->selectItemWithTag(m_bBoardOpen ? int(m_model->GetAnalogMonitorOut(true)) : 0);
}

void MyController::AnlgOutFormatSelect(appkit::Object& sender) {
    // A sender OutputSelectOfSender can't map leaves the setting alone; the UI still refreshes.
    if (const std::optional<int32_t> select = OutputSelectOfSender(sender, kAnlgOutMenuBase)) {
        setAnlgOutFormatSelect(*select);
    }
    updateUI();
}

void MyController::AnlgOutTypeSelect(appkit::Object& sender) {
    setAnlgOutTypeSelect(page::selectedTag(sender));
    updateUI();
}

void MyController::AnlgAudioMonitorPopup(appkit::Object& sender) {
    setAnlgAudioMonitorSelect(page::selectedTag(sender));
    updateUI();
}

void MyController::setAnlgOutFormatSelect(int32_t select) {
    if (m_bBoardOpen) m_model->SetAnalogOutputSelect(MAVKT2OutputVideoSelect(select));
    // A new format can change which output types are allowed, so the type pop-up is rechecked.
    checkAnalogOutFormatSelects();
}

void MyController::setAnlgOutTypeSelect(int32_t type) {
    if (m_bBoardOpen) m_model->SetAnalogOutputType(MAVKT2AnalogType(type));
}

void MyController::setAnlgAudioMonitorSelect(int32_t select) {
    if (m_bBoardOpen) m_model->SetAnalogMonitorOut(MAVKT2AudioMonitorSelect(select));
}

// Uses the live model when a card is open, otherwise the cached state; either way, a secondary
// select picks the secondary format and anything else picks the primary.
int32_t MyController::analogOutFormat() {
    if (m_bBoardOpen) {
        CModel& m = *m_model;
        return int32_t(m.GetAnalogOutputSelect(true) == MAVK_OUTPUT_SELECT_SECONDARY ? m.GetSecondaryVideoFormat(true)
                                                                                     : m.GetVideoFormat(true));
    }
    const BoardState& s = m_currentBoardState;
    return s.outputFormatSelect[2] == MAVK_OUTPUT_SELECT_SECONDARY ? s.secondaryFormat : s.primaryFormat;
}

void MyController::checkAnalogOutFormatSelects() { setupAnalogOutTypePopup(); }

// The stored type stays whatever its item's state: the user sees it greyed.
void MyController::setupAnalogOutTypePopup() {
    if (m_bBoardOpen) {
        for (const MenuChoice& type : AnalogOutputTypeChoices()) {
            // Items are found by title, so the titles from AnalogOutputTypeChoices must match the
            // ones added in initAnalogOutTab and be unique.
            if (appkit::MenuItem* item = m_AnlgOutTypePopup->itemWithTitle(type.title)) {
                item->setEnabled(validateAnalogOutputMenuItem(*item));
            }
        }
    }
    m_AnlgOutTypePopup->selectItemWithTag(m_bBoardOpen ? int(m_model->GetAnalogOutputType(true))
                                                       : m_currentBoardState.analogOutType);
}

bool MyController::validateAnalogOutputMenuItem(appkit::MenuItem& item) {
    // Checks the item against the format returned by analogOutFormat.
    return AnalogOutputTypeEnabled(item.title(), analogOutFormat());
}
