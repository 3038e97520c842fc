// The DS Keyer tab: the downstream keyer's mode, matte colour, shaping,
// audio and foreground opacity, the graphic files it can key from frame 13
// of channel 2, and why the keyer cannot work when it cannot.
#include "TarnControlPanel/tabs/dskcolor.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "TarnControlPanel/presets/recentfiles.h"
#include "appkit/colorwell.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "model/cardcall.h"

namespace {

// Key under which the recent graphic file list is loaded and stored.
constexpr char kDSKGraphicFilesKey[] = "DSKGraphicFiles";
// Popup tags: 0 is the choose item, files run from 1 (tag i is m_dskGraphicFiles[i-1]), and -1
// clears the list. The stored graphic index uses the same numbering, with 0 meaning no file.
constexpr int kChooseGraphicTag = 0;
constexpr int kFirstGraphicTag = 1;
constexpr int kClearGraphicTag = -1;
// loadGraphicFile points both output and PCI access at this frame before reading a file in.
constexpr uint32_t kGraphicFrame = 13;
// Matte word shown when no board is open; MatteWordToColor turns it into the colour well's colour.
constexpr uint32_t kDefaultMatte = 0x20080200;

// These modes need a loaded graphic; validateDSKModePopupMenuItem keeps them closed until one is
// loaded.
bool UsesGraphic(int32_t mode) {
    return mode == MAVK_DSK_MODE_GRAPHIC_OVER_MATTE || mode == MAVK_DSK_MODE_GRAPHIC_OVER_VIDEO_IN ||
           mode == MAVK_DSK_MODE_GRAPHIC_OVER_FB;
}

}  // namespace

void MyController::initDSKTab() {
    // The list must be loaded before initGraphicFilePopup fills the popup from it.
    m_dskGraphicFiles = LoadRecentFiles(kDSKGraphicFilesKey, size_t(m_maxDSKGraphicFiles));
    initGraphicFilePopup();
    initDSKModePopup();
    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    if (!MAVKBoardCanDoDSKOpacity(board)) {
        m_dskOpacitySliderText->setStringValue("");
        m_dskOpacitySlider->setHidden(true);
    }
    // The graphic popup stays only if the board can do at least one of the three graphic modes.
    bool graphics = false;
    for (MAVKDSKMode mode : {MAVK_DSK_MODE_GRAPHIC_OVER_MATTE, MAVK_DSK_MODE_GRAPHIC_OVER_VIDEO_IN,
                             MAVK_DSK_MODE_GRAPHIC_OVER_FB}) {
        graphics = graphics || MAVKBoardCanDoDSKMode(board, mode);
    }
    if (!graphics) {
        m_dskGraphicFileText->setStringValue("");
        m_dskGraphicFilePopup->setHidden(true);
    }
    updateDSKTab();
}

void MyController::initDSKModePopup() {
    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    // Walks backward so that removing an item does not shift the indices still to visit.
    for (int i = m_dskModePopup->numberOfItems() - 1; i >= 0; --i) {
        const auto mode = MAVKDSKMode(m_dskModePopup->itemAtIndex(i)->tag());
        if (!MAVKBoardCanDoDSKMode(board, mode)) m_dskModePopup->removeItemAtIndex(i);
    }
}

