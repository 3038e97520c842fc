// The 2K Crop tab: which window of a 2K frame the card sends out in pan
// mode, moved by typed offsets, nudges, centring or a drag in the picture.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/mypanmodecontrol.h"
#include "TarnControlPanel/tabs/pagelayout.h"

void MyController::initPanModeTab() {
    // The tag lets PanModeSet tell a drag in the picture apart from the two offset fields by
    // sender.tag().
    m_PanModeControl->setTag(kPanControlTag);
    updatePanModeTab();
}

void MyController::updatePanModeTab() {
    const BoardState& s = m_currentBoardState;
    // The frame size comes from the primary format and the window size from the pan mode. The
    // control draws the window inside the frame at the stored offset.
    const appkit::Size frame = geometrySize(s.primaryFormat);
    const appkit::Size window = panGeometrySize(s.panMode);
    m_PanModeOffsetXText->setIntValue(int(s.panModeOffsetH));
    m_PanModeOffsetYText->setIntValue(int(s.panModeOffsetV));
    m_PanModePopup->selectItemWithTag(s.panMode);

    const bool enabled = s.panModeEnabled;
    // Cursor rects and redraw are refreshed only when the enabled state actually flips.
    if (enabled != m_PanModeControl->isEnabled()) {
        m_PanModeControl->setEnabled(enabled);
        m_PanModeControl->invalidateCursorRects();
        m_PanModeControl->setNeedsDisplay();
    }
    m_PanModeControl->setFrameGeometries(frame, window);
    m_PanModeControl->setOffset({float(s.panModeOffsetH), float(s.panModeOffsetV)});

    // The warning is empty whenever the primary format is valid for pan mode.
    m_PanModeWarningText->setStringValue(isValidPanModeFormat(s.primaryFormat) ? ""
                                                                                : "Invalid 2K primary video format");
    for (appkit::Control* control :
         std::initializer_list<appkit::Control*>{m_PanModeOffsetXText, m_PanModeOffsetYText, m_PanModeArrowUp,
                                                 m_PanModeArrowDown, m_PanModeArrowLeft, m_PanModeArrowRight,
                                                 m_PanModeArrowCenter}) {
        control->setEnabled(enabled);
    }
}

// Starts from the stored offset and replaces only what the sender sets: one axis for a text field,
// both axes for a drag. An unknown tag only refreshes the UI.
void MyController::PanModeSet(appkit::Object& sender) {
    const BoardState& s = m_currentBoardState;
    appkit::Point offset{float(s.panModeOffsetH), float(s.panModeOffsetV)};
    switch (sender.tag()) {
    case kPanOffsetXTag: offset.x = float(page::intValueOf(sender)); break;
    case kPanOffsetYTag: offset.y = float(page::intValueOf(sender)); break;
    case kPanControlTag: offset = m_PanModeControl->offset(); break;
    default: updateUI(); return;
    }
    setPanModeOffset(offset);
    updateUI();
}

void MyController::PanModeNudge(appkit::Object& sender) {
    const BoardState& s = m_currentBoardState;
    appkit::Point offset{float(s.panModeOffsetH), float(s.panModeOffsetV)};
    switch (sender.tag()) {
    // Up subtracts from y, so y grows downward in offset terms.
    case kPanNudgeUp: offset.y -= 1; break;
    case kPanNudgeRight: offset.x += 1; break;
    case kPanNudgeDown: offset.y += 1; break;
    case kPanNudgeLeft: offset.x -= 1; break;
    default: updateUI(); return;
    }
    // The constraint stops the window at the frame's edges.
    setPanModeOffset(offset);
    updateUI();
}

// Centres the window in the frame. For example, a 2048-wide frame and a 1920-wide window give x =
// (2048 − 1920) × 0.5 = 64.
void MyController::PanModeCenter(appkit::Object&) {
    const appkit::Size frame = geometrySize(m_currentBoardState.primaryFormat);
    const appkit::Size window = panGeometrySize(m_currentBoardState.panMode);
    setPanModeOffset({(frame.width - window.width) * 0.5f, (frame.height - window.height) * 0.5f});
    updateUI();
}

void MyController::PanMode(appkit::Object& sender) {
    setPanMode(page::selectedTag(sender));
    updateUI();
}
