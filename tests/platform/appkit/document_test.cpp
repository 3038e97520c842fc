// Documents and the document controller: opening from a path and untitled,
// files refused in one alert, the current document, changes, saving in
// place and through the save panel, the close flow that waits for the
// document's answer, and ending the program, which asks each edited one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "appkit/documentcontroller.h"
#include "appkit/recordingmodalservices.h"
#include "appkittest.h"
#include "foundation/root.h"
#include "foundation/testroot.h"

using namespace appkit;

namespace {

// Reads the whole file through its stream buffer into one string; a file that cannot be opened
// inserts nothing, so the result is then empty rather than an error.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A text document: the file's text, written back as it was read.
class NoteDocument : public Document {
public:
    // The type is recorded before the file is checked, so even a refused read shows which type the
    // controller chose; a path that is not a regular file fails with "No such file", the reason
    // the refusal alerts below quote.
    bool readFromFile(const std::string& path, const std::string& type, std::string& problem) override {
        readType = type;
        if (!std::filesystem::is_regular_file(path)) {
            problem = "No such file";
            return false;
        }
        text = readText(path);
        return true;
    }
    // Each call's operation is recorded before anything can fail, so a refused Save still appears
    // in operations (the relative-path test expects Save followed by SaveAs).
    bool writeToFile(const std::string& path, const std::string& type, SaveOperation operation,
                     SaveFailure& failure) override {
        operations.push_back(operation);
        // Only the document's own current file is refused, so a Save As to any other path goes on
        // to write; the two failures reported here differ in their second field.
        if (refuseOwnFile && path == fileName()) {
            failure = {"It was replaced.", true};
            return false;
        }
        // Entries read "path type", e.g. "/root/notes.txt Note"; only writes that got past the
        // refusal are listed.
        writes.push_back(path + " " + type);
        std::ofstream out(path);
        out << text;
        // A folder that does not exist leaves the stream failed; the reason given is what the
        // failed Save As alert shows as its informative text.
        if (!out) failure = {"No such folder", false};
        return bool(out);
    }
    // Every document gets a window with the same frame; the controller titles and shows it.
    void makeWindow() override { setWindow(std::make_unique<Window>(Rect{100, 100, 300, 200})); }
    // Counts loads, one per document made; reopening a file already open must leave this at 1.
    void windowControllerDidLoadNib() override { ++loaded; }
    // Hands the panel this document's own view, so tests can compare the panel's accessory against
    // its address.
    bool prepareSavePanel(SavePanelOptions& panel) override {
        panel.accessoryView = &accessory;
        return true;
    }
    // Answers when the test says so.
    void canCloseDocument(ShouldCloseHandler shouldClose) override { pendingClose = std::move(shouldClose); }

    // Filled by readFromFile and written out unchanged by writeToFile; tests set it to change what
    // a save produces.
    std::string text;
    std::string readType;
    std::vector<std::string> writes;
    std::vector<SaveOperation> operations;
    int loaded = 0;
    bool refuseOwnFile = false;  // as a file replaced since it was read
    // Owned by the document and lent to each save panel; the Qt test checks it leaves the panel
    // when the panel goes.
    View accessory{Rect{0, 0, 200, 40}};
    // Empty until the controller asks; tests move the handler out and call it to answer, and a
    // non-empty value means a question is waiting.
    ShouldCloseHandler pendingClose;
};

// Each test gets a fresh controller and a scoped root folder for its files.
class AppkitDocuments : public AppkitTest {
protected:
    // The controller is destroyed first, then the event loop runs once, so work it posted, such as
    // a document's deferred deletion, runs or finds it gone before the next test.
    void TearDown() override {
        controller.reset();
        test::processEvents();
    }
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::string writeFile(const std::string& name, const std::string& text) {
        const std::string path = root.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // The cast holds only because the controller's factory makes nothing but NoteDocument.
    NoteDocument& note(Document* document) { return *static_cast<NoteDocument*>(document); }

    fnd::ScopedTestRoot root;
    // Two types: Note for "txt", Movie for "mov" or "MOOV"; a file named "clip.moov" opens as
    // Movie, so extensions match regardless of case, and an unknown extension falls back to Note,
    // the first type.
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
    // The title is the file's last path component, not the full path.
    EXPECT_EQ(first->window()->title(), "notes.txt");
    EXPECT_TRUE(first->window()->isVisible());

    Document* movie = controller->openDocumentWithContentsOfFile(writeFile("clip.moov", ""), false);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->fileType(), "Movie");
    // Opened with display false, the document still has a window, just not shown.
    EXPECT_FALSE(movie->window()->isVisible());
    {
        // A file refused makes no window; the alert is the Qt services' own.
        const size_t before = controller->documents().size();
        // No RecordingModalServices exists here, so the refusal goes to the real alert, which the
        // test presses after a turn of the event loop.
        EXPECT_EQ(controller->openDocumentWithContentsOfFile(root.path() + "/missing.txt", true), nullptr);
        EXPECT_EQ(controller->documents().size(), before);
        test::processEvents();
        EXPECT_TRUE(test::pressAlertButton("OK"));
    }