void MyController::updateDSKTab() {
    // With the board closed every read falls back: mode 0, matte kDefaultMatte, fade 0 and graphic
    // index 0.
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    const int32_t mode = m ? int32_t(m->GetDSKMode(true)) : 0;
    m_dskModePopup->selectItemWithTag(mode);
    const bool matte = mode == MAVK_DSK_MODE_FB_OVER_MATTE || mode == MAVK_DSK_MODE_GRAPHIC_OVER_MATTE;
    // The matte well is usable only in the two matte modes, and never while the window is zoomed.
    m_dskMatteColor->setEnabled(matte && !m_bWindowZoomed);

    m_dskFGShapedButton->setState(m && m->GetDSKForegroundMode(true) != 0 ? appkit::OnState : appkit::OffState);
    m_dskAudioSelect->selectCellWithTag(m ? int(m->GetDSKAudioMode(true)) : 0);
    // Audio selection applies only to foreground over video in.
    m_dskAudioSelect->setEnabled(mode == MAVK_DSK_MODE_FB_OVER_VIDEO_IN);
    m_dskFGShapedButton->setEnabled(mode != MAVK_DSK_MODE_OFF);
    m_dskOpacitySlider->setEnabled(mode != MAVK_DSK_MODE_OFF);

    m_dskMatteColor->setColor(MatteWordToColor(m ? m->GetMatteColor(true) : kDefaultMatte));
    m_dskWarningText->setStringValue(getDSKWarningMessage(nullptr));
    m_dskOpacitySlider->setDoubleValue(FadeToOpacity(m ? m->GetDSKForegroundFade(true) : 0));

    uint32_t index = m ? m->GetDSKGraphicFileIndex(false) : 0;
    // An index past the list, as after the list shrank, selects the choose item instead.
    if (index > m_dskGraphicFiles.size()) index = kChooseGraphicTag;
    m_dskGraphicFilePopup->selectItemWithTag(int(index));
}

void MyController::DSKModePopup(appkit::Object& sender) {
    setDSKMode(page::selectedTag(sender));
    updateUI();
    // The diagram's keyer caption follows at once.
    drawDSKModeString();
}

void MyController::DSKMatteColor(appkit::Object& sender) {
    // A sender that is not a colour well changes nothing but still refreshes the UI.
    if (const auto* well = dynamic_cast<const appkit::ColorWell*>(&sender)) {
        setDSKMatteColor(MatteColorToWord(well->color()));
    }
    updateUI();
}

void MyController::DSKFGShapedButton(appkit::Object& sender) {
    // Any nonzero control value counts as shaped.
    setDSKForegroundMode(page::intValueOf(sender) != 0 ? MAVK_DSK_FOREGROUND_SHAPED : MAVK_DSK_FOREGROUND_UNSHAPED);
    updateUI();
}

void MyController::DSKAudioSelectMatrix(appkit::Object& sender) {
    setDSKAudioMode(page::selectedTag(sender));
    updateUI();
}

// The next poll shows the change.
void MyController::DSKOpacitySlider(appkit::Object& sender) {
    setDSKForegroundFade(OpacityToFade(page::doubleValueOf(sender)));
}

void MyController::setDSKMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetDSKMode(MAVKDSKMode(mode));
}

void MyController::setDSKMatteColor(uint32_t color) {
    if (m_bBoardOpen) m_model->SetMatteColor(color);
}

void MyController::setDSKForegroundMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetDSKForegroundMode(MAVKDSKForegroundMode(mode));
}

void MyController::setDSKAudioMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetDSKAudioMode(MAVKDSKAudioMode(mode));
}

void MyController::setDSKForegroundFade(int32_t fade) {
    if (m_bBoardOpen) m_model->SetDSKForegroundFade(fade);
}

// Three outcomes by tag: -1 clears the list, a file tag loads that file, and 0 opens a file panel.
void MyController::DSKGraphicFilePopup(appkit::Object& sender) {
    const int choice = page::selectedTag(sender);
    if (choice == kClearGraphicTag) {
        fnd::log("Clear Menu!\n");
        clearDSKGraphicFileMenu();
        updateUI();
        return;
    }
    if (choice != kChooseGraphicTag) {
        loadGraphicFile(choice);
        updateUI();
        return;
    }
    // The panel answers later; a cancelled one loads nothing.
    getImageFileName([this](std::optional<std::string> path) {
        int chosen = kChooseGraphicTag;
        if (path) {
            // added.index is zero-based, so the file becomes tag added.index + 1. Only a new path
            // stores the list, shifts the stored index by added.dropped and rebuilds the popup.
            const RecentFileAdded added = AddRecentFile(m_dskGraphicFiles, *path, size_t(m_maxDSKGraphicFiles));
            chosen = kFirstGraphicTag + int(added.index);
            if (added.isNew) {
                StoreRecentFiles(kDSKGraphicFilesKey, m_dskGraphicFiles);
                dropGraphicFileEntries(added.dropped);
                initGraphicFilePopup();
            }
        }
        // With no path, tag 0 reaches loadGraphicFile. That call only logs and leaves the stored
        // index unchanged.
        loadGraphicFile(chosen);
        updateUI();
    });
}

