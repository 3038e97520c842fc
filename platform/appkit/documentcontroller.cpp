/*
 * The controller owns every open document. It makes each one with the factory, reads or
 * initialises it, numbers the untitled ones and builds their windows in addDocument. A document
 * that closes moves to closed_ and is freed by a posted task, so the close that is running is not
 * destroyed under it. Files that cannot be opened collect in refusals_ and are told in one alert
 * once the event loop turns, and work passed to afterRefusalsAnswered waits for that alert's
 * answer. At termination the edited documents are asked one at a time, each answer leading to the
 * next; all later callbacks hold weak pointers to self_, which the destructor nulls.
 */
#include "appkit/documentcontroller.h"

#include <algorithm>
#include <filesystem>

#include "appkit/modalservices.h"

namespace appkit {

DocumentController::DocumentController(std::vector<DocumentType> types, DocumentFactory makeDocument)
    : types_(std::move(types)), makeDocument_(std::move(makeDocument)),
      self_(std::make_shared<DocumentController*>(this)) {
    // With no types given, one type named "Document" with no extensions is added, so
    // fileExtensionForType always has a front entry to fall back on.
    if (types_.empty()) types_.push_back({"Document", {}});
}

DocumentController::~DocumentController() {
    *self_ = nullptr;
    // Documents go before the controller they may ask for.
    for (auto& document : documents_) document->controller_ = nullptr;
    // Documents are destroyed here, before the controller's other members.
    documents_.clear();
    closed_.clear();
}

Document* DocumentController::openDocumentWithContentsOfFile(const std::string& path, bool display) {
    // A file already open is brought forward: two windows on one file would
    // each save over the other's edits.
    for (const auto& open : documents_) {
        // A document already marked closed does not count as open.
        if (open->closed_ || !open->isFile(path)) continue;
        if (display) open->showWindows();
        return open.get();
    }
    std::unique_ptr<Document> document = makeDocument_();
    // A factory that answers null opens nothing and reports nothing.
    if (!document) return nullptr;
    const std::string type = typeFromFileExtension(path);
    // Read and kept by its absolute path, so that a Save As opens beside the
    // file whatever folder the program was started in.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the absolute path cannot be made, the path as given is used.
    const std::string file = ec ? path : absolute.string();
    std::string problem;
    if (!document->readFromFile(file, type, problem)) {
        refuse(path, problem);
        return nullptr;
    }
    // fileName_ is set directly rather than through setFileName, because there is no window to
    // retitle yet.
    document->fileName_ = file;
    document->setFileType(type);
    return addDocument(std::move(document), display);
}

Document* DocumentController::openUntitledDocumentOfType(const std::string& type, bool display) {
    std::unique_ptr<Document> document = makeDocument_();
    if (!document) return nullptr;
    std::string problem;
    if (!document->initWithType(type, problem)) {
        // The document has no number yet (0), so the refusal names it "Untitled".
        refuse(document->displayName(), problem);
        return nullptr;
    }
    document->setFileType(type);
    return addDocument(std::move(document), display);
}

void DocumentController::newDocument() { openUntitledDocumentOfType(defaultType(), true); }

void DocumentController::openDocument(std::function<void()> afterwards) {
    OpenPanelOptions options;
    options.allowsMultipleSelection = true;
    // The panel accepts the extensions of every type, and types with no extensions add none.
    for (const DocumentType& type : types_)
        options.fileTypes.insert(options.fileTypes.end(), type.extensions.begin(), type.extensions.end());
    ModalServices::shared().runOpenPanel(
        options, [self = std::weak_ptr<DocumentController*>(self_), afterwards = std::move(afterwards)](
                     int response, const std::vector<std::string>& paths) {
            const auto alive = self.lock();
            if (!alive || !*alive) return;
            // Cancelling opens nothing, but afterwards still runs.
            if (response == OKButton)
                for (const std::string& path : paths) (*alive)->openDocumentWithContentsOfFile(path, true);
            if (afterwards) afterwards();
        });
}

Document* DocumentController::addDocument(std::unique_ptr<Document> document, bool display) {
    if (document->fileName_.empty()) {
        // The lowest number no other untitled window shows.
        int number = 1;
        // For example, with untitled documents 1 and 3 open, the new one gets 2.
        while (std::any_of(documents_.begin(), documents_.end(), [&](const auto& open) {
            return open->fileName_.empty() && open->untitledNumber_ == number;
        }))
            ++number;
        document->untitledNumber_ = number;
    }
    // The controller is set before makeWindow, so the document can reach it while building its
    // window.
    document->controller_ = this;
    Document* added = document.get();
    documents_.push_back(std::move(document));
    added->makeWindow();
    added->windowControllerDidLoadNib();
    // The order is makeWindow, then windowControllerDidLoadNib, then showing the window.
    if (display) added->showWindows();
    return added;
}

std::vector<Document*> DocumentController::documents() const {
    std::vector<Document*> list;
    for (const auto& document : documents_) list.push_back(document.get());
    return list;
}

// This is the main window's document, or null when that window belongs to none.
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
    // An unknown name falls back to the first type. A type with no extensions gives an empty
    // string.
    const DocumentType& type = it == types_.end() ? types_.front() : *it;
    return type.extensions.empty() ? std::string() : type.extensions.front();
}

