// A document: one file (or none yet) shown in one window. The document
// controller makes it, reads its file and then has it build its window; the
// document is its window's delegate, so the window's close button asks it
// whether it may close. It keeps a count of unsaved changes and saves to its
// file, or through the save panel to a new one. Documents keep no undo
// manager. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "appkit/modalservices.h"
#include "appkit/window.h"

namespace appkit {

class DocumentController;

class Document : public WindowDelegate {
public:
    enum ChangeType { ChangeDone, ChangeUndone, ChangeCleared };
    // The answer to canCloseDocument: the document and whether it may close.
    using ShouldCloseHandler = std::function<void(Document& document, bool shouldClose)>;

    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads the file it is opened from; false refuses the file, with the
    // reason (the system's words where it has them) in `problem`.
    virtual bool readFromFile(const std::string& path, const std::string& type, std::string& problem) = 0;
    // Writes the document to `path`; false when it could not.
    virtual bool writeToFile(const std::string& path, const std::string& type) = 0;
    // Builds the document's window (setWindow); called once, after reading.
    virtual void makeWindow() = 0;
    // The window is built; the document sets it up.
    virtual void windowControllerDidLoadNib() {}

    // The path and the type of its file; empty while it has none.
    const std::string& fileName() const { return fileName_; }
    void setFileName(const std::string& path);
    const std::string& fileType() const { return fileType_; }
    void setFileType(const std::string& type) { fileType_ = type; }
    // The window's title: the file's name, or "Untitled" without a file.
    virtual std::string displayName() const;

    // The controller that opened it, or null.
    DocumentController* documentController() const { return controller_; }

    Window* window() const { return window_.get(); }
    void setWindow(std::unique_ptr<Window> window);
    // Titles the window and brings it to the front.
    void showWindows();

    void updateChangeCount(ChangeType change);
    virtual bool isDocumentEdited() const { return changeCount_ != 0; }

    // Saves to the document's file, or through the save panel without one.
    virtual void saveDocument();
    // Asks for a new file through the save panel; the document then takes it.
    void saveDocumentAs();
    // Adds to the save panel before it shows; false keeps it from showing.
    virtual bool prepareSavePanel(SavePanelOptions& /*panel*/) { return true; }

    // Decides whether the document may close (asking the user when it
    // must) and answers through the handler, now or once the user answered.
    virtual void canCloseDocument(ShouldCloseHandler shouldClose) = 0;
    // Closes the window without asking and leaves the controller.
    void close();

    // The window's close button asks canCloseDocument and closes on yes.
    bool windowShouldClose(Window& window) override;

private:
    friend class DocumentController;
    void saveTo(const std::string& path);

    DocumentController* controller_ = nullptr;
    std::string fileName_;
    std::string fileType_;
    std::unique_ptr<Window> window_;
    int changeCount_ = 0;
    bool closed_ = false;
    // Work waiting in the event loop (a panel's answer) finds the document gone through this.
    std::shared_ptr<Document*> self_;
};

}  // namespace appkit
