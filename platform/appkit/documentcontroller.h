// The application's document controller: it opens documents from files
// (the open panel, the command line) or untitled, owns the open documents
// and knows the current one, the document of the main window. It is the
// application's delegate. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appkit/application.h"
#include "appkit/document.h"

namespace appkit {

struct DocumentType {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

class DocumentController : public AppDelegate {
public:
    using DocumentFactory = std::function<std::unique_ptr<Document>()>;

    // The types in order: the first is the default.
    DocumentController(std::vector<DocumentType> types, DocumentFactory makeDocument);
    ~DocumentController() override;
    DocumentController(const DocumentController&) = delete;
    DocumentController& operator=(const DocumentController&) = delete;

    // Reads the file into a new document, showing its window when asked;
    // null when the file is refused: no window, and the reason in an alert
    // that tells every file refused before the event loop gets to it. A file
    // an open document has (under any name) answers that document, its
    // window brought to the front when shown.
    Document* openDocumentWithContentsOfFile(const std::string& path, bool display);
    // Runs `work` once no alert of refused files waits or is up: at once, or
    // when the user has answered it.
    void afterRefusalsAnswered(std::function<void()> work);
    // A new document without a file, set up by its initWithType (refused
    // as a file is, when that fails).
    virtual Document* openUntitledDocumentOfType(const std::string& type, bool display);
    // "New": an untitled document of the default type.
    void newDocument();
    // "Open...": the open panel for the known types; each chosen file opens,
    // then `afterwards` runs, whatever was chosen.
    void openDocument(std::function<void()> afterwards = {});

    // Open documents in the order they opened.
    std::vector<Document*> documents() const;
    // The document of the main window, or null.
    Document* currentDocument() const;
    Document* documentForWindow(const Window* window) const;
    // The type of a file by its extension; the default type for any other.
    std::string typeFromFileExtension(const std::string& path) const;
    const std::string& defaultType() const { return types_.front().name; }
    // The first extension of the type (of the default type for an unknown one).
    std::string fileExtensionForType(const std::string& type) const;

    // Takes a closed document out of the list; it goes once the event loop
    // (or the controller) lets it go, since its window may still be on the stack.
    void removeDocument(Document& document);

    // Launching without files opens an untitled document when the controller agrees.
    void applicationDidFinishLaunching() override;
    // Ending the program asks each edited document, its window brought to
    // the front, as closing it does; one that may not close keeps the program.
    TerminateReply applicationShouldTerminate() override;
    bool applicationOpenFile(const std::string& path) override;
    virtual bool applicationShouldOpenUntitledFile() { return true; }
    virtual bool applicationOpenUntitledFile();

protected:
    Document* addDocument(std::unique_ptr<Document> document, bool display);

private:
    struct Refusal {
        std::string path;
        std::string problem;
    };
    void refuse(const std::string& path, const std::string& problem);
    void presentRefusals();
    void reviewEditedDocuments(std::vector<std::weak_ptr<Document*>> left);

    std::vector<DocumentType> types_;
    DocumentFactory makeDocument_;
    std::vector<std::unique_ptr<Document>> documents_;
    std::vector<std::unique_ptr<Document>> closed_;
    std::vector<Refusal> refusals_;     // waiting for their alert
    bool refusalsShown_ = false;        // their alert is up
    std::vector<std::function<void()>> afterRefusals_;
    std::shared_ptr<DocumentController*> self_;
};

}  // namespace appkit
