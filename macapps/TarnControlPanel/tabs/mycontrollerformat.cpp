// The Format tab: the primary format the frame buffer runs, the secondary
// format the converters make, the converters' modes, which program holds
// the card, and the 2K cropping note. A new primary format is refused while
// a program holds the card or the card shows the desktop.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/rules/formatnames.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/rules/outputselect.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "TarnControlPanel/rules/tabitems.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/log.h"

namespace {

// SD formats are numbered from 32 up.
constexpr int32_t kFirstSDFormat = 32;

// A board with converters in either direction gets the secondary format controls.
bool HasConverters(const OurBoardInfo& board) { return board.upConverterCount > 0 || board.downConverterCount > 0; }

}  // namespace

void MyController::initFormatsTab() {
    // The popups are filled before setPrimaryFormat, which reads the secondary popup's selected
    // item. A closed board passes 0, which setPrimaryFormat ignores.
    setupPrimaryFormatsPopup();
    setupSecondaryFormatsPopup();
    setPrimaryFormat(m_bBoardOpen ? int32_t(m_model->GetVideoFormat(true)) : 0);
    const OurBoardInfo& board = *m_pBoardInfo;
    // With any converter the secondary box stays and only the missing direction's popup is
    // disabled. With none, the whole box hides.
    if (HasConverters(board)) {
        if (board.upConverterCount == 0) m_fmtUpConverterPopup->setEnabled(false);
        if (board.downConverterCount == 0) m_fmtDownConverterPopup->setEnabled(false);
    } else {
        m_fmtSecondaryBox->setHidden(true);
        m_fmtSecondaryBoxLabel->setStringValue("");
    }
    updateFormatsTab();
}

void MyController::updateFormatsTab() {
    const BoardState& s = m_currentBoardState;
    const OurBoardInfo& board = *m_pBoardInfo;
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    const uint32_t app = m ? m->GetDesktopDisplayInUseByQuicktime() : 0;
    m_fmtQTAppStatus->setStringValue(getAppString(app, true));
    // The primary popup is enabled only under the same test setPrimaryFormat applies: no program
    // holds the desktop display and the default output is not the desktop. With the board closed
    // it keeps the disabled state setupPrimaryFormatsPopup gave it.
    if (m) m_primaryFormatPopup->setEnabled(app == 0 && m->GetDefaultVideoOutMode(true) != kDefaultVideoOutDesktop);
    m_primaryFormatPopup->selectItemWithTag(s.primaryFormat);

    if (HasConverters(board)) {
        m_secondaryFormatPopup->selectItemWithTag(s.secondaryFormat);
        m_fmtUpConverterPopup->selectItemWithTag(m ? int(m->GetUpConvertMode(true)) : 0);
        m_fmtDownConverterPopup->selectItemWithTag(m ? int(m->GetDownConvertMode(true)) : 0);
    }

    std::string note;
    // The note appears only on 2K boards for formats that allow pan mode, and is blank otherwise.
    // With pan mode on, the width and height print with no decimals, so 1920 by 1080 reads Cropped
    // to 1920x1080.
    if (board.has2KVideo && isValidPanModeFormat(s.primaryFormat)) {
        note = s.panModeEnabled ? fnd::format("Cropped to %4.0fx%4.0f", double(widthOfFormat(s.primaryOutFormat)),
                                              double(heightOfFormat(s.primaryOutFormat)))
                                : "2K Cropping is Off";
    }
    m_fmtPrimaryInfoLabel->setStringValue(note);
}

void MyController::setupPrimaryFormatsPopup() {
    // A closed board leaves the popup empty and disabled.
    m_primaryFormatPopup->removeAllItems();
    if (m_bBoardOpen) {
        for (int32_t format : FormatOrder(m_pBoardInfo->has2KVideo, FormatList::kPrimary)) {
            addPopupItemForFormat(format, *m_primaryFormatPopup);
        }
    }
    m_primaryFormatPopup->setEnabled(m_bBoardOpen);
}

void MyController::setupSecondaryFormatsPopup() {
    m_secondaryFormatPopup->removeAllItems();
    if (m_bBoardOpen) {
        for (int32_t format : FormatOrder(m_pBoardInfo->has2KVideo, FormatList::kSecondary)) {
            addPopupItemForFormat(format, *m_secondaryFormatPopup);
        }
    }
    // The converter popups need both a non-empty secondary popup and a converter in their
    // direction. With the board closed, all three end up disabled.
    const bool enabled = m_secondaryFormatPopup->numberOfItems() > 0;
    m_secondaryFormatPopup->setEnabled(enabled);
    m_fmtUpConverterPopup->setEnabled(enabled && m_pBoardInfo->upConverterCount > 0);
    m_fmtDownConverterPopup->setEnabled(enabled && m_pBoardInfo->downConverterCount > 0);
}

