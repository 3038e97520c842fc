#include "appkit/document.h"

#include <filesystem>

#include "appkit/application.h"
#include "appkit/documentcontroller.h"

namespace appkit {

Document::Document() : self_(std::make_shared<Document*>(this)) {}

Document::~Document() {
    *self_ = nullptr;
    if (window_) window_->setDelegate(nullptr);
}

void Document::setFileName(const std::string& path) {
    fileName_ = path;
    if (window_) window_->setTitle(displayName());
}

std::string Document::displayName() const {
    return fileName_.empty() ? "Untitled" : std::filesystem::path(fileName_).filename().string();
}

void Document::setWindow(std::unique_ptr<Window> window) {
    if (window_) window_->setDelegate(nullptr);
    window_ = std::move(window);
    if (window_) window_->setDelegate(this);
}

void Document::showWindows() {
    if (!window_) return;
    window_->setTitle(displayName());
    window_->makeKeyAndOrderFront();
}

void Document::updateChangeCount(ChangeType change) {
    switch (change) {
    case ChangeDone:
        ++changeCount_;
        break;
    case ChangeUndone:
        --changeCount_;
        break;
    case ChangeCleared:
        changeCount_ = 0;
        break;
    }
}

void Document::saveDocument() {
    if (fileName_.empty()) {
        saveDocumentAs();
        return;
    }
    saveTo(fileName_);
}

void Document::saveDocumentAs() {
    SavePanelOptions panel;
    if (!fileName_.empty()) panel.directory = std::filesystem::path(fileName_).parent_path().string();
    panel.nameFieldValue = displayName();
    if (controller_) panel.requiredFileType = controller_->fileExtensionForType(fileType_);
    if (!prepareSavePanel(panel)) return;
    ModalServices::shared().runSavePanel(panel, [self = std::weak_ptr<Document*>(self_)](int response,
                                                                                          const std::string& path) {
        const auto alive = self.lock();
        if (response != OKButton || !alive || !*alive) return;
        (*alive)->saveTo(path);
    });
}

void Document::saveTo(const std::string& path) {
    if (writeToFile(path, fileType_)) {
        updateChangeCount(ChangeCleared);
        if (path != fileName_) setFileName(path);
        return;
    }
    if (window_)
        ModalServices::shared().beginAlertSheet(
            *window_,
            {"The document \"" + displayName() + "\" could not be saved as \"" +
                 std::filesystem::path(path).filename().string() + "\".",
             "", {}},
            {});
}

void Document::close() {
    if (closed_) return;
    closed_ = true;
    if (window_) window_->close();
    if (controller_) controller_->removeDocument(*this);
}

bool Document::windowShouldClose(Window&) {
    // An answer given while still asking lets the close under way go on; a
    // later one (from a sheet) closes the window again, through close.
    const auto asking = std::make_shared<bool>(true);
    const auto agreedAtOnce = std::make_shared<bool>(false);
    canCloseDocument([asking, agreedAtOnce](Document& document, bool shouldClose) {
        if (*asking)
            *agreedAtOnce = shouldClose;
        else if (shouldClose)
            document.close();
    });
    *asking = false;
    if (!*agreedAtOnce || closed_) return false;
    closed_ = true;
    if (controller_) controller_->removeDocument(*this);
    return true;
}

}  // namespace appkit
