/*
 * A document owns its one window and is that window's delegate. Saving goes from saveDocument
 * either straight to saveTo or through the save panel, and a failure puts an alert sheet on the
 * window that may reopen the panel with a free name beside the file. The panel and alert callbacks
 * run later from the event loop and hold a weak pointer to self_, which the destructor nulls, so
 * an answer that comes after the document is gone does nothing. close and windowShouldClose share
 * closed_, so the document leaves its controller only once.
 */
#include "appkit/document.h"

#include <filesystem>

#include "appkit/application.h"
#include "appkit/documentcontroller.h"
#include "foundation/files.h"
#include "foundation/paths.h"

namespace appkit {

namespace {

// A name beside the file that no file has yet, where the file itself could
// not be written: its own name when nothing is there now (it was moved or
// deleted), else "Name copy.ext", "Name copy 2.ext" and on.
std::string freeNameBeside(const std::string& path) {
    // Up to 1001 names are tried. When all of them exist, the last one tried is returned.
    constexpr int kTries = 1000;
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string(), extension = file.extension().string();
    std::string name;
    for (int n = 0; n <= kTries; ++n) {
        // For stem "Name" and extension ".ext": n=0 gives "Name.ext", n=1 gives "Name copy.ext",
        // and n=2 gives "Name copy 2.ext".
        name = stem + (n > 0 ? " copy" : "") + (n > 1 ? " " + std::to_string(n) : "") + extension;
        std::error_code ec;
        // A name whose check reports an error counts as taken, and the loop moves on to the next.
        if (!std::filesystem::exists(file.parent_path() / name, ec) && !ec) break;
    }
    return name;
}

}  // namespace

Document::Document() : self_(std::make_shared<Document*>(this)) {}

Document::~Document() {
    *self_ = nullptr;
    // The window is destroyed with the document, so it is detached first and holds no pointer to a
    // document being torn down.
    if (window_) window_->setDelegate(nullptr);
}

void Document::setFileName(const std::string& path) {
    fileName_ = path;
    if (window_) window_->setTitle(displayName());
}

std::string Document::displayName() const {
    if (!fileName_.empty()) return fnd::lastPathComponent(fileName_);
    // untitledNumber_ 1 gives "Untitled" and 2 gives "Untitled 2". A document never added to a
    // controller (0) also shows "Untitled".
    return untitledNumber_ > 1 ? "Untitled " + std::to_string(untitledNumber_) : "Untitled";
}

bool Document::isFile(const std::string& path) const { return !fileName_.empty() && fnd::sameFile(fileName_, path); }

void Document::setWindow(std::unique_ptr<Window> window) {
    // The old window is detached before the move destroys it.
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
        // The count can go below zero, for example save then undo gives -1, which still reads as
        // edited because isDocumentEdited tests for not zero.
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

void Document::saveDocument(SaveDone done) {
    if (fileName_.empty()) {
        saveDocumentAs(std::move(done));
        return;
    }
    saveTo(fileName_, SaveOperation::Save, std::move(done));
}

void Document::saveDocumentAs(SaveDone done) { runSavePanel(displayName(), std::move(done)); }

void Document::runSavePanel(const std::string& proposedName, SaveDone done) {
    SavePanelOptions panel;
    // Without a file the panel's directory is left unset.
    if (!fileName_.empty()) panel.directory = std::filesystem::path(fileName_).parent_path().string();
    panel.nameFieldValue = proposedName;
    if (controller_) panel.requiredFileType = controller_->fileExtensionForType(fileType_);
    // A refused panel still answers done, with false.
    if (!prepareSavePanel(panel)) {
        if (done) done(false);
        return;
    }
    ModalServices::shared().runSavePanel(panel, [self = std::weak_ptr<Document*>(self_), done = std::move(done)](
                                                    int response, const std::string& path) {
        const auto alive = self.lock();
        // When the document is gone, done is never called.
        if (!alive || !*alive) return;
        Document& document = **alive;
        if (response != OKButton) {
            if (done) done(false);
            return;
        }
        const std::vector<Document*> open = document.controller_ ? document.controller_->documents() : std::vector<Document*>{};
        for (const Document* other : open) {
            // The document itself is skipped, so Save As onto its own file goes on. Any other open
            // document reading the chosen file stops the save, with no Save As offered.
            if (other == &document || !other->readsFromFile(path)) continue;
            document.tellSaveFailed(path,
                                    {"\"" + fnd::lastPathComponent(path) + "\" is in use by the window \"" + other->displayName() +
                                         "\". Close that window first, or save under another name.",
                                     false},
                                    done);
            return;
        }
        document.saveTo(path, SaveOperation::SaveAs, done);
    });
}

void Document::saveTo(const std::string& path, SaveOperation operation, SaveDone done) {
    SaveFailure failure;
    if (writeToFile(path, fileType_, operation, failure)) {
        // A successful write clears the change count. The name changes, and with it the window
        // title, only when the path differs.
        updateChangeCount(ChangeCleared);
        if (path != fileName_) setFileName(path);
        if (done) done(true);
        return;
    }
    tellSaveFailed(path, failure, std::move(done));
}

void Document::tellSaveFailed(const std::string& path, const SaveFailure& failure, SaveDone done) {
    // Without a window there is nowhere to put the sheet, so done simply gets false.
    if (!window_) {
        if (done) done(false);
        return;
    }
    Alert alert;
    // For example, "The document "A.txt" could not be saved as "B.txt"." when the path is not the
    // document's own file.
    alert.messageText = "The document \"" + displayName() + "\" could not be saved" +
                        (path == fileName_ ? std::string(".") : " as \"" + fnd::lastPathComponent(path) + "\".");
    alert.informativeText = failure.reason;
    // Without offerSaveAs the alert keeps its default buttons.
    if (failure.offerSaveAs) alert.buttons = {"Save As...", "Cancel"};
    ModalServices::shared().beginAlertSheet(
        *window_, alert,
        [self = std::weak_ptr<Document*>(self_), path, offerSaveAs = failure.offerSaveAs, done = std::move(done)](
            int code) {
            const auto alive = self.lock();
            if (!alive || !*alive) return;
            // The file refused is not proposed again: the panel offers a copy beside it.
            if (offerSaveAs && code == AlertFirstButtonReturn) {
                (*alive)->runSavePanel(freeNameBeside(path), done);
                return;
            }
            if (done) done(false);
        });
}

void Document::close() {
    if (closed_) return;
    // The flag is set before the window closes, so a second close, or a windowShouldClose reached
    // during it, does nothing more.
    closed_ = true;
    if (window_) window_->close();
    // The controller keeps the document alive in its closed list until a posted task frees it, so
    // this method can still return safely.
    if (controller_) controller_->removeDocument(*this);
}

bool Document::windowShouldClose(Window&) {
    // An answer given while still asking lets the close under way go on; a
    // later one (from a sheet) closes the window again, through close.
    const auto asking = std::make_shared<bool>(true);
    const auto agreedAtOnce = std::make_shared<bool>(false);
    // The handler sees *asking true only when canCloseDocument answers before returning.
    canCloseDocument([asking, agreedAtOnce](Document& document, bool shouldClose) {
        if (*asking)
            *agreedAtOnce = shouldClose;
        else if (shouldClose)
            document.close();
    });
    *asking = false;
    // On a later yes, close does the work. Returning false keeps the window open until then, and a
    // document already closed is not removed twice.
    if (!*agreedAtOnce || closed_) return false;
    // The window closes itself once this returns true, so only the controller is left here.
    closed_ = true;
    if (controller_) controller_->removeDocument(*this);
    return true;
}

}  // namespace appkit