void MyController::addPopupItemForFormat(int32_t format, appkit::PopUpButton& popup) {
    // Formats the board cannot do are left out, so a popup may be shorter than FormatOrder's list
    // or even empty.
    if (MAVKBoardCanDoVideoFormat(MAVKBoardID(m_pBoardInfo->boardID), MAVKVideoFormat(format))) {
        page::addItem(popup, VideoFormatName(format), format, *this);
    }
}

bool MyController::validateSecondaryFormatPopupMenuItem(appkit::MenuItem& item) {
    // The item is tested against the primary output format while the board is open, and against 0
    // otherwise.
    return testSecondaryFormat(item.tag(), m_bBoardOpen ? m_currentBoardState.primaryOutFormat : 0);
}

void MyController::PrimaryFormatSelect(appkit::Object& sender) {
    setPrimaryFormat(page::selectedTag(sender));
    updateUI();
}

void MyController::SecondaryFormatSelect(appkit::Object& sender) {
    setSecondaryFormat(page::selectedTag(sender));
    updateUI();
}

// Choosing a secondary format from an output's context menu also switches that output to the
// secondary source. The menu the item came from decides which output.
void MyController::SecondaryFormatAndModeSelect(appkit::Object& sender) {
    const auto* item = dynamic_cast<const appkit::MenuItem*>(&sender);
    if (!item) return;
    setSecondaryFormat(item->tag());
    const BoardState& s = m_currentBoardState;
    // Each menu pointer is checked first, so a missing context menu never matches an item that has
    // no menu.
    if (m_digialOut1ContextMenu && item->menu() == m_digialOut1ContextMenu) {
        setDig1OutFormatSelect(MAVK_OUTPUT_SELECT_SECONDARY);
    } else if (m_digialOut2ContextMenu && item->menu() == m_digialOut2ContextMenu) {
        // Output 2 is output 1's in dual link and video plus key.
        if (!DrivesOutput2(s.outputFormatSelect[0]) && !isFormatDualLink372(s.primaryFormat)) {
            setDig2OutFormatSelect(MAVK_OUTPUT_SELECT_SECONDARY);
        }
    } else if (m_analogOutContextMenu && item->menu() == m_analogOutContextMenu) {
        setAnlgOutFormatSelect(MAVK_OUTPUT_SELECT_SECONDARY);
    }
    updateUI();
}

void MyController::fmtUpConvertPopup(appkit::Object& sender) {
    setUpConvertMode(page::selectedTag(sender));
    updateUI();
}

void MyController::fmtDownConvertPopup(appkit::Object& sender) {
    setDownConvertMode(page::selectedTag(sender));
    updateUI();
}

void MyController::setPrimaryFormat(int32_t format) {
    if (!m_bBoardOpen) return;
    CModel& m = *m_model;
    // The old format is read first, so that the test pattern is redrawn only on a real change.
    const int32_t before = int32_t(m.GetVideoFormat(true));
    const DefaultVideoOutMode defaultOut = m.GetDefaultVideoOutMode(true);
    // The change is refused silently while a program holds the desktop display or the default
    // output is the desktop.
    if (m.GetDesktopDisplayInUseByQuicktime() != 0 || defaultOut == kDefaultVideoOutDesktop) return;

    m.SetVideoFormat(MAVKVideoFormat(format));
    const uint32_t boardID = m_pBoardInfo->boardID;
    // Only these two boards get the colour matrix set. Formats 32 and up take Rec. 601 and lower
    // ones Rec. 709, so format 40 picks 601 and format 10 picks 709.
    if (boardID == BOARD_ID_TARN2 || boardID == BOARD_ID_VORN2) {
        m.SetT2ColorSpaceMatrixSelect(format >= kFirstSDFormat ? MAVK_T2_CSC_MATRIX_REC601 : MAVK_T2_CSC_MATRIX_REC709);
    }
    if (HasConverters(*m_pBoardInfo)) resetSecondaryFormatSelectionFromPrimaryFormat(format);
    checkAnalogOutFormatSelects();
    // The pattern is drawn for a format: a new one needs it drawn again.
    if (defaultOut == kDefaultVideoOutTestPattern && format != before) loadTestPattern();
}

// Only the selected secondary item is re-tested. With pan mode on, it is tested against the
// cropped format getPanModeFormat gives. An empty popup selects nothing, and the method returns.
void MyController::resetSecondaryFormatSelectionFromPrimaryFormat(int32_t format) {
    appkit::MenuItem* selected = m_secondaryFormatPopup->selectedItem();
    if (!selected) return;
    const BoardState& s = m_currentBoardState;
    if (s.panModeEnabled) format = getPanModeFormat(format, s.panMode);
    selected->setEnabled(testSecondaryFormat(selected->tag(), format));
}

void MyController::setSecondaryFormat(int32_t format) {
    if (m_bBoardOpen) m_model->SetSecondaryVideoFormat(MAVKVideoFormat(format));
    // Runs even with the board closed, after the board write, if any.
    checkAnalogOutFormatSelects();
}

void MyController::setUpConvertMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetUpConvertMode(MAVKT2UpConvertMode(mode));
}

void MyController::setDownConvertMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetDownConvertMode(MAVKT2DownConvertMode(mode));
}
