// Documents and the document controller: opening from a path and untitled,
// the current document, changes, saving in place and through the save
// panel, and the close flow that waits for the document's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "appkit/documentcontroller.h"
#include "appkit/recordingmodalservices.h"
#include "appkittest.h"

using namespace appkit;

namespace {

// A fresh folder, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/tarn-documents-XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A text document: the file's text, written back as it was read.
class NoteDocument : public Document {
public:
    bool readFromFile(const std::string& path, const std::string& type) override {
        readType = type;
        if (!std::filesystem::is_regular_file(path)) return false;
        text = readText(path);
        return true;
    }
    bool writeToFile(const std::string& path, const std::string& type) override {
        writes.push_back(path + " " + type);
        std::ofstream out(path);
        out << text;
        return bool(out);
    }
    void makeWindow() override { setWindow(std::make_unique<Window>(Rect{100, 100, 300, 200})); }
    void windowControllerDidLoadNib() override { ++loaded; }
    bool prepareSavePanel(SavePanelOptions& panel) override {
        panel.accessoryView = &accessory;
        return true;
    }
    // Answers when the test says so.
    void canCloseDocument(ShouldCloseHandler shouldClose) override { pendingClose = std::move(shouldClose); }

    std::string text;
    std::string readType;
    std::vector<std::string> writes;
    int loaded = 0;
    View accessory{Rect{0, 0, 200, 40}};
    ShouldCloseHandler pendingClose;
};

class AppkitDocuments : public AppkitTest {
protected:
    void TearDown() override {
        controller.reset();
        test::processEvents();
    }
    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = root.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    NoteDocument& note(Document* document) { return *static_cast<NoteDocument*>(document); }

    TempFolder root;
    std::unique_ptr<DocumentController> controller = std::make_unique<DocumentController>(
        std::vector<DocumentType>{{"Note", {"txt"}}, {"Movie", {"mov", "MOOV"}}},
        [] { return std::make_unique<NoteDocument>(); });
};

TEST_F(AppkitDocuments, OpenFromAPathOrUntitledAndTheCurrentOneFollowsTheMainWindow) {
    Document* first = controller->openDocumentWithContentsOfFile(writeFile("notes.txt", "one"), true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(note(first).text, "one");
    EXPECT_EQ(note(first).readType, "Note");
    EXPECT_EQ(first->fileType(), "Note");
    EXPECT_EQ(note(first).loaded, 1);
    EXPECT_EQ(first->window()->title(), "notes.txt");
    EXPECT_TRUE(first->window()->isVisible());

    Document* movie = controller->openDocumentWithContentsOfFile(writeFile("clip.moov", ""), false);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->fileType(), "Movie");
    EXPECT_FALSE(movie->window()->isVisible());
    EXPECT_EQ(controller->openDocumentWithContentsOfFile(root.path() + "/missing.txt", true), nullptr);

    Document* untitled = controller->openUntitledDocumentOfType("Note", true);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->fileName(), "");
    EXPECT_EQ(untitled->window()->title(), "Untitled");
    EXPECT_EQ(controller->documents(), (std::vector<Document*>{first, movie, untitled}));
    EXPECT_EQ(controller->typeFromFileExtension("/x/unknown.bin"), "Note");

    first->window()->makeKeyAndOrderFront();
    test::processEvents();
    EXPECT_EQ(controller->currentDocument(), first);
    untitled->window()->makeKeyAndOrderFront();
    test::processEvents();
    EXPECT_EQ(controller->currentDocument(), untitled);
    EXPECT_EQ(controller->documentForWindow(movie->window()), movie);
}

TEST_F(AppkitDocuments, LaunchingOpensTheFilesNamedOrElseAnUntitledDocument) {
    Application::launch(*controller, {}, {writeFile("a.txt", "a")});
    EXPECT_EQ(controller->documents().size(), 1u);
    DocumentController empty({{"Note", {"txt"}}}, [] { return std::make_unique<NoteDocument>(); });
    Application::launch(empty, {}, {});
    ASSERT_EQ(empty.documents().size(), 1u);
    EXPECT_EQ(empty.documents()[0]->fileName(), "");
    Application::setDelegate(nullptr);
}