    Document* untitled = controller->openUntitledDocumentOfType("Note", true);
    ASSERT_NE(untitled, nullptr);
    // An untitled document has an empty file name; only its window has a title.
    EXPECT_EQ(untitled->fileName(), "");
    EXPECT_EQ(untitled->window()->title(), "Untitled");
    // The list keeps the order the documents were opened in.
    EXPECT_EQ(controller->documents(), (std::vector<Document*>{first, movie, untitled}));
    EXPECT_EQ(controller->typeFromFileExtension("/x/unknown.bin"), "Note");

    first->window()->makeKeyAndOrderFront();
    test::processEvents();
    // The current document follows the main window only after the event loop has handled the
    // reordering.
    EXPECT_EQ(controller->currentDocument(), first);
    untitled->window()->makeKeyAndOrderFront();
    test::processEvents();
    EXPECT_EQ(controller->currentDocument(), untitled);
    // Lookup by window works for the hidden Movie window too.
    EXPECT_EQ(controller->documentForWindow(movie->window()), movie);
}

// Files refused before the event loop gets to them are told in one alert,
// each with its reason; work waiting for that alert runs once it is answered.
TEST_F(AppkitDocuments, RefusedFilesAreToldInOneAlertWithTheirReasons) {
    // Alerts and panels are recorded here instead of shown, and the test answers them.
    RecordingModalServices services;
    struct Case {
        std::vector<std::string> names;
        const char* message;
        const char* informative;
    };
    // One refusal names the file and gives its reason alone; several give a count and one line
    // each; past eight files the rest are summed, e.g. ten refusals list files 1 to 8, then "and 2
    // more." (10 - 8).
    const Case cases[] = {
        {{"gone.txt"}, "The document \"gone.txt\" could not be opened.", "No such file"},
        {{"a.txt", "b.txt"}, "2 documents could not be opened.", "a.txt: No such file\nb.txt: No such file\n"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         "10 documents could not be opened.",
         "1: No such file\n2: No such file\n3: No such file\n4: No such file\n5: No such file\n6: No such file\n"
         "7: No such file\n8: No such file\nand 2 more."},
    };
    for (const Case& c : cases) {
        // Taken before each case, so every case must add exactly one alert, however many files it
        // refused.
        const size_t shown = services.alerts().size();
        for (const std::string& name : c.names)
            EXPECT_EQ(controller->openDocumentWithContentsOfFile(root.path() + "/" + name, true), nullptr);
        bool waited = false;
        // The callback must wait until the alert for these refusals is answered.
        controller->afterRefusalsAnswered([&] { waited = true; });
        // Refusals made in the same turn are gathered, so the alert appears only once the event
        // loop runs.
        test::processEvents();
        ASSERT_EQ(services.alerts().size(), shown + 1) << c.message;
        const RecordingModalServices::ShownAlert& alert = services.alerts().back();
        // A null window means an application alert, not a sheet on some document's window.
        EXPECT_EQ(alert.window, nullptr) << "an alert of its own";
        EXPECT_EQ(alert.alert.messageText, c.message);
        EXPECT_EQ(alert.alert.informativeText, c.informative);
        EXPECT_FALSE(waited);
        // Answering the alert is what releases the waiting callback.
        ASSERT_TRUE(services.answerAlert(AlertFirstButtonReturn));
        EXPECT_TRUE(waited) << c.message;
    }
    // Every file in every case was refused, so no document was ever added.
    EXPECT_TRUE(controller->documents().empty());
    bool atOnce = false;
    // With no alert pending, the callback runs at once, before the call returns.
    controller->afterRefusalsAnswered([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);
}

// The program's end asks every edited document in turn, as closing does:
// one that may not close keeps the program, and the next end asks again.
TEST_F(AppkitDocuments, EndingTheProgramAsksEachEditedDocument) {
    // Records the end of the program instead of ending it, so the test can see whether ending went
    // through.
    struct EndingController : DocumentController {
        using DocumentController::DocumentController;
        void applicationWillTerminate() override { ended = true; }
        bool ended = false;
    } ending({{"Note", {"txt"}}}, [] { return std::make_unique<NoteDocument>(); });
    // The delegate is what terminate consults; it is cleared below before this local controller
    // can go out of scope.
    Application::setDelegate(&ending);
    Document* first = ending.openDocumentWithContentsOfFile(writeFile("a.txt", "a"), true);
    Document* unchanged = ending.openDocumentWithContentsOfFile(writeFile("b.txt", "b"), true);
    Document* second = ending.openDocumentWithContentsOfFile(writeFile("c.txt", "c"), true);
    // The middle document stays unedited and must never be asked.
    first->updateChangeCount(Document::ChangeDone);
    second->updateChangeCount(Document::ChangeDone);

    Application::terminate();
    // Questions go one at a time: the second edited document is not asked until the first answers.
    ASSERT_TRUE(note(first).pendingClose) << "the first edited one is asked";
    EXPECT_FALSE(note(second).pendingClose);
    EXPECT_FALSE(ending.ended);
    // A second terminate while a question is open must not ask again or move on to the next
    // document.
    Application::terminate();  // asked again while waiting: still one question
    // The handler is moved out and the field cleared before calling it, since a moved-from
    // std::function is left unspecified; a new question then shows as a non-empty field.
    auto answer = std::move(note(first).pendingClose);
    note(first).pendingClose = {};
    // Yes from the first moves on to the next edited document, skipping the unchanged one.
    answer(*first, true);
    EXPECT_FALSE(note(unchanged).pendingClose);
    ASSERT_TRUE(note(second).pendingClose);
    EXPECT_FALSE(ending.ended);
    answer = std::move(note(second).pendingClose);
    note(second).pendingClose = {};
    // One no stops the whole ending: the program stays and no further document is asked.
    answer(*second, false);  // Cancel
    EXPECT_FALSE(ending.ended);

    // Earlier yes answers are not remembered; a new ending starts over with the first edited
    // document.
    Application::terminate();  // asks again from the first
    ASSERT_TRUE(note(first).pendingClose);
    answer = std::move(note(first).pendingClose);
    answer(*first, true);
    answer = std::move(note(second).pendingClose);
    answer(*second, true);
    // Only after every edited document says yes does the program end.
    EXPECT_TRUE(ending.ended);
    Application::setDelegate(nullptr);

    // Nothing edited: the program ends at once.
    ending.ended = false;
    // Clearing the changes leaves nothing edited, so terminate has no one to ask.
    first->updateChangeCount(Document::ChangeCleared);
    second->updateChangeCount(Document::ChangeCleared);
    Application::setDelegate(&ending);
    Application::terminate();
    EXPECT_TRUE(ending.ended);
    Application::setDelegate(nullptr);
}

TEST_F(AppkitDocuments, LaunchingOpensTheFilesNamedOrElseAnUntitledDocument) {
    // With a file named, launching opens just that file and no untitled document.
    Application::launch(*controller, {}, {writeFile("a.txt", "a")});
    EXPECT_EQ(controller->documents().size(), 1u);
    DocumentController empty({{"Note", {"txt"}}}, [] { return std::make_unique<NoteDocument>(); });
    // Nothing named: launching makes one untitled document, seen by its empty file name.
    Application::launch(empty, {}, {});
    ASSERT_EQ(empty.documents().size(), 1u);
    EXPECT_EQ(empty.documents()[0]->fileName(), "");
    // Cleared so no later test can reach a controller that is about to go out of scope.
    Application::setDelegate(nullptr);
}

TEST_F(AppkitDocuments, ChangesCountUntilSavedInPlace) {
    const std::string path = writeFile("notes.txt", "one");
    Document* document = controller->openDocumentWithContentsOfFile(path, true);
    EXPECT_FALSE(document->isDocumentEdited());
    // Done, Done, Undone gives a net count of one, so the document stays edited.
    document->updateChangeCount(Document::ChangeDone);
    document->updateChangeCount(Document::ChangeDone);
    document->updateChangeCount(Document::ChangeUndone);
    EXPECT_TRUE(document->isDocumentEdited());
    note(document).text = "two";
    // A document that has a file saves in place with no panel, writing once to its own path.
    document->saveDocument();
    EXPECT_EQ(note(document).writes, (std::vector<std::string>{path + " Note"}));
    EXPECT_EQ(readText(path), "two");
    // A successful save clears the change count to zero.
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(AppkitDocuments, AnUntitledDocumentSavesThroughThePanelWithItsAccessory) {
    RecordingModalServices services;
    Document* document = controller->openUntitledDocumentOfType("Note", true);
    document->updateChangeCount(Document::ChangeDone);
    note(document).text = "draft";

    // Cancelled: nothing written, still edited.
    services.scriptSavePanelAnswer(std::nullopt);
    // An untitled document has no file, so Save goes through the save panel.
    document->saveDocument();
    test::processEvents();
    ASSERT_EQ(services.savePanels().size(), 1u);
    EXPECT_EQ(services.savePanels()[0].accessoryView, &note(document).accessory);
    // The required type is the first extension of the document's type, "txt" for Note.
    EXPECT_EQ(services.savePanels()[0].requiredFileType, "txt");
    // The name field starts as the window's title.
    EXPECT_EQ(services.savePanels()[0].nameFieldValue, "Untitled");
    EXPECT_TRUE(note(document).writes.empty());
    EXPECT_TRUE(document->isDocumentEdited());

    // A name without the type gets it; the document takes the new file.
    services.scriptSavePanelAnswer(root.path() + "/Draft");
    // The answer "Draft" has no extension, so the written file is "Draft.txt".
    document->saveDocument();
    test::processEvents();
    EXPECT_EQ(note(document).writes, (std::vector<std::string>{root.path() + "/Draft.txt Note"}));
    EXPECT_EQ(document->fileName(), root.path() + "/Draft.txt");
    // Taking the new file retitles the window with its last component.
    EXPECT_EQ(document->window()->title(), "Draft.txt");
    EXPECT_FALSE(document->isDocumentEdited());

    // A write that fails is reported on the window and leaves the changes.
    document->updateChangeCount(Document::ChangeDone);
    // A folder that does not exist makes the write fail.
    services.scriptSavePanelAnswer(root.path() + "/no/such/folder/x.txt");
    document->saveDocumentAs();
    test::processEvents();
    ASSERT_EQ(services.alerts().size(), 1u);
    EXPECT_EQ(services.alerts()[0].window, document->window());
    // The message names the document by its current title and the target by its last component.
    EXPECT_EQ(services.alerts()[0].alert.messageText, "The document \"Draft.txt\" could not be saved as \"x.txt\".");
    EXPECT_EQ(services.alerts()[0].alert.informativeText, "No such folder");
    EXPECT_TRUE(document->isDocumentEdited());
    // A failed Save As leaves the document on its old file.
    EXPECT_EQ(document->fileName(), root.path() + "/Draft.txt");
}

TEST_F(AppkitDocuments, TheCloseButtonWaitsForTheDocumentsAnswer) {
    Document* document = controller->openDocumentWithContentsOfFile(writeFile("a.txt", "a"), true);
    Window* window = document->window();
    // Closing does not hide the window; it asks the document and waits for its answer.
    window->performClose();
    test::processEvents();
    ASSERT_TRUE(note(document).pendingClose);
    EXPECT_TRUE(window->isVisible());

    auto answer = std::move(note(document).pendingClose);
    // No keeps the window shown and the document listed.
    answer(*document, false);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->documents().size(), 1u);

    window->performClose();
    test::processEvents();
    answer = std::move(note(document).pendingClose);
    // Yes hides the window, drops the document from the list and leaves no current document.
    answer(*document, true);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_EQ(controller->currentDocument(), nullptr);
    // The document object itself is deleted later, on a turn of the event loop.
    test::processEvents();  // the document goes once the event loop has it
}

TEST_F(AppkitDocuments, TheQtSavePanelShowsTheAccessoryAndAnswers) {
    Document* document = controller->openUntitledDocumentOfType("Note", true);
    note(document).text = "qt";
    // Without recording services this goes to the real Qt save panel.
    document->saveDocument();
    test::processEvents();
    EXPECT_TRUE(test::savePanelShows(note(document).accessory));
    ASSERT_TRUE(test::answerSavePanel(root.path() + "/fromqt"));
    test::processEvents();
    EXPECT_EQ(readText(root.path() + "/fromqt.txt"), "qt") << testing::PrintToString(note(document).writes);
    // The panel is gone after its answer, so a second answer finds nothing to answer.
    EXPECT_FALSE(test::answerSavePanel(std::nullopt));  // gone
    // The accessory is back out of the panel, still the document's.
    EXPECT_FALSE(test::savePanelShows(note(document).accessory));
    // The panel keeps its state in Qt's settings, which live under the root.
    const std::string settings = fnd::homeDirectory() + "/Library/Preferences/QtProject.conf";
    // Polled rather than checked once, since the settings file is not necessarily there as soon as
    // the panel closes.
    EXPECT_TRUE(test::waitFor([&] { return std::filesystem::exists(settings); })) << settings;

    document->saveDocumentAs();
    test::processEvents();
    // A name the file system would refuse greys Save, and the panel says why.
    std::string said;
    // 300 bytes is over the 255-byte limit, so Save is greyed and the reason names both numbers.
    EXPECT_FALSE(test::typeSavePanelName(std::string(300, 'n'), &said));
    EXPECT_EQ(said, "The name is 300 bytes long; names in this folder can be at most 255 bytes.");
    // A short name enables Save and clears the reason.
    EXPECT_TRUE(test::typeSavePanelName("short", &said));
    EXPECT_EQ(said, "");
    ASSERT_TRUE(test::answerSavePanel(std::nullopt));
    test::processEvents();
    // Cancelled, so only the earlier "fromqt.txt" write is listed.
    EXPECT_EQ(note(document).writes.size(), 1u);
}

// One file is one document: opened again under any name, its window comes
// to the front instead of a second window whose saves would undo the first's.
TEST_F(AppkitDocuments, AFileOpenUnderAnyNameBringsItsDocumentForward) {
    const std::string path = writeFile("notes.txt", "one");
    // A second name for the same file, through a symbolic link.
    std::filesystem::create_symlink(path, root.path() + "/link.txt");
    Document* first = controller->openDocumentWithContentsOfFile(path, true);
    Document* other = controller->openDocumentWithContentsOfFile(writeFile("other.txt", "two"), true);
    ASSERT_TRUE(first && other);
    // Three spellings of one file: the path itself, one with a "/./" step, and the link; each must
    // resolve to the first document.
    for (const std::string& name : {path, root.path() + "/./notes.txt", root.path() + "/link.txt"}) {
        // Another window is brought forward first, so each open must visibly bring the first
        // document back.
        other->window()->makeKeyAndOrderFront();
        test::processEvents();
        EXPECT_EQ(controller->openDocumentWithContentsOfFile(name, true), first) << name;
        test::processEvents();
        EXPECT_EQ(controller->currentDocument(), first) << name;
        EXPECT_EQ(controller->documents().size(), 2u) << name;
    }
    // Reopening never reads the file or loads a window again.
    EXPECT_EQ(note(first).loaded, 1) << "read once";
}

TEST_F(AppkitDocuments, UntitledDocumentsTakeTheLowestFreeNumber) {
    RecordingModalServices services;
    std::vector<Document*> untitled;
    for (int i = 0; i < 3; ++i) untitled.push_back(controller->openUntitledDocumentOfType("Note", true));
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (Document* document : controller->documents()) shown.push_back(document->window()->title());
        return shown;
    };
    // The first untitled document is plain "Untitled"; later ones take 2, 3 and so on.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Untitled", "Untitled 2", "Untitled 3"}));
    // Closing "Untitled 2" frees number 2.
    untitled[1]->close();
    controller->openUntitledDocumentOfType("Note", true);
    // The new document takes freed number 2 but is listed last, since the list follows opening
    // order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Untitled", "Untitled 3", "Untitled 2"}));
    services.scriptSavePanelAnswer(root.path() + "/named.txt");
    // Naming the first document frees the plain "Untitled", which is number 1.
    untitled[0]->saveDocumentAs();
    test::processEvents();
    controller->openUntitledDocumentOfType("Note", true);
    // Number 1 is now the lowest free one, so the newest document is plain "Untitled" again.
    EXPECT_EQ(titles(), (std::vector<std::string>{"named.txt", "Untitled 3", "Untitled 2", "Untitled"}));
}

// A panel given no folder opens where the last one was answered.
TEST_F(AppkitDocuments, ThePanelOfAnUntitledDocumentOpensWhereTheLastWasAnswered) {
    RecordingModalServices services;
    const std::string folder = root.path() + "/movies";
    std::filesystem::create_directory(folder);
    Document* document = controller->openUntitledDocumentOfType("Note", true);
    services.scriptSavePanelAnswer(folder + "/first.txt");
    document->saveDocumentAs();
    test::processEvents();
    Document* next = controller->openUntitledDocumentOfType("Note", true);
    services.scriptSavePanelAnswer(std::nullopt);
    next->saveDocument();
    test::processEvents();
    ASSERT_EQ(services.savePanels().size(), 2u);
    // No folder is given for an untitled document, so its panel opens in the folder of the last
    // answered panel.
    EXPECT_EQ(services.savePanels()[1].directory, folder);
    EXPECT_EQ(services.savePanels()[1].nameFieldValue, "Untitled");
    services.scriptOpenPanelAnswer(std::nullopt);
    controller->openDocument();
    test::processEvents();
    ASSERT_EQ(services.openPanels().size(), 1u);
    // The open panel shares that remembered folder with the save panel.
    EXPECT_EQ(services.openPanels()[0].directory, folder);
}

// Saving as a file another window shows (or reads from) would leave two
// windows titled alike on different contents: refused, nothing written.
TEST_F(AppkitDocuments, SaveAsOntoAFileAnotherDocumentUsesIsRefused) {
    RecordingModalServices services;
    const std::string taken = writeFile("taken.txt", "theirs");
    controller->openDocumentWithContentsOfFile(taken, true);
    Document* document = controller->openUntitledDocumentOfType("Note", true);
    note(document).text = "mine";
    document->updateChangeCount(Document::ChangeDone);
    std::optional<bool> saved;
    // The "/./" spelling still resolves to the file another document has open.
    services.scriptSavePanelAnswer(root.path() + "/./taken.txt");
    // The completion learns the outcome only after the alert is answered, and it is false.
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    test::processEvents();
    ASSERT_EQ(services.alerts().size(), 1u);
    EXPECT_EQ(services.alerts()[0].alert.messageText, "The document \"Untitled\" could not be saved as \"taken.txt\".");
    EXPECT_EQ(services.alerts()[0].alert.informativeText,
              "\"taken.txt\" is in use by the window \"taken.txt\". Close that window first, or save under another name.");
    ASSERT_TRUE(services.answerAlert(AlertFirstButtonReturn));
    EXPECT_EQ(saved, false);
    // The other document's file is untouched and nothing was written.
    EXPECT_EQ(readText(taken), "theirs");
    EXPECT_TRUE(note(document).writes.empty());
    EXPECT_EQ(document->window()->title(), "Untitled");
    EXPECT_TRUE(document->isDocumentEdited());
}

// A save that would damage its file says why and offers Save As, which
// saves; whoever asked (a close sheet) learns that the document was saved.
TEST_F(AppkitDocuments, ASaveRefusedForItsFileOffersSaveAs) {
    RecordingModalServices services;
    Document* document = controller->openDocumentWithContentsOfFile(writeFile("a.txt", "a"), true);
    note(document).refuseOwnFile = true;
    note(document).text = "edited";
    document->updateChangeCount(Document::ChangeDone);
    std::vector<bool> outcomes;
    const auto record = [&](bool ok) { outcomes.push_back(ok); };

    document->saveDocument(record);
    // This refusal alert appears at once, with no turn of the event loop.
    ASSERT_EQ(services.alerts().size(), 1u);
    const Alert& told = services.alerts()[0].alert;
    EXPECT_EQ(told.messageText, "The document \"a.txt\" could not be saved.");
    EXPECT_EQ(told.informativeText, "It was replaced.");
    EXPECT_EQ(told.buttons, (std::vector<std::string>{"Save As...", "Cancel"}));
    // The second button, Cancel, reports false to the caller and opens no panel.
    ASSERT_TRUE(services.answerAlert(AlertSecondButtonReturn));
    EXPECT_EQ(outcomes, (std::vector<bool>{false}));
    EXPECT_TRUE(services.savePanels().empty());

    services.scriptSavePanelAnswer(root.path() + "/b.txt");
    // A file already named "a copy.txt" takes that name, so the proposal moves on to "a copy
    // 2.txt".
    writeFile("a copy.txt", "an earlier copy");
    document->saveDocument(record);
    // The first button, Save As..., opens the panel, whose scripted answer is b.txt.
    ASSERT_TRUE(services.answerAlert(AlertFirstButtonReturn));
    test::processEvents();
    // The panel proposes a free name beside the file, not the file refused.
    ASSERT_EQ(services.savePanels().size(), 1u);
    EXPECT_EQ(services.savePanels()[0].nameFieldValue, "a copy 2.txt");
    EXPECT_EQ(services.savePanels()[0].directory, root.path());
    // The same completion now reports true, the result of the Save As it led to.
    EXPECT_EQ(outcomes, (std::vector<bool>{false, true}));
    EXPECT_EQ(readText(root.path() + "/b.txt"), "edited");
    // The refused file keeps its old contents; the edited text went only to b.txt.
    EXPECT_EQ(readText(root.path() + "/a.txt"), "a");
    EXPECT_EQ(document->window()->title(), "b.txt");
    EXPECT_FALSE(document->isDocumentEdited());
}

// Opened by a path relative to the program's folder, the document keeps
// its file's absolute path: a Save As offered after a refused Save opens
// beside the file whatever the program's folder is since. Its Save and the
// panel's are told apart.
TEST_F(AppkitDocuments, AFileOpenedByARelativePathIsSavedAsBesideIt) {
    RecordingModalServices services;
    writeFile("a.txt", "a");
    const std::filesystem::path started = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
    // Read back from the process rather than from the root, so the comparison uses the spelling
    // the process itself reports.
    const std::string folder = std::filesystem::current_path().string();
    Document* document = controller->openDocumentWithContentsOfFile("a.txt", true);
    // The folder is restored before saving, so the panel's folder can only come from the absolute
    // path the document kept.
    std::filesystem::current_path(started);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->fileName(), folder + "/a.txt");
    EXPECT_EQ(document->window()->title(), "a.txt");

    note(document).refuseOwnFile = true;
    services.scriptSavePanelAnswer(folder + "/b.txt");
    document->saveDocument();
    ASSERT_TRUE(services.answerAlert(AlertFirstButtonReturn));  // Save As...
    test::processEvents();
    ASSERT_EQ(services.savePanels().size(), 1u);
    EXPECT_EQ(services.savePanels()[0].directory, folder);
    // The refused write and the panel's write are told apart by their operations: Save, then
    // SaveAs.
    EXPECT_EQ(note(document).operations, (std::vector<SaveOperation>{SaveOperation::Save, SaveOperation::SaveAs}));
    // The text was never changed after reading, so b.txt holds the "a" read from a.txt.
    EXPECT_EQ(readText(folder + "/b.txt"), "a");
}

}  // namespace
