// Modal services for tests: alerts, panels and beeps are recorded, not
// shown, and answered by the test, either at once when scripted beforehand
// or later while they are up. Sheets of the program's own windows are
// attached as the real services attach them.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appkit/modalservices.h"

namespace appkit {

class RecordingModalServices : public ModalServices {
public:
    struct ShownAlert {
        Window* window;  // null for an alert of its own
        Alert alert;
    };

    // Puts itself in as the shared services, and the previous ones back
    // when it goes.
    RecordingModalServices();
    ~RecordingModalServices() override;
    RecordingModalServices(const RecordingModalServices&) = delete;
    RecordingModalServices& operator=(const RecordingModalServices&) = delete;

    void beginAlertSheet(Window& window, const Alert& alert, AlertHandler didEnd) override;
    void runAlert(const Alert& alert, AlertHandler didEnd) override;
    void beginSheet(Window& sheet, Window& window, SheetHandler didEnd = {}) override;
    void beep() override { ++beeps_; }

    // Every alert begun, in order.
    const std::vector<ShownAlert>& alerts() const { return alerts_; }
    // Every open panel run, in order.
    const std::vector<OpenPanelOptions>& openPanels() const { return openPanels_; }
    // Every save panel run, in order.
    const std::vector<SavePanelOptions>& savePanels() const { return savePanels_; }
    // Every sheet begun, in order.
    const std::vector<Window*>& sheets() const { return sheets_; }
    int beeps() const { return beeps_; }

    // Answers for the next alerts and panels, in order; each is delivered
    // from the event loop, as a real answer is.
    void scriptAlertAnswer(int returnCode) { alertScript_.push_back(returnCode); }
    // Nullopt cancels; paths choose.
    void scriptOpenPanelAnswer(std::optional<std::vector<std::string>> paths) {
        panelScript_.push_back(std::move(paths));
    }

    // Nullopt cancels; a path saves there.
    void scriptSavePanelAnswer(std::optional<std::string> path) { savePanelScript_.push_back(std::move(path)); }

    // Whether an alert (a panel) waits for its answer, and answering the
    // oldest one now; false when none waits.
    bool isAlertShown() const { return !pendingAlerts_.empty(); }
    bool answerAlert(int returnCode);
    bool isOpenPanelShown() const { return !pendingPanels_.empty(); }
    bool answerOpenPanel(std::optional<std::vector<std::string>> paths);
    bool isSavePanelShown() const { return !pendingSavePanels_.empty(); }
    bool answerSavePanel(std::optional<std::string> path);

protected:
    void showOpenPanel(const OpenPanelOptions& options, OpenPanelHandler didEnd) override;
    void showSavePanel(const SavePanelOptions& options, SavePanelHandler didEnd) override;

private:
    void showAlert(Window* window, const Alert& alert, AlertHandler didEnd);

    std::vector<ShownAlert> alerts_;
    std::vector<OpenPanelOptions> openPanels_;
    std::vector<SavePanelOptions> savePanels_;
    std::vector<Window*> sheets_;
    int beeps_ = 0;
    std::deque<int> alertScript_;
    std::deque<std::optional<std::vector<std::string>>> panelScript_;
    std::deque<AlertHandler> pendingAlerts_;
    std::deque<OpenPanelHandler> pendingPanels_;
    std::deque<std::optional<std::string>> savePanelScript_;
    std::deque<SavePanelHandler> pendingSavePanels_;
    ModalServices* previous_;
    // Scripted answers wait in the event loop; they expire with the services.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace appkit
