// The debug settings sheet: the driver's and the application's message and
// ping levels, the message filters, and two display switches of the panel.
#include <array>

#include "TarnControlPanel/window/mycontroller.h"
#include "TarnControlPanel/tabs/pagelayout.h"
#include "appkit/modalservices.h"
#include "foundation/log.h"

namespace {

// Indexed by level number, 0 to 7; LevelName gives an empty name to any level from 8 up.
constexpr std::array<const char*, 8> kDebugLevelNames = {"EMERG",   "ALERT",  "CRIT", "ERR",
                                                         "WARNING", "NOTICE", "INFO", "DEBUG"};
// The driver keeps 128 bytes with the terminating zero.
constexpr int kFilterBytes = 128;

// A level the driver reports beyond the list has no name.
const char* LevelName(uint8_t level) { return level < kDebugLevelNames.size() ? kDebugLevelNames[level] : ""; }

// What the driver takes of a filter: at most 127 bytes, cut before the
// character the limit falls in, not inside it.
std::string DebugFilterText(std::string text) {
    // One byte short of kFilterBytes, leaving room for the terminating zero.
    constexpr size_t kMost = kFilterBytes - 1;
    if (text.size() <= kMost) return text;
    // Steps back over UTF-8 continuation bytes: if byte 127 continues a two-byte character whose
    // lead byte is at 126, end stops at 126 and the text keeps bytes 0 to 125, dropping that whole
    // character.
    size_t end = kMost;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

void MyController::OpenDebugWindow(appkit::Object&) {
    // Set before the controls are refreshed and the sheet shown; DebugOKButton clears it after
    // ending the sheet.
    m_bDebugWindowOpen = true;
    updateAllDebugControls();
    appkit::ModalServices::shared().beginSheet(*m_DebugSettingsWindow, *m_mainWindow);
}

void MyController::DebugOKButton(appkit::Object&) {
    appkit::ModalServices::shared().endSheet(*m_DebugSettingsWindow);
    m_DebugSettingsWindow->orderOut();
    m_bDebugWindowOpen = false;
}

void MyController::updateAllDebugControls() {
    updateDebugControls();
    // The filter strings are read only with a board open, into a buffer of the size
    // DebugFilterText keeps typed filters within.
    if (!m_bBoardOpen) return;
    char buffer[kFilterBytes];
    m_model->GetIncludeString(buffer, kFilterBytes, true);
    m_IncludeTextField->setStringValue(buffer);
    m_model->GetExcludeString(buffer, kFilterBytes, true);
    m_ExcludeTextField->setStringValue(buffer);
}

void MyController::updateDebugControls() {
    // Levels come from the model only with a board open; otherwise the steppers and texts keep
    // what they last showed, while the two checkboxes below always follow the controller's flags.
    if (m_bBoardOpen) {
        CModel& m = *m_model;
        const uint8_t app = m.GetAppDebugLevel(true);
        m_DebugAppLevelStepper->setIntValue(app);
        m_DebugAppLevelText->setStringValue(fnd::format("%d   ", app));
        m_AppLevelText->setStringValue(LevelName(app));
        const uint8_t kernel = m.GetKernelDebugLevel(true);
        m_DebugKernelLevelStepper->setIntValue(kernel);
        m_DebugKernelLevelText->setStringValue(fnd::format("%d   ", kernel));
        m_KernelLevelText->setStringValue(LevelName(kernel));
        const uint8_t appPing = m.GetAppPingLevel(true);
        m_PingAppLevelStepper->setIntValue(appPing);
        m_PingAppLevelText->setStringValue(fnd::format("%d", appPing));
        const uint8_t kernelPing = m.GetKernelPingLevel(true);
        m_PingKernelLevelStepper->setIntValue(kernelPing);
        m_PingKernelLevelText->setStringValue(fnd::format("%d", kernelPing));
    }
    m_DebugShowModeButton->setState(m_bShowBoardMode ? appkit::OnState : appkit::OffState);
    m_EnableDebugTimecodeButton->setState(m_bDebugTimecode ? appkit::OnState : appkit::OffState);
}

void MyController::debugAppLevelClicker(appkit::Object& sender) {
    // Only the low byte is sent, so 257 becomes 1; the refresh after it shows the level as the
    // model then reports it, and runs even with no board open.
    if (m_bBoardOpen) m_model->SetAppDebugLevel(uint8_t(page::intValueOf(sender) & 0xFF));
    updateAllDebugControls();
}

void MyController::debugKernelLevelClicker(appkit::Object& sender) {
    if (m_bBoardOpen) m_model->SetKernelDebugLevel(uint8_t(page::intValueOf(sender) & 0xFF));
    updateAllDebugControls();
}

void MyController::pingAppLevelClicker(appkit::Object& sender) {
    if (m_bBoardOpen) m_model->SetAppPingLevel(uint8_t(page::intValueOf(sender) & 0xFF));
    updateAllDebugControls();
}

void MyController::pingKernelLevelClicker(appkit::Object& sender) {
    if (m_bBoardOpen) m_model->SetKernelPingLevel(uint8_t(page::intValueOf(sender) & 0xFF));
    updateAllDebugControls();
}

void MyController::includeAction(appkit::Object& sender) {
    const auto* field = dynamic_cast<const appkit::TextField*>(&sender);
    // A sender that is not a text field changes nothing, but the refresh still runs and, with a
    // board open, puts the stored filter back in the field.
    if (field && m_bBoardOpen) m_model->SetIncludeString(DebugFilterText(field->stringValue()).c_str());
    updateAllDebugControls();
}

void MyController::excludeAction(appkit::Object& sender) {
    const auto* field = dynamic_cast<const appkit::TextField*>(&sender);
    if (field && m_bBoardOpen) m_model->SetExcludeString(DebugFilterText(field->stringValue()).c_str());
    updateAllDebugControls();
}

void MyController::debugShowModeCheckbox(appkit::Object& sender) {
    // Any nonzero state turns it on; only the block diagram is redrawn, and nothing goes to the
    // model.
    m_bShowBoardMode = page::intValueOf(sender) != 0;
    m_blockDiagramView->setNeedsDisplay();
}

void MyController::enableDebugTimecodeSettings(appkit::Object& sender) {
    m_bDebugTimecode = page::intValueOf(sender) != 0;
    // The timecode burn-in popup is rebuilt before the whole interface is updated.
    setupTimecodeBurnInPopup();
    updateUI();
}
