// The Codec tab: the settings the QuickTime components read from the card's
// driver-held registers: pause mode, pulldown and its offset, colour space
// and gamma, Final Cut Pro compatibility and the custom LUT.
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "classes/mavkboardfeatures.h"
#include "foundation/log.h"
#include "model/cardcall.h"

namespace {

// Offsets run 0 ... 4; every value read or written is reduced modulo 5, so 7 becomes 2.
constexpr uint32_t kPulldownOffsets = 5;

}  // namespace

// Hides the conversion box when the board has neither colour correction nor programmable CSC. A
// missing feature forces its pop-up to the by-format gamma or automatic colour space and greys it.
void MyController::initCodecTab() {
    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    const bool colorCorrection = MAVKBoardCanDoColorCorrection(board);
    const bool programmableCSC = MAVKBoardCanDoProgrammableCSC(board);
    m_GammaBox->setHidden(!colorCorrection && !programmableCSC);
    if (!colorCorrection) m_GammaPopup->selectItemWithTag(MAVK_GAMMA_BY_FORMAT);
    m_GammaPopup->setEnabled(colorCorrection);
    if (!programmableCSC) m_ColorSpacePopup->selectItemWithTag(MAVK_COLORSPACE_AUTO);
    m_ColorSpacePopup->setEnabled(programmableCSC);
    updateCodecTab();
}

void MyController::updateCodecTab() {
    // Null when no card is open; each read below then falls back to a fixed default.
    CModel* m = m_bBoardOpen ? m_model.get() : nullptr;
    // The stored mode 1 is the unchecked box.
    m_FCPCompatibile->setState(!m || m->GetFCPCompatibleMode(true) == 0 ? appkit::OnState : appkit::OffState);

    // Read from the cached state; while the custom LUT is on, both pop-ups are greyed even on
    // boards that support them.
    const bool customLUT = m_currentBoardState.gammaMode == MAVK_GAMMA_CUSTOM_LUT;
    const auto board = MAVKBoardID(m_pBoardInfo->boardID);
    m_ColorSpacePopup->setEnabled(!customLUT && MAVKBoardCanDoProgrammableCSC(board));
    m_GammaPopup->setEnabled(!customLUT && MAVKBoardCanDoColorCorrection(board));
    m_EnableCustomLUTButton->setState(customLUT ? appkit::OnState : appkit::OffState);

    // With no card, all three controls show tag 0.
    m_VideoOutPauseModeMatrix->selectCellWithTag(m ? int(m->GetVideoOutPauseMode(true)) : 0);
    m_PulldownPatternPopup->selectItemWithTag(m ? int(m->GetPulldownPatternMode(true)) : 0);
    m_ColorSpacePopup->selectItemWithTag(m ? int(m->GetColorSpaceMode(true)) : 0);

    // Under the custom LUT the pop-up shows the gamma the LUT replaces.
    m_GammaPopup->selectItemWithTag(customLUT && m ? int(m->GetGammaModeUI(true)) : m_currentBoardState.gammaMode);

    if (m) {
        uint32_t bank = 0;
        // The title reads YUV-RGB only when the board does colour correction, the card call
        // succeeds and the output bank is nonzero; with no card the title stays as it was.
        const bool yuvToRgb = MAVKBoardCanDoColorCorrection(board) &&
                              CardCall([&] { return m->CMAVKCard::GetColorCorrectionOutputBank(MAVK_CHANNEL1, &bank); }) &&
                              bank != 0;
        m_GammaBox->setTitle(yuvToRgb ? "YUV-RGB Conversion" : "RGB-YUV Conversion");
    }

    // The modulo keeps the value inside the stepper's 0 ... 4 range and the single digit that
    // "%1d" prints.
    const int offset = m ? int(m->GetReversePulldownOffset(true) % kPulldownOffsets) : 0;
    m_PulldownOffsetStepper->setIntValue(offset);
    m_PulldownOffsetText->setStringValue(fnd::format("%1d", offset));
}

// Each action below reads the sender's tag or value, writes it through its setter, then refreshes
// the tabs with updateUI.
void MyController::VideoOutPauseMode(appkit::Object& sender) {
    setVideoOutPauseMode(page::selectedTag(sender));
    updateUI();
}

void MyController::PulldownPatternMode(appkit::Object& sender) {
    setPulldownPatternMode(page::selectedTag(sender));
    updateUI();
}

void MyController::ColorSpaceMode(appkit::Object& sender) {
    setColorSpaceMode(page::selectedTag(sender));
    updateUI();
}

void MyController::GammaMode(appkit::Object& sender) {
    setGammaMode(page::selectedTag(sender));
    updateUI();
}

void MyController::PulldownOffset(appkit::Object& sender) {
    setPulldownOffset(page::intValueOf(sender));
    updateUI();
}

void MyController::FCPCompatibileSelect(appkit::Object& sender) {
    setFCPCompatibileSelect(page::intValueOf(sender) != 0);
    updateUI();
}

// The next poll shows the change.
void MyController::EnableCustomLUTs(appkit::Object& sender) { setEnableCustomLUT(page::intValueOf(sender) != 0); }

void MyController::setVideoOutPauseMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetVideoOutPauseMode(MAVKPauseModeType(mode));
}

void MyController::setPulldownPatternMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetPulldownPatternMode(MAVKPulldownPatternType(mode));
}

void MyController::setColorSpaceMode(int32_t mode) {
    if (m_bBoardOpen) m_model->SetColorSpaceMode(MAVKColorSpaceType(mode));
}

// Writes the applied mode and the UI copy together, so setEnableCustomLUT can restore this choice
// when the LUT is turned off.
void MyController::setGammaMode(int32_t gamma) {
    if (!m_bBoardOpen) return;
    m_model->SetGammaMode(MAVKGammaType(gamma));
    m_model->SetGammaModeUI(MAVKGammaType(gamma));
}

// Changes only the remembered choice, not the applied gamma.
void MyController::setGammaModeUI(int32_t gamma) {
    if (m_bBoardOpen) m_model->SetGammaModeUI(MAVKGammaType(gamma));
}

void MyController::setPulldownOffset(int32_t offset) {
    // The conversion to unsigned happens before the modulo, so -1 becomes 4294967295, which is 0
    // modulo 5.
    if (m_bBoardOpen) m_model->SetReversePulldownOffset(uint32_t(offset) % kPulldownOffsets);
}

void MyController::setFCPCompatibileSelect(bool on) {
    // Inverted: a checked box stores 0 and an unchecked one stores 1.
    if (m_bBoardOpen) m_model->SetFCPCompatibleMode(FCPCompatibileMode(on ? 0 : 1));
}

// Off returns to the gamma chosen before; the choice itself stays.
void MyController::setEnableCustomLUT(bool on) {
    if (!m_bBoardOpen) return;
    // GetGammaModeUI(false) returns the UI copy that setGammaMode last wrote.
    m_model->SetGammaMode(on ? MAVK_GAMMA_CUSTOM_LUT : m_model->GetGammaModeUI(false));
}
