/*
 * Installs itself as the shared modal services for its lifetime and puts the previous ones back
 * when destroyed. Each alert or panel is recorded, and its handler is queued first in, first out.
 * A test answers a queued handler later, or a scripted answer does it from the event loop. A weak
 * pointer to alive_ goes with every posted answer, so an answer still in the loop after the
 * services are gone does nothing.
 */
#include "appkit/recordingmodalservices.h"

#include "appkit/application.h"

namespace appkit {

// setShared's result is kept as previous_ so the destructor can reinstate it.
RecordingModalServices::RecordingModalServices() : previous_(ModalServices::setShared(this)) {}

RecordingModalServices::~RecordingModalServices() { ModalServices::setShared(previous_); }

void RecordingModalServices::beginAlertSheet(Window& window, const Alert& alert, AlertHandler didEnd) {
    showAlert(&window, alert, std::move(didEnd));
}

void RecordingModalServices::runAlert(const Alert& alert, AlertHandler didEnd) {
    showAlert(nullptr, alert, std::move(didEnd));
}

void RecordingModalServices::showAlert(Window* window, const Alert& alert, AlertHandler didEnd) {
    Alert shown = alert;
    // An alert without buttons gets "OK", and the recorded copy shows that button as well.
    if (shown.buttons.empty()) shown.buttons.push_back("OK");
    alerts_.push_back({window, shown});
    pendingAlerts_.push_back(std::move(didEnd));
    // Each scripted answer is used by exactly one alert, in the order they were scripted. It is
    // posted, not called, so didEnd runs only after beginAlertSheet or runAlert has returned.
    if (!alertScript_.empty()) {
        const int answer = alertScript_.front();
        alertScript_.pop_front();
        Application::post([this, alive = std::weak_ptr<int>(alive_), answer] {
            // When it runs, it answers the oldest waiting alert, which is this one unless an
            // earlier alert still waits.
            if (!alive.expired()) answerAlert(answer);
        });
    }
}

bool RecordingModalServices::answerAlert(int returnCode) {
    if (pendingAlerts_.empty()) return false;
    // The handler may begin the next alert.
    const AlertHandler handler = std::move(pendingAlerts_.front());
    pendingAlerts_.pop_front();
    // A null handler is still consumed and counts as answered.
    if (handler) handler(returnCode);
    return true;
}

void RecordingModalServices::beginSheet(Window& sheet, Window& window, SheetHandler didEnd) {
    sheets_.push_back(&sheet);
    // Recorded first, then attached by the base services as a real sheet would be.
    ModalServices::beginSheet(sheet, window, std::move(didEnd));
}

void RecordingModalServices::showOpenPanel(const OpenPanelOptions& options, OpenPanelHandler didEnd) {
    openPanels_.push_back(options);
    pendingPanels_.push_back(std::move(didEnd));
    if (!panelScript_.empty()) {
        auto answer = std::move(panelScript_.front());
        panelScript_.pop_front();
        Application::post([this, alive = std::weak_ptr<int>(alive_), answer = std::move(answer)] {
            if (!alive.expired()) answerOpenPanel(answer);
        });
    }
}

bool RecordingModalServices::answerOpenPanel(std::optional<std::vector<std::string>> paths) {
    if (pendingPanels_.empty()) return false;
    const OpenPanelHandler handler = std::move(pendingPanels_.front());
    pendingPanels_.pop_front();
    // Nullopt gives CancelButton with no paths; any vector, even an empty one, gives OKButton with
    // those paths.
    if (handler) handler(paths ? OKButton : CancelButton, paths.value_or(std::vector<std::string>{}));
    return true;
}

void RecordingModalServices::showSavePanel(const SavePanelOptions& options, SavePanelHandler didEnd) {
    savePanels_.push_back(options);
    pendingSavePanels_.push_back(std::move(didEnd));
    if (!savePanelScript_.empty()) {
        auto answer = std::move(savePanelScript_.front());
        savePanelScript_.pop_front();
        Application::post([this, alive = std::weak_ptr<int>(alive_), answer = std::move(answer)] {
            if (!alive.expired()) answerSavePanel(answer);
        });
    }
}

bool RecordingModalServices::answerSavePanel(std::optional<std::string> path) {
    if (pendingSavePanels_.empty()) return false;
    const SavePanelHandler handler = std::move(pendingSavePanels_.front());
    pendingSavePanels_.pop_front();
    // Nullopt gives CancelButton and an empty path; a path gives OKButton with that path.
    if (handler) handler(path ? OKButton : CancelButton, path.value_or(std::string()));
    return true;
}

}  // namespace appkit