// The stored index follows its file down the list, and names none once
// its file was dropped; else a later failed load would leave it naming
// another file.
void MyController::dropGraphicFileEntries(size_t dropped) {
    // Example: index 3 with 2 entries dropped becomes 1, while index 2 with 2 dropped becomes 0.
    if (dropped == 0 || !m_model) return;
    const uint32_t index = m_model->GetDSKGraphicFileIndex(false);
    if (index == 0) return;
    m_model->SetDSKGraphicFileIndex(index > dropped ? index - uint32_t(dropped) : 0);
}

// Keeps only the file the stored index names, as entry 1, and returns the new index: 1 if a file
// was kept, else 0. An index past the list counts as naming none.
int32_t MyController::clearDSKGraphicFileMenu() {
    uint32_t index = m_model ? m_model->GetDSKGraphicFileIndex(false) : 0;
    if (index > m_dskGraphicFiles.size()) index = 0;
    std::optional<std::string> kept;
    if (index >= 1) kept = m_dskGraphicFiles[index - 1];
    m_dskGraphicFiles.clear();
    if (kept) m_dskGraphicFiles.push_back(*kept);
    StoreRecentFiles(kDSKGraphicFilesKey, m_dskGraphicFiles);
    index = kept ? 1 : 0;
    if (m_model) m_model->SetDSKGraphicFileIndex(index);
    initGraphicFilePopup();
    return int32_t(index);
}

void MyController::initGraphicFilePopup() {
    FillRecentFileItems(*m_dskGraphicFilePopup, m_dskGraphicFilePopup->indexOfItemWithTag(kChooseGraphicTag),
                        m_dskGraphicFiles, kFirstGraphicTag, this);
}

// Channel 2 is made current for the frame calls and the read. The earlier channel is put back at
// the end on every path past the open check.
void MyController::loadGraphicFile(int32_t index) {
    if (!m_bBoardOpen) return;
    CModel& m = *m_model;
    const MAVKChannel channel = m.GetChannel();
    m.SetChannel(MAVK_CHANNEL2);
    CardCall([&] { return m.SetOutputFrame(MAVK_CHANNEL2, kGraphicFrame); });
    CardCall([&] { return m.SetPCIAccessFrame(MAVK_CHANNEL2, kGraphicFrame, true); });
    // Tags outside 1 to the list's size, such as 0 from a cancelled panel, only log; the stored
    // index stays.
    if (index >= 1 && size_t(index) <= m_dskGraphicFiles.size()) {
        // Only a graphic that is in the frame counts as loaded: modes 3 to 5
        // stay closed after a failed read.
        if (loadImageFileFromPath(m_dskGraphicFiles[size_t(index - 1)]) == 0) {
            m.SetDSKGraphicFileIndex(uint32_t(index));
        }
    } else {
        fnd::log(fnd::format("loadgraphicFile: Can't load file at index %d\n", index));
    }
    m.SetChannel(channel);
}

bool MyController::validateDSKModePopupMenuItem(appkit::MenuItem& item) {
    // Non-graphic modes are always offered. Graphic modes need an open board whose stored index is
    // nonzero, that is, one whose last graphic load succeeded.
    if (!UsesGraphic(item.tag())) return true;
    return m_bBoardOpen && m_model->GetDSKGraphicFileIndex(true) != 0;
}

bool MyController::validateGraphicFilePopupMenuItem(appkit::MenuItem& item) {
    // The choose and clear items (tags 0 and -1) stay enabled. A file item is enabled only while
    // its path is in the list and the file still exists.
    const int entry = item.tag() - kFirstGraphicTag;
    if (entry < 0) return true;
    return size_t(entry) < m_dskGraphicFiles.size() && fnd::fileExists(m_dskGraphicFiles[size_t(entry)]);
}
