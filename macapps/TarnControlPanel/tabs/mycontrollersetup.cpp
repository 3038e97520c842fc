// The Setup tab: the audio gain switch, the analog audio level and the
// analog black level, which one control sets for input and output alike.
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "foundation/log.h"

void MyController::initSetupTab() { updateSetupTab(); }

void MyController::updateSetupTab() {
    // The check box reads off when no board is open. The two level matrices come from the cached
    // board state either way.
    const bool gainDisabled = m_bBoardOpen && m_model->GetAudioGainDisable(true);
    m_AudioGainDisable->setState(gainDisabled ? appkit::OnState : appkit::OffState);
    m_AnalogAudioLevelSelect->selectCellWithTag(m_currentBoardState.analogAudioLevel);
    m_AnalogBlackLevelSelect->selectCellWithTag(m_currentBoardState.analogOutBlackLevel);
}

void MyController::AudioGainDisableSelect(appkit::Object& sender) {
    // Any nonzero value from the check box means gain is disabled.
    setAudioGainDisableSelect(page::intValueOf(sender) != 0);
    updateUI();
}

void MyController::AudioAnalogLevel(appkit::Object& sender) {
    setAudioAnalogLevel(page::selectedTag(sender));
    updateUI();
}

void MyController::AnalogBlackLevelSelect(appkit::Object& sender) {
    setAnalogBlackLevelSelect(page::selectedTag(sender));
    updateUI();
}

void MyController::setAudioGainDisableSelect(bool disable) {
    if (m_bBoardOpen) m_model->SetAudioGainDisable(disable);
}

void MyController::setAudioAnalogLevel(int32_t level) {
    // Logged on every call, whether or not a board is open.
    fnd::log(fnd::format("setAudioAnalogLevel: %d\n", level));
    if (m_bBoardOpen) m_model->SetAudioAnalogLevel(MAVKAudioLevel(level));
}

void MyController::setAnalogBlackLevelSelect(int32_t level) {
    if (m_bBoardOpen) {
        // One level is written to the input and the output black level alike, so the two always
        // match after a change from this tab.
        m_model->SetAnalogInBlackLevel(MAVKT2AnalogBlackLevel(level));
        m_model->SetAnalogOutBlackLevel(MAVKT2AnalogBlackLevel(level));
    }
    fnd::log(fnd::format("Analog Black Level changed to %d\n", level));
}
