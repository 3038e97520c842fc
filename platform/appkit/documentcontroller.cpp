#include "appkit/documentcontroller.h"

#include <algorithm>

#include "appkit/modalservices.h"

namespace appkit {

DocumentController::DocumentController(std::vector<DocumentType> types, DocumentFactory makeDocument)
    : types_(std::move(types)), makeDocument_(std::move(makeDocument)),
      self_(std::make_shared<DocumentController*>(this)) {
    if (types_.empty()) types_.push_back({"Document", {}});
}

DocumentController::~DocumentController() {
    *self_ = nullptr;
    // Documents go before the controller they may ask for.
    for (auto& document : documents_) document->controller_ = nullptr;
    documents_.clear();
    closed_.clear();
}

Document* DocumentController::openDocumentWithContentsOfFile(const std::string& path, bool display) {
    std::unique_ptr<Document> document = makeDocument_();
    if (!document) return nullptr;
    const std::string type = typeFromFileExtension(path);
    if (!document->readFromFile(path, type)) return nullptr;
    document->fileName_ = path;
    document->setFileType(type);
    return addDocument(std::move(document), display);
}

Document* DocumentController::openUntitledDocumentOfType(const std::string& type, bool display) {
    std::unique_ptr<Document> document = makeDocument_();
    if (!document) return nullptr;
    document->setFileType(type);
    return addDocument(std::move(document), display);
}

void DocumentController::newDocument() { openUntitledDocumentOfType(defaultType(), true); }

void DocumentController::openDocument(std::function<void()> afterwards) {
    OpenPanelOptions options;
    options.allowsMultipleSelection = true;
    for (const DocumentType& type : types_)
        options.fileTypes.insert(options.fileTypes.end(), type.extensions.begin(), type.extensions.end());
    ModalServices::shared().runOpenPanel(
        options, [self = std::weak_ptr<DocumentController*>(self_), afterwards = std::move(afterwards)](
                     int response, const std::vector<std::string>& paths) {
            const auto alive = self.lock();
            if (!alive || !*alive) return;
            if (response == OKButton)
                for (const std::string& path : paths) (*alive)->openDocumentWithContentsOfFile(path, true);
            if (afterwards) afterwards();
        });
}

Document* DocumentController::addDocument(std::unique_ptr<Document> document, bool display) {
    document->controller_ = this;
    Document* added = document.get();
    documents_.push_back(std::move(document));
    added->makeWindow();
    added->windowControllerDidLoadNib();
    if (display) added->showWindows();
    return added;
}

std::vector<Document*> DocumentController::documents() const {
    std::vector<Document*> list;
    for (const auto& document : documents_) list.push_back(document.get());
    return list;
}

Document* DocumentController::currentDocument() const { return documentForWindow(Window::mainWindow()); }

Document* DocumentController::documentForWindow(const Window* window) const {
    if (!window) return nullptr;
    for (const auto& document : documents_)
        if (document->window() == window) return document.get();
    return nullptr;
}

std::string DocumentController::typeFromFileExtension(const std::string& path) const {
    for (const DocumentType& type : types_)
        if (!type.extensions.empty() && hasFileType(path, type.extensions)) return type.name;
    return defaultType();
}

std::string DocumentController::fileExtensionForType(const std::string& name) const {
    const auto it = std::find_if(types_.begin(), types_.end(), [&](const DocumentType& t) { return t.name == name; });
    const DocumentType& type = it == types_.end() ? types_.front() : *it;
    return type.extensions.empty() ? std::string() : type.extensions.front();
}

void DocumentController::removeDocument(Document& document) {
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [&](const auto& owned) { return owned.get() == &document; });
    if (it == documents_.end()) return;
    closed_.push_back(std::move(*it));
    documents_.erase(it);
    Application::post([self = std::weak_ptr<DocumentController*>(self_)] {
        if (const auto alive = self.lock(); alive && *alive) (*alive)->closed_.clear();
    });
}

void DocumentController::applicationDidFinishLaunching() {
    if (documents_.empty() && applicationShouldOpenUntitledFile()) applicationOpenUntitledFile();
}

bool DocumentController::applicationOpenFile(const std::string& path) {
    return openDocumentWithContentsOfFile(path, true) != nullptr;
}

bool DocumentController::applicationOpenUntitledFile() {
    return openUntitledDocumentOfType(defaultType(), true) != nullptr;
}

}  // namespace appkit