void DocumentController::removeDocument(Document& document) {
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [&](const auto& owned) { return owned.get() == &document; });
    // A document that this controller does not own is ignored.
    if (it == documents_.end()) return;
    // The document is moved to closed_ rather than destroyed, because the call comes from the
    // document's own close or windowShouldClose, which are still running.
    closed_.push_back(std::move(*it));
    documents_.erase(it);
    // The posted task frees closed documents once the current work has returned. If the controller
    // is gone by then, it does nothing.
    Application::post([self = std::weak_ptr<DocumentController*>(self_)] {
        if (const auto alive = self.lock(); alive && *alive) (*alive)->closed_.clear();
    });
}

void DocumentController::applicationDidFinishLaunching() {
    // An untitled document opens only when launching opened none.
    if (documents_.empty() && applicationShouldOpenUntitledFile()) applicationOpenUntitledFile();
}

TerminateReply DocumentController::applicationShouldTerminate() {
    std::vector<std::weak_ptr<Document*>> edited;
    for (const auto& document : documents_)
        if (!document->closed_ && document->isDocumentEdited()) edited.push_back(document->self_);
    if (edited.empty()) return TerminateNow;
    reviewEditedDocuments(std::move(edited));
    // The final answer comes later through replyToApplicationShouldTerminate.
    return TerminateLater;
}

void DocumentController::reviewEditedDocuments(std::vector<std::weak_ptr<Document*>> left) {
    Document* next = nullptr;
    // Documents that were freed, closed or saved since the list was made are dropped without
    // asking.
    while (!next && !left.empty()) {
        const auto held = left.front().lock();
        left.erase(left.begin());
        // One closed or saved meanwhile has nothing left to ask.
        if (held && *held && !(*held)->closed_ && (*held)->isDocumentEdited()) next = *held;
    }
    if (!next) {
        // When no edited document is left, termination goes ahead.
        Application::replyToApplicationShouldTerminate(true);
        return;
    }
    if (next->window()) next->window()->makeKeyAndOrderFront();
    // The rest of the list is copied into the handler. Each yes asks the next document, while a
    // no, or a controller that is gone, cancels termination.
    next->canCloseDocument([self = std::weak_ptr<DocumentController*>(self_), left](Document&, bool shouldClose) {
        const auto alive = self.lock();
        if (!shouldClose || !alive || !*alive) {
            Application::replyToApplicationShouldTerminate(false);
            return;
        }
        (*alive)->reviewEditedDocuments(left);
    });
}

namespace {

// More names than this are counted, not listed.
constexpr size_t kListedRefusals = 8;

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

void DocumentController::refuse(const std::string& path, const std::string& problem) {
    // An empty problem is replaced with a general reason.
    refusals_.push_back({path, problem.empty() ? "The file is not a document of a kind this program opens." : problem});
    // Only the first refusal posts the alert, and later ones before it runs join the same list.
    // While an alert is up, new refusals wait for its answer.
    if (refusals_.size() > 1 || refusalsShown_) return;
    // Every file refused before the event loop gets here is told in the one alert.
    Application::post([self = std::weak_ptr<DocumentController*>(self_)] {
        if (const auto alive = self.lock(); alive && *alive) (*alive)->presentRefusals();
    });
}

void DocumentController::presentRefusals() {
    if (refusals_.empty() || refusalsShown_) return;
    // The list is moved out and then cleared, because a moved-from vector is not guaranteed empty.
    // Refusals that arrive during the alert start a fresh list.
    const std::vector<Refusal> told = std::move(refusals_);
    refusals_.clear();
    Alert alert;
    if (told.size() == 1) {
        alert.messageText = "The document \"" + fileNameOf(told[0].path) + "\" could not be opened.";
        alert.informativeText = told[0].problem;
    } else {
        alert.messageText = std::to_string(told.size()) + " documents could not be opened.";
        // For example, 10 refusals list 8 lines and then "and 2 more."
        for (size_t i = 0; i < told.size() && i < kListedRefusals; ++i)
            alert.informativeText += fileNameOf(told[i].path) + ": " + told[i].problem + "\n";
        if (told.size() > kListedRefusals)
            alert.informativeText += "and " + std::to_string(told.size() - kListedRefusals) + " more.";
    }
    refusalsShown_ = true;
    ModalServices::shared().runAlert(alert, [self = std::weak_ptr<DocumentController*>(self_)](int) {
        const auto alive = self.lock();
        if (!alive || !*alive) return;
        DocumentController& controller = **alive;
        controller.refusalsShown_ = false;
        // Files refused while the alert was up get their own.
        if (!controller.refusals_.empty()) return controller.presentRefusals();
        // Queued work is taken out before it runs. Work that calls afterRefusalsAnswered with
        // nothing pending then runs at once instead of being queued again.
        const auto waiting = std::move(controller.afterRefusals_);
        controller.afterRefusals_.clear();
        for (const auto& work : waiting) work();
    });
}

void DocumentController::afterRefusalsAnswered(std::function<void()> work) {
    if (!work) return;
    // With nothing pending or showing, the work runs at once.
    if (refusals_.empty() && !refusalsShown_) return work();
    afterRefusals_.push_back(std::move(work));
}

bool DocumentController::applicationOpenFile(const std::string& path) {
    // A file that was already open also counts as success, since its document is returned.
    return openDocumentWithContentsOfFile(path, true) != nullptr;
}

bool DocumentController::applicationOpenUntitledFile() {
    return openUntitledDocumentOfType(defaultType(), true) != nullptr;
}

}  // namespace appkit
