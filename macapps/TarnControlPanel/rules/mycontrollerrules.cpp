// The shared rules over this board's record and the last snapshot, and the
// pan settings that the diagram, the presets and the 2K Crop tab store.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "model/cardcall.h"

// These members forward to the free functions, passing this board's record, and for the captions
// the last polled snapshot.
int32_t MyController::getPanModeFormat(int32_t format, int32_t panMode) const {
    return ::getPanModeFormat(m_pBoardInfo->has2KVideo, format, panMode);
}

bool MyController::testSecondaryFormat(int32_t secondary, int32_t primary) const {
    return ::testSecondaryFormat(m_pBoardInfo->boardID, secondary, primary);
}

bool MyController::canConvertFormat(int32_t from, int32_t to) const {
    return ::canConvertFormat(*m_pBoardInfo, from, to);
}

appkit::AttributedString MyController::getInputVideoFormatString(int32_t index) const {
    return AttributedCaption(::getInputVideoFormatString(*m_pBoardInfo, m_currentBoardState, index));
}

appkit::AttributedString MyController::getGenlockFormatString() const {
    return AttributedCaption(::getGenlockFormatString(*m_pBoardInfo, m_currentBoardState));
}

appkit::AttributedString MyController::getAnalogOutStatusString() const {
    return AttributedCaption(::getAnalogOutStatusString(m_currentBoardState));
}

bool MyController::isGenlockInputOK(int32_t format) const {
    // A board counts as present only while a model exists; without one, nothing locks.
    return ::isGenlockInputOK(m_model != nullptr, m_currentBoardState.primaryFormat, format);
}

appkit::AttributedString MyController::getGenlockStatusString(int32_t source) const {
    return AttributedCaption(
        ::getGenlockStatusString(m_pBoardInfo->boardID, m_model != nullptr, m_currentBoardState, source));
}

std::string MyController::getDSKWarningMessage(int* state) {
    // Starts from the defaults; keyer mode 0 without a model makes the free function return at
    // once.
    DSKWarningInputs inputs;
    if (m_model) {
        inputs.keyerMode = int32_t(m_model->GetDSKMode(true));
        inputs.defaultOutputMode = int32_t(m_model->GetDefaultVideoOutMode(true));
    }
    const int32_t k = inputs.keyerMode;
    // Frame-buffer formats are filled in only for an open board with keyer mode 1 to 5; the
    // background format changes only for mode 5, which keys over the frame buffer.
    if (m_bBoardOpen && k >= 1 && k <= 5) {
        inputs.foregroundFormat = keyerForegroundFormat(k);
        if (k == 5) inputs.backgroundFormat = m_currentBoardState.frameBufferFormat;
    }
    const DSKWarning warning = ::getDSKWarningMessage(*m_pBoardInfo, inputs, m_currentBoardState);
    // The state out-parameter is optional; a null pointer still gets the message.
    if (state != nullptr) *state = warning.state;
    return warning.message;
}

int32_t MyController::keyerForegroundFormat(int32_t keyerMode) const {
    int32_t format = m_currentBoardState.frameBufferFormat;
    // Modes 1 and 2 key the frame buffer; 3 to 5 the graphic of channel 2.
    // A failed read keeps the frame buffer's format.
    if (m_bBoardOpen && keyerMode >= 3 && keyerMode <= 5) {
        MAVKFrameBufferFormat graphic{};
        // The read goes through CardCall; when it reports failure, the zero-initialised `graphic`
        // is discarded.
        if (CardCall([&] { return m_model->GetFrameBufferFormat(MAVK_CHANNEL2, &graphic); })) format = int32_t(graphic);
    }
    return format;
}

void MyController::setPanMode(int32_t panMode) {
    // Out-of-range modes become off before they reach the model.
    panMode = ValidPanMode(panMode);
    if (!m_model) return;
    m_model->SetPanMode(static_cast<MAVKPanMode>(panMode));
    // Keeps the stored offsets inside the new window, not the one the last
    // poll saw.
    if (isValidPanModeFormat(m_currentBoardState.primaryFormat)) {
        // Only the 2K sf formats can crop, so other primaries leave the stored offsets alone.
        storePanModeOffset({float(m_currentBoardState.panModeOffsetH), float(m_currentBoardState.panModeOffsetV)},
                           panMode);
    }
}

void MyController::setPanModeOffset(appkit::Point offset) { storePanModeOffset(offset, m_currentBoardState.panMode); }

void MyController::storePanModeOffset(appkit::Point offset, int32_t panMode) {
    // Clamping yields non-negative values, so the unsigned casts below do not wrap; fractional
    // parts are truncated.
    const appkit::Point c = constrainPanModeOffset(offset, m_currentBoardState.primaryFormat, panMode);
    if (!m_model) return;
    m_model->SetPanModeOffsetH(uint32_t(c.x));
    m_model->SetPanModeOffsetV(uint32_t(c.y));
}