TEST_F(AppkitDocuments, ChangesCountUntilSavedInPlace) {
    const std::string path = writeFile("notes.txt", "one");
    Document* document = controller->openDocumentWithContentsOfFile(path, true);
    EXPECT_FALSE(document->isDocumentEdited());
    document->updateChangeCount(Document::ChangeDone);
    document->updateChangeCount(Document::ChangeDone);
    document->updateChangeCount(Document::ChangeUndone);
    EXPECT_TRUE(document->isDocumentEdited());
    note(document).text = "two";
    document->saveDocument();
    EXPECT_EQ(note(document).writes, (std::vector<std::string>{path + " Note"}));
    EXPECT_EQ(readText(path), "two");
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(AppkitDocuments, AnUntitledDocumentSavesThroughThePanelWithItsAccessory) {
    RecordingModalServices services;
    Document* document = controller->openUntitledDocumentOfType("Note", true);
    document->updateChangeCount(Document::ChangeDone);
    note(document).text = "draft";

    // Cancelled: nothing written, still edited.
    services.scriptSavePanelAnswer(std::nullopt);
    document->saveDocument();
    test::processEvents();
    ASSERT_EQ(services.savePanels().size(), 1u);
    EXPECT_EQ(services.savePanels()[0].accessoryView, &note(document).accessory);
    EXPECT_EQ(services.savePanels()[0].requiredFileType, "txt");
    EXPECT_EQ(services.savePanels()[0].nameFieldValue, "Untitled");
    EXPECT_TRUE(note(document).writes.empty());
    EXPECT_TRUE(document->isDocumentEdited());

    // A name without the type gets it; the document takes the new file.
    services.scriptSavePanelAnswer(root.path() + "/Draft");
    document->saveDocument();
    test::processEvents();
    EXPECT_EQ(note(document).writes, (std::vector<std::string>{root.path() + "/Draft.txt Note"}));
    EXPECT_EQ(document->fileName(), root.path() + "/Draft.txt");
    EXPECT_EQ(document->window()->title(), "Draft.txt");
    EXPECT_FALSE(document->isDocumentEdited());

    // A write that fails is reported on the window and leaves the changes.
    document->updateChangeCount(Document::ChangeDone);
    services.scriptSavePanelAnswer(root.path() + "/no/such/folder/x.txt");
    document->saveDocumentAs();
    test::processEvents();
    ASSERT_EQ(services.alerts().size(), 1u);
    EXPECT_EQ(services.alerts()[0].window, document->window());
    EXPECT_EQ(services.alerts()[0].alert.messageText, "The document \"Draft.txt\" could not be saved as \"x.txt\".");
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->fileName(), root.path() + "/Draft.txt");
}

TEST_F(AppkitDocuments, TheCloseButtonWaitsForTheDocumentsAnswer) {
    Document* document = controller->openDocumentWithContentsOfFile(writeFile("a.txt", "a"), true);
    Window* window = document->window();
    window->performClose();
    test::processEvents();
    ASSERT_TRUE(note(document).pendingClose);
    EXPECT_TRUE(window->isVisible());

    auto answer = std::move(note(document).pendingClose);
    answer(*document, false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->documents().size(), 1u);

    window->performClose();
    test::processEvents();
    answer = std::move(note(document).pendingClose);
    answer(*document, true);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_EQ(controller->currentDocument(), nullptr);
    test::processEvents();  // the document goes once the event loop has it
}

TEST_F(AppkitDocuments, TheQtSavePanelShowsTheAccessoryAndAnswers) {
    Document* document = controller->openUntitledDocumentOfType("Note", true);
    note(document).text = "qt";
    document->saveDocument();
    test::processEvents();
    EXPECT_TRUE(test::savePanelShows(note(document).accessory));
    ASSERT_TRUE(test::answerSavePanel(root.path() + "/fromqt"));
    test::processEvents();
    EXPECT_EQ(readText(root.path() + "/fromqt.txt"), "qt") << testing::PrintToString(note(document).writes);
    EXPECT_FALSE(test::answerSavePanel(std::nullopt));  // gone
    // The accessory is back out of the panel, still the document's.
    EXPECT_FALSE(test::savePanelShows(note(document).accessory));

    document->saveDocumentAs();
    test::processEvents();
    ASSERT_TRUE(test::answerSavePanel(std::nullopt));
    test::processEvents();
    EXPECT_EQ(note(document).writes.size(), 1u);
}

}  // namespace
