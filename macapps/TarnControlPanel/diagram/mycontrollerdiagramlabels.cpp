// The frame buffer's status captions: the board mode (a debugging option),
// the keyer, the timecode burn-in and the 2K crop. The keyer and burn-in
// come from the card, not from the snapshot, so a change of either asks
// for one more redraw of the diagram.
#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "foundation/log.h"

// The value last shown is kept; a new one asks for another redraw.
bool MyController::redrawOnChange(int32_t& shown, int32_t now) {
    if (now == shown) return false;
    shown = now;
    m_blockDiagramView->setNeedsDisplay();
    return true;
}

void MyController::drawBoardModeString() {
    std::string text;
    appkit::Color color = appkit::Color::calibrated(0, 0, 0.5f, 1);
    if (m_bShowBoardMode) {
        const BoardState& s = m_currentBoardState;
        if (s.boardMode == MAVK_MODE_CAPTURE) text = "Capture";
        if (s.boardMode == MAVK_MODE_DISPLAY) {
            text = "Display";
            // Playing through the components.
            if (s.qtApp != 0 && s.qtMode != 0) color = appkit::Color::calibrated(0, 0.5f, 0, 1);
        }
    }
    m_frameBufferWidget->setLabel(appkit::AttributedString(text, appkit::TextAttributes::systemFont(10, color)),
                                  "BoardModeLabel");
}

bool MyController::drawDSKModeString() {
    int state = kDSKNotKeying;
    if (m_bBoardOpen) getDSKWarningMessage(&state);
    const bool keying = state == kDSKWorking || state == kDSKWarning;
    const int type = state == kDSKWarning ? kFormatTypeMismatch : kFormatTypePrimary;
    m_frameBufferWidget->setLabel(appkit::AttributedString(keying ? "DS Keyer ON" : "", FormatLabelAttributes(type)),
                                  "DSKModeLabel");
    return redrawOnChange(m_dskState, state);
}

bool MyController::drawTCBurnInModeString() {
    const int32_t mode = m_bBoardOpen ? int32_t(m_model->GetTimecodeBurnInMode(true)) : 0;
    m_frameBufferWidget->setLabel(
        appkit::AttributedString(mode != 0 ? "Timecode ON" : "", FormatLabelAttributes(kFormatTypePrimary)),
        "TCBurnInModeLabel");
    return redrawOnChange(m_tcMode, mode);
}

void MyController::draw2KCropString() {
    const BoardState& s = m_currentBoardState;
    std::string crop, dimensions;
    if (s.panModeEnabled) {
        crop = "2K Crop ON";
        dimensions = fnd::format("%4.0fx%4.0f", double(widthOfFormat(s.primaryOutFormat)),
                                 double(heightOfFormat(s.primaryOutFormat)));
    }
    const appkit::TextAttributes attributes = FormatLabelAttributes(kFormatTypePrimary);
    m_frameBufferWidget->setLabel(appkit::AttributedString(crop, attributes), "2KCropLabel");
    m_frameBufferWidget->setLabel(appkit::AttributedString(dimensions, attributes), "2KCropDimLablel");
}
