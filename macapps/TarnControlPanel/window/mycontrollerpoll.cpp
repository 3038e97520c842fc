// The poll: the timer, the refresh cycle and the snapshot of the card, and
// what the window shows while the card does not answer.
#include "TarnControlPanel/rules/formatgeometry.h"
#include "TarnControlPanel/window/controlpanelalerts.h"
#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/window/tabdispatch.h"
#include "foundation/log.h"
#include "model/cardcall.h"

namespace {

// Driver-held: the mode the QuickTime components put the card in.
constexpr uint32_t kQuickTimeModeRegister = 10031;

std::string ClockTime(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return fnd::format("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void MyController::startTimerWithPeriod(double seconds) {
    stopTimer();
    m_timer = appkit::Timer::scheduledRepeating(seconds, [this] { TimerIRQ(); });
}

void MyController::stopTimer() { m_timer.reset(); }

void MyController::TimerIRQ() {
    // Only the poll asks a card that stopped answering whether it answers again.
    if (m_cardPatience) m_cardPatience->AskAgain(m_cardSilentSince ? kSilentCardWait : kCardWait);
    m_bPolling = true;
    updateUI();
    m_bPolling = false;
}

void MyController::updateUI() {
    const int32_t source = m_model ? int32_t(m_model->GetReferenceSource(true)) : 3;
    BoardState state;
    const bool changed = getBoardState(&state);
    // What a card that does not answer gave is the stored preferences, not
    // the card: the window keeps what it last read.
    if (m_cardPatience && m_cardPatience->FoundNotResponding()) return cardStoppedAnswering();
    if (m_cardSilentSince) cardAnswersAgain();

    m_GenlockStatusString->setAttributedStringValue(getGenlockStatusString(source));
    m_currentBoardState = state;
    if (changed) {
        updateBlockDiagram();
        m_blockDiagramView->setNeedsDisplay();
    }

    if (const TabHandlers* tab = TabHandlersFor(m_tabSelect); tab && tab->update) (this->*tab->update)();

    if (m_bDebugWindowOpen) updateDebugControls();
    // Kept current whether or not the window shows.
    if (m_pBoardInfo->boardID == BOARD_ID_TARN2 || m_pBoardInfo->boardID == BOARD_ID_VORN2) updateRoutingWindow();
    if (m_lutGraphWindow->isVisible() && m_pBoardInfo->hasColorCorrection) updateLUTWindow(false);
    if (m_cardPatience && m_cardPatience->FoundNotResponding()) cardStoppedAnswering();
}

void MyController::cardStoppedAnswering() {
    if (!m_cardSilentSince) {
        m_cardSilentSince = std::time(nullptr);
        fnd::log("The card stopped answering: the window shows it as last read until it answers again\n");
    }
    m_boardName->setStringValue(fnd::format("The card has not answered since %s: shown as last read; changes cannot "
                                            "reach it",
                                            ClockTime(*m_cardSilentSince).c_str()));
    m_boardName->setTextColor(appkit::Color::redColor());
    // An action ends in updateUI: what it changed did not reach the card.
    if (!m_bPolling && !m_bToldChangeNotApplied) {
        m_bToldChangeNotApplied = true;
        ShowAlert(*m_mainWindow, "Note:",
                  "The card is not answering, so the change was not applied to it. Make it again once the card "
                  "answers.");
    }
}

void MyController::cardAnswersAgain() {
    fnd::log(fnd::format("The card answers again (it had not answered since %s)\n",
                         ClockTime(*m_cardSilentSince).c_str()));
    m_cardSilentSince.reset();
    m_bToldChangeNotApplied = false;
    setBoardName();
}

bool MyController::getBoardState(BoardState* state) {
    BoardState s = NoCardBoardState();
    if (m_bBoardOpen) {
        CModel& m = *m_model;
        s = BoardState{};
        s.primaryFormat = int32_t(m.GetVideoFormat(true));
        s.secondaryFormat = int32_t(m.GetSecondaryVideoFormat(true));
        s.primaryOutFormat = s.primaryFormat;
        // The card's own reads throw while the card is not open and on driver
        // errors: a read that fails leaves its field 0.
        MAVKFrameBufferFormat fbFormat{};
        CardCall([&] { return m.GetFrameBufferFormat(MAVK_CHANNEL1, &fbFormat); });
        s.frameBufferFormat = int32_t(fbFormat);
        MAVKT2QuarterSizeExpandMode quarter{};
        CardCall([&] { return m.GetFrameBufferQuarterSizeMode(MAVK_CHANNEL1, &quarter); });
        s.fbQuarterSize = int32_t(quarter);
        CardCall([&] { return (s.inputFormat[0] = int32_t(m.GetInput1VideoFormat())), true; });
        CardCall([&] { return (s.inputAutoTime[0] = m.GetInput1Autotimed()), true; });
        CardCall([&] { return (s.inputFormat[1] = int32_t(m.GetInput2VideoFormat())), true; });
        CardCall([&] { return (s.inputAutoTime[1] = m.GetInput2Autotimed()), true; });
        CardCall([&] { return (s.referenceFormat = int32_t(m.GetReferenceVideoFormat())), true; });
        s.inputSelect = int32_t(m.GetVideoInputSelect(true));
        s.outputFormatSelect[0] = int32_t(m.GetDigitalOutput1Select(true));
        s.outputFormatSelect[1] = int32_t(m.GetDigitalOutput2Select(true));
        s.outputFormatSelect[2] = int32_t(m.GetAnalogOutputSelect(true));

        // A dual-link primary comes in on both inputs and goes out on both outputs.
        if (isFormatDualLink372(s.primaryFormat)) {
            s.inputSelect = MAVK_INPUT_SELECT_DUAL_LINK;
            s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_DUAL_LINK;
            if (isCompatibleDualLink372(s.primaryFormat, s.inputFormat[0]) &&
                isCompatibleDualLink372(s.primaryFormat, s.inputFormat[1])) {
                s.inputFormat[0] = s.primaryFormat;
                s.inputFormat[1] = s.primaryFormat;
            }
        }
        // Output 2 shows dual link and video plus key through output 1's select.
        if (s.outputFormatSelect[1] == MAVK_OUTPUT_SELECT_DUAL_LINK ||
            s.outputFormatSelect[1] == MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY) {
            s.outputFormatSelect[1] = MAVK_OUTPUT_SELECT_PRIMARY;
        }

        MAVKMode mode{};
        CardCall([&] { return m.GetMode(MAVK_CHANNEL1, &mode); });
        s.boardMode = int32_t(mode);
        s.qtApp = m.GetDesktopDisplayInUseByQuicktime();
        CardCall([&] { return m.ReadRegister(kQuickTimeModeRegister, &s.qtMode); });
        s.analogOutType = int32_t(m.GetAnalogOutputType(true));
        s.analogOutBlackLevel = int32_t(m.GetAnalogOutBlackLevel(true));
        s.analogAudioLevel = int32_t(m.GetAudioAnalogLevel(true));
        s.gammaMode = int32_t(m.GetGammaMode(true));
        s.lutType = int32_t(m.GetLUTType());
        MAVKMiraVideoADCMode adcMode{};
        CardCall([&] { return m.GetMiraVideoADCMode(&adcMode); });
        s.miraVideoAdcMode = int32_t(adcMode);

        if (m_pBoardInfo->has2KVideo) {
            s.panMode = int32_t(m.GetPanMode(true));
            s.panModeOffsetH = m.GetPanModeOffsetH(true);
            s.panModeOffsetV = m.GetPanModeOffsetV(true);
            s.panModeEnabled = s.panMode != 0 && isValidPanModeFormat(s.primaryFormat);
            if (s.panModeEnabled) s.primaryOutFormat = getPanModeFormat(s.primaryFormat, s.panMode);
            // A new primary format may leave the window outside the frame.
            if (s.panModeEnabled && s.primaryFormat != m_currentBoardState.primaryFormat) {
                const appkit::Point offset = constrainPanModeOffset(
                    {float(s.panModeOffsetH), float(s.panModeOffsetV)}, s.primaryFormat, s.panMode);
                s.panModeOffsetH = uint32_t(offset.x);
                s.panModeOffsetV = uint32_t(offset.y);
                m.SetPanModeOffsetH(s.panModeOffsetH);
                m.SetPanModeOffsetV(s.panModeOffsetV);
            }
        }
    }
    const bool changed = BoardStateChanged(s, m_currentBoardState);
    *state = s;
    return changed;
}
