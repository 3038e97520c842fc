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

// Why a document could not be written, in words for the user (the system's
// reason where it has one). With `offerSaveAs` the alert offers to save
// under another name instead: writing into that file now would damage it.
struct SaveFailure {
    std::string reason;
    bool offerSaveAs = false;
};

// What a save writes into: the document's own file (Save), or a file chosen
// in the save panel (Save As), which may be at the document's own path.
enum class SaveOperation { Save, SaveAs };

class Document : public WindowDelegate {
public:
    enum ChangeType { ChangeDone, ChangeUndone, ChangeCleared };
    // The answer to canCloseDocument: the document and whether it may close.
    using ShouldCloseHandler = std::function<void(Document& document, bool shouldClose)>;
    // The end of a save the user asked for: whether the document was saved.
    using SaveDone = std::function<void(bool saved)>;

    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads the file it is opened from; false refuses the file, with the
    // reason (the system's words where it has them) in `problem`.
    virtual bool readFromFile(const std::string& path, const std::string& type, std::string& problem) = 0;
    // Sets up a new untitled document of the type; false refuses it, with the
    // reason in `problem`.
    virtual bool initWithType(const std::string& /*type*/, std::string& /*problem*/) { return true; }
    // Writes the document to `path`; false when it could not, saying why.
    virtual bool writeToFile(const std::string& path, const std::string& type, SaveOperation operation,
                             SaveFailure& failure) = 0;
    // Builds the document's window (setWindow); called once, after reading.
    virtual void makeWindow() = 0;
    // The window is built; the document sets it up.
    virtual void windowControllerDidLoadNib() {}

    // The path and the type of its file; empty while it has none.
    const std::string& fileName() const { return fileName_; }
    void setFileName(const std::string& path);
    const std::string& fileType() const { return fileType_; }
    void setFileType(const std::string& type) { fileType_ = type; }
    // The window's title: the file's name; without a file "Untitled", or
    // "Untitled 2" and on while other untitled documents are open.
    virtual std::string displayName() const;
    // Whether the document's file is the file at `path`, however named.
    bool isFile(const std::string& path) const;
    // Whether the document reads from the file at `path`: its own file, or
    // another its contents stay in.
    virtual bool readsFromFile(const std::string& path) const { return isFile(path); }

    // The controller that opened it, or null.
    DocumentController* documentController() const { return controller_; }

    Window* window() const { return window_.get(); }
    void setWindow(std::unique_ptr<Window> window);
    // Titles the window and brings it to the front.
    void showWindows();

    void updateChangeCount(ChangeType change);
    virtual bool isDocumentEdited() const { return changeCount_ != 0; }

    // Saves to the document's file, or through the save panel without one;
    // a save that fails says why on the window. `done` learns the outcome.
    virtual void saveDocument(SaveDone done = {});
    // Asks for a new file through the save panel, which proposes the
    // document's name; the document then takes it. A file another open
    // document uses is refused, with the reason: two windows would show one
    // title for two movies.
    void saveDocumentAs(SaveDone done = {});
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
    // The save panel, proposing that name in the folder of the document's file.
    void runSavePanel(const std::string& proposedName, SaveDone done);
    void saveTo(const std::string& path, SaveOperation operation, SaveDone done);
    // The alert of a save that failed, on the window; `done` learns whether
    // a Save As it offered saved after all.
    void tellSaveFailed(const std::string& path, const SaveFailure& failure, SaveDone done);

    DocumentController* controller_ = nullptr;
    std::string fileName_;
    std::string fileType_;
    std::unique_ptr<Window> window_;
    int changeCount_ = 0;
    int untitledNumber_ = 0;  // 1 and on while untitled, from the controller
    bool closed_ = false;
    // Work waiting in the event loop (a panel's answer) finds the document gone through this.
    std::shared_ptr<Document*> self_;
};

}  // namespace appkit
