// Player documents in the harness: opening and sizes, the blank document,
// window rotation, the info drawer, the Options menu, changes from marks,
// saving and the close sheet.
#include <gtest/gtest.h>

#include <filesystem>

#include "TarnTV/myplayerbox.h"
#include "TarnTV/myvideoout.h"
#include "appkit/button.h"
#include "appkit/matrix.h"
#include "appkit/notificationcenter.h"
#include "foundation/log.h"
#include "foundation/userdefaults.h"
#include "platform/quicktime/hostilemovie.h"
#include "playerfixture.h"
#include "quicktime/model/movies.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

// Drives whole player documents through the shared PlayerTest fixture and its controller. Most
// tests write a grey movie into the fixture's root, open it as a MyPlayer document, then act
// through menus, notifications, marks and the scripted answers of modal_. They then check window
// frames, drawer text, menu states and the files on disk. Sheets, drawers and menu updates finish
// only in the event loop, so each action that needs them is followed by processEvents or waitFor.
// Documents are closed, or cleared of changes, before the next case so that no close sheet is left
// waiting.
class Player : public PlayerTest {};

// Without a card the player starts as it ordinarily does: its output is
// unavailable and the log says nothing of the card's video output.
TEST_F(Player, WithoutACardTheLogSaysNothingOfTheVideoOutput) {
    // end() and then launch() restart the application, so the log capture made in between sees
    // every message of a fresh launch.
    end();
    fnd::LogCapture log;
    launch();
    for (const std::string& message : log.messages())
        EXPECT_EQ(message.find("VideoOut"), std::string::npos) << message;
    // The output object exists even without a card; only its enabled state shows that the card is
    // absent.
    ASSERT_NE(controller_->videoOut(), nullptr);
    EXPECT_FALSE(controller_->videoOut()->enabled());
}

TEST_F(Player, OpensAMovieAtItsScaleAndSnapsResizes) {
    struct Case { uint16_t width, height; appkit::Size content; };
    // Each content size is the movie scaled plus a margin of 16 wide and 28 high: 1920x1080 at a
    // quarter gives 480+16 by 270+28, that is 496x298, and 720x486 at half gives 360+16 by 243+28,
    // that is 376x271.
    const Case cases[] = {{1920, 1080, {496, 298}}, {720, 486, {376, 271}}, {720, 480, {376, 268}}};
    for (const Case& c : cases) {
        MyPlayer* player = open(writeMovie("sized.mov", GreyMovie(c.width, c.height, 1)));
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->movie(), nullptr);
        EXPECT_EQ(player->window()->frame().size.width, c.content.width) << c.width << "x" << c.height;
        EXPECT_EQ(player->window()->frame().size.height, c.content.height) << c.width << "x" << c.height;
        EXPECT_EQ(player->window()->title(), "sized.mov");
        // Closing and draining events before the next case keeps this document out of the next
        // case's document list and window placement.
        player->close();
        appkit::test::processEvents();
    }
    MyPlayer* player = open(writeMovie("ntsc.mov", GreyMovie(720, 486, 1)));
    // A user resize to 380x273 is within 2 % of the half size, so the window snaps back to 376x271
    // instead of keeping the dragged size.
    appkit::test::resizeByUser(*player->window(), {380, 273});
    appkit::test::processEvents();
    EXPECT_EQ(player->window()->frame().size.width, 376);
    EXPECT_EQ(player->window()->frame().size.height, 271);
}

TEST_F(Player, AMovieOpenedWithShiftHeldOpensWhole) {
    MyPlayer* first = open(writeMovie("small.mov", GreyMovie(64, 48, 1)));
    makeMain(*first);
    const std::string hd = writeMovie("vga.mov", GreyMovie(640, 480, 1));
    // File > Open... chosen with Shift held, as the movie opens.
    modal_.scriptOpenPanelAnswer(std::vector<std::string>{hd});
    // Opening the File menu with ShiftKeyMask records Shift as held for the Open... item chosen
    // next.
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*first->window(), "File", appkit::ShiftKeyMask));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Open..."));
    appkit::test::processEvents();
    ASSERT_EQ(controller_->documents().size(), 2u);
    auto* whole = dynamic_cast<MyPlayer*>(controller_->documents()[1]);
    ASSERT_NE(whole, nullptr);
    // The whole size is 640+16 by 480+28.
    EXPECT_EQ(whole->window()->frame().size.width, 656);
    EXPECT_EQ(whole->window()->frame().size.height, 508);

    // Shift let go, the next one opens at its half size.
    appkit::test::openMenuBarMenu(*first->window(), "File");
    appkit::test::dismissMenu();
    MyPlayer* half = open(writeMovie("vga2.mov", GreyMovie(640, 480, 1)));
    ASSERT_NE(half, nullptr);
    // 336x268 is 320+16 by 240+28, the half scale.
    EXPECT_EQ(half->window()->frame().size.width, 336);
    EXPECT_EQ(half->window()->frame().size.height, 268);
}

// Painting a window of a quarter of a 32767-square box took seconds and
// hundreds of megabytes; the screen bounds the window instead, and holds it.
TEST_F(Player, AMovieLargerThanTheScreenOpensFittingTheScreenInItsShape) {
    const std::string path = root_.path() + "/huge.mov";
    moviefixture::WriteFile(path, movietest::ReadHostileMovie("box-32767x32767.mov"));
    MyPlayer* player = open(path);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->movie(), nullptr);
    // standardFrame gives the screen area the window may take; an empty one would make the bounds
    // checks below pass for no reason, hence the assertion.
    const appkit::Rect screen = player->window()->standardFrame();
    ASSERT_FALSE(screen.isEmpty());
    const appkit::Rect frame = player->window()->frame();
    const appkit::Size content = frame.size;
    // Where it lies, too: cascaded from the last window, it would run off the bottom.
    EXPECT_GE(frame.minX(), screen.minX());
    EXPECT_GE(frame.minY(), screen.minY());
    EXPECT_LE(frame.maxX(), screen.maxX());
    EXPECT_LE(frame.maxY(), screen.maxY());
    // More than half the screen's height shows that the movie was fitted to the screen, not shrunk
    // far below it.
    EXPECT_GT(content.height, screen.size.height / 2) << "fits, not far smaller";
    // With the margins taken off, the movie area must be square within one point, as the
    // 32767x32767 box is.
    EXPECT_NEAR(content.width - tarntv::kMarginWidth, content.height - tarntv::kMarginHeight, 1) << "square as its movie";
}

// The blank movie as it comes is untitled, holds nothing of the user's and
// cannot open its drawer; closing it asks nothing.
TEST_F(Player, TheBlankDocumentIsUntitledUnchangedAndHasNoDrawer) {
    ASSERT_TRUE(controller_->applicationOpenUntitledFile());
    ASSERT_EQ(controller_->documents().size(), 1u);
    auto* blank = dynamic_cast<MyPlayer*>(controller_->documents()[0]);
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(blank->isBlankDocument());
    EXPECT_EQ(blank->fileName(), "");
    EXPECT_EQ(blank->window()->title(), "Untitled");
    // Marks set on the blank document must leave it unedited, so the close below raises no alert.
    blank->movieView()->setMarkIn(0);
    blank->movieView()->setMarkOut(10);
    EXPECT_FALSE(blank->isDocumentEdited());
    // ShowInfo opens the drawer for a real movie, but here the drawer must stay closed.
    blank->ShowInfo();
    appkit::test::processEvents();
    EXPECT_EQ(blank->drawer()->state(), appkit::Drawer::Closed);
    blank->window()->performClose();
    appkit::test::processEvents();
    EXPECT_TRUE(modal_.alerts().empty());
    EXPECT_TRUE(controller_->documents().empty());
    // Launching opens nothing by itself.
    EXPECT_FALSE(controller_->applicationShouldOpenUntitledFile());
}

TEST_F(Player, TabBringsTheNextDocumentToTheFront) {
    MyPlayer* first = open(writeMovie("one.mov", GreyMovie(64, 48, 2)));
    makeMain(*first);
    // The rotate notification carries no object; with a single document the current document stays
    // as it is.
    appkit::NotificationCenter::defaultCenter().postNotification(tarntv::kRotateWindowsNotification, nullptr);
    appkit::test::processEvents();
    EXPECT_EQ(controller_->currentDocument(), first);  // one document: nothing happens

    MyPlayer* second = open(writeMovie("two.mov", GreyMovie(64, 48, 2)));
    makeMain(*second);
    // With two documents and the second current, each post brings the other forward: first, then
    // second, then first again.
    for (MyPlayer* expected : {first, second, first}) {
        appkit::NotificationCenter::defaultCenter().postNotification(tarntv::kRotateWindowsNotification, nullptr);
        appkit::test::processEvents();
        EXPECT_EQ(controller_->currentDocument(), expected);
    }
}

TEST_F(Player, TheInfoDrawerShowsTheMovieAndInventedTimecodeWithAStar) {
    MyPlayer* player = open(writeMovie("info.mov", GreyMovie(64, 48, 30)));
    makeMain(*player);
    player->ShowInfo();
    // The drawer animates: it reports Opening right after ShowInfo, and reports Open only once the
    // event loop has run.
    EXPECT_EQ(player->drawer()->state(), appkit::Drawer::Opening);
    appkit::test::waitFor([&] { return player->drawer()->state() == appkit::Drawer::Open; });
    // Marks at 100 and 400 time units show as frames 5 and 20 below, so 20 units make one frame of
    // this 30 fps movie.
    player->movieView()->setMarkIn(100);
    player->movieView()->setMarkOut(400);
    // TimerIRQ is called by hand so that the drawer's fields take the new marks at once.
    player->TimerIRQ();
    // Returns the first text field whose value starts with prefix; when none matches it returns a
    // string naming the prefix, so a failing expectation shows what was sought.
    auto text = [&](const char* prefix) {
        for (auto* view : player->drawer()->contentView().subviews())
            if (auto* field = dynamic_cast<appkit::TextField*>(view);
                field && field->stringValue().rfind(prefix, 0) == 0)
                return field->stringValue();
        return std::string("none with ") + prefix;
    };
    EXPECT_EQ(text("64x48"), "64x48, 30.00 fps");
    EXPECT_EQ(text("Component Video"), "Component Video (2vuy)");
    // The star after the current time marks timecode that is invented rather than read from the
    // movie.
    EXPECT_EQ(text(" 00:00:00"), " 00:00:00:00*");
    EXPECT_EQ(text("Mark In"), "Mark In:  00:00:00:05");
    EXPECT_EQ(text("Mark Out"), "Mark Out:  00:00:00:20");
    // Two Duration fields are told apart by their seconds: the whole movie is 30 frames, one
    // second, and the selection from 100 to 400 is 300 units, which is 15 frames.
    EXPECT_EQ(text("Duration:  00:00:01"), "Duration:  00:00:01:00");
    EXPECT_EQ(text("Duration:  00:00:00"), "Duration:  00:00:00:15");
    appkit::test::grabPng(*player->window(), appkit::test::artifactPath("tarntv-info-drawer.png"));

    // The Options menu follows the document.
    player->LoopPlay();
    appkit::Menu& options = *appkit::Application::mainMenu()->itemWithTitle("Options")->submenu();
    // The Options menu's delegate is the main document, so update sets the item states from this
    // player.
    ASSERT_EQ(options.delegate(), player);
    options.update();
    EXPECT_EQ(options.itemWithTitle("Loop Play")->state(), 1);
    EXPECT_EQ(options.itemWithTitle("Play Selection Only")->state(), 0);
    // The item tagged kInfoItem follows the drawer: it reads Hide Info while the drawer is open
    // and Show Info once it is closed.
    EXPECT_EQ(options.itemWithTag(MyPlayer::kInfoItem)->title(), "Hide Info");
    // A second ShowInfo closes the open drawer.
    player->ShowInfo();
    appkit::test::waitFor([&] { return player->drawer()->state() == appkit::Drawer::Closed; });
    options.update();
    EXPECT_EQ(options.itemWithTag(MyPlayer::kInfoItem)->title(), "Show Info");
}

TEST_F(Player, MarksCountAsChangesOnlyWithPromptForSave) {
    for (int prompt : {0, 1}) {
        // The preference is read when the application finishes launching, so each setting is
        // followed by applicationWillFinishLaunching before the player opens.
        fnd::UserDefaults::standard().setInteger(tarntv::MyDocumentController::kPromptForSaveKey, prompt);
        controller_->applicationWillFinishLaunching();
        EXPECT_EQ(controller_->promptForSaveOnMarkInOut(), prompt != 0);
        MyPlayer* player = open(writeMovie("marks.mov", GreyMovie(64, 48, 10)));
        EXPECT_FALSE(player->isDocumentEdited());
        player->movieView()->setMarkIn(40);
        EXPECT_EQ(player->isDocumentEdited(), prompt != 0) << "PromptForSave " << prompt;
        // clearChanges lets the close go through without a save sheet before the next round.
        player->clearChanges();
        player->close();
        appkit::test::processEvents();
    }
}

// The help names the preference as the Preferences window does.
TEST_F(Player, TheHelpNamesThePromptForSavePreferenceAsThePreferencesDo) {
    std::string title;
    // The title of the last Button in the Preferences window is the one the help text must
    // contain, in double quotes.
    for (appkit::View* view : nib_.preferencesWindow->contentView().subviews())
        if (auto* box = dynamic_cast<appkit::Button*>(view)) title = box->title();
    ASSERT_FALSE(title.empty());
    ASSERT_NE(controller_->m_helpText, nullptr);
    EXPECT_NE(controller_->m_helpText->string().find("\"" + title + "\""), std::string::npos) << title;
}

TEST_F(Player, TheCloseSheetsThreeAnswers) {
    MyPlayer* player = open(writeMovie("close.mov", GreyMovie(64, 48, 10)));
    makeMain(*player);
    const auto written = [&] { return std::filesystem::last_write_time(player->fileName()); };
    player->movieView()->setMarkIn(40);
    ASSERT_TRUE(player->isDocumentEdited());

    // The second button answers the sheet with Cancel: one alert is recorded, and the window stays
    // open and edited.
    modal_.scriptAlertAnswer(appkit::AlertSecondButtonReturn);  // Cancel
    player->window()->performClose();
    appkit::test::processEvents();
    ASSERT_EQ(modal_.alerts().size(), 1u);
    EXPECT_EQ(modal_.alerts()[0].alert.messageText,
              "Do you want to save the changes you made in the document \"close.mov\"?");
    EXPECT_EQ(modal_.alerts()[0].alert.informativeText, "Your changes will be lost if you don't save them.");
    // The button order fixes the return codes: first is Save, second Cancel, third Don't Save.
    EXPECT_EQ(modal_.alerts()[0].alert.buttons, (std::vector<std::string>{"Save", "Cancel", "Don't Save"}));
    EXPECT_TRUE(player->window()->isVisible());

    // Save: written in place, then closed.
    const auto before = written();
    // The first button writes into the opened file and then closes; reopening the file reads the
    // selection start 40 back from disk.
    modal_.scriptAlertAnswer(appkit::AlertFirstButtonReturn);
    player->window()->performClose();
    appkit::test::processEvents();
    EXPECT_TRUE(controller_->documents().empty());
    movieview::MovieObject reopened(root_.path() + "/close.mov");
    ASSERT_NE(reopened.qtMovie(), nullptr);
    TimeValue selection = -1, duration = -1;
    // GetMovieSelection gives the selection's start and length; only the start, which Mark In set,
    // is checked.
    GetMovieSelection(reopened.qtMovie(), &selection, &duration);
    EXPECT_EQ(selection, 40);
    (void)before;

    // Don't Save: closed, nothing written.
    player = open(root_.path() + "/close.mov");
    player->movieView()->setMarkIn(80);
    // The third button closes without writing, so the file still holds 40 and not the new mark 80.
    modal_.scriptAlertAnswer(appkit::AlertThirdButtonReturn);
    player->window()->performClose();
    appkit::test::processEvents();
    EXPECT_TRUE(controller_->documents().empty());
    movieview::MovieObject unchanged(root_.path() + "/close.mov");
    GetMovieSelection(unchanged.qtMovie(), &selection, &duration);
    EXPECT_EQ(selection, 40);
}

TEST_F(Player, SavesInPlaceWhateverTheOptionAndUnderANewNameByIt) {
    const std::string source = writeMovie("source.mov", GreyMovie(64, 48, 10));
    MyPlayer* player = open(source);
    makeMain(*player);
    player->movieView()->setMarkIn(20);
    // An opened document already has its file, so saveDocument writes there without a panel and
    // clears the edited state.
    player->saveDocument();  // in place, no panel
    EXPECT_TRUE(modal_.savePanels().empty());
    EXPECT_FALSE(player->isDocumentEdited());

    struct Case { int option; const char* name; bool selfContained; };
    for (const Case& c : {Case{MyPlayer::kSaveReference, "ref", false}, Case{MyPlayer::kSaveFlattened, "flat", true}}) {
        // The scripted answer is given without an extension; the saved file appears as the name
        // plus ".mov".
        modal_.scriptSavePanelAnswer(root_.path() + "/" + c.name);
        player->saveDocumentAs();
        ASSERT_FALSE(modal_.savePanels().empty());
        appkit::View* accessory = modal_.savePanels().back().accessoryView;
        ASSERT_NE(accessory, nullptr);
        // The user picks the option while the panel is up (its answer waits in the event loop).
        appkit::Matrix* options = nullptr;
        for (appkit::View* view : accessory->subviews())
            if (auto* matrix = dynamic_cast<appkit::Matrix*>(view)) options = matrix;
        ASSERT_NE(options, nullptr);
        ASSERT_TRUE(options->selectCellWithTag(c.option));
        // A mark made while the panel waits must still leave the document unedited once the save
        // completes.
        player->movieView()->setMarkOut(100);
        appkit::test::processEvents();
        const std::string saved = root_.path() + "/" + c.name + ".mov";
        ASSERT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
        // 64*48*2*10 is 61440 bytes, the size of ten 64x48 frames at two bytes a pixel; only the
        // flattened file goes above it, while the reference file stays below it.
        const bool holdsFrames = std::filesystem::file_size(saved) > 64u * 48 * 2 * 10;
        EXPECT_EQ(holdsFrames, c.selfContained) << c.name;
        movieview::MovieObject reopened(saved);
        ASSERT_NE(reopened.qtMovie(), nullptr) << c.name;
        // Both save options keep the movie's duration.
        EXPECT_EQ(GetMovieDuration(reopened.qtMovie()), GetMovieDuration(player->movie()->qtMovie())) << c.name;
        EXPECT_FALSE(player->isDocumentEdited()) << c.name;
    }
    // The document still saves in place to the file it opened.
    player->movieView()->setMarkIn(40);
    player->saveDocument();
    // Only the two Save As rounds opened panels; this in-place save adds none, so the document
    // still writes to the file it opened.
    EXPECT_EQ(modal_.savePanels().size(), 2u);
    EXPECT_FALSE(player->isDocumentEdited());
}

TEST_F(Player, ByteSizesReadAsTheirLargestUnit) {
    struct Case { uint64_t bytes; const char* text; };
    // A larger unit is used only when the count is above 1024 of the unit below: 1024 reads as
    // bytes and 1025 as 1.0 KB. TB is the largest unit, so UINT64_MAX, 2^64-1 bytes, reads as
    // 16777216.0 TB, which is 2^24 TB after rounding.
    const Case cases[] = {
        {0, "0 bytes"},
        {1024, "1024 bytes"},
        {1025, "1.0 KB"},
        {1048576, "1024.0 KB"},
        {1048577, "1.0 MB"},
        {1073741824, "1024.0 MB"},
        {1073741825, "1.0 GB"},
        {1099511627775ull, "1024.0 GB"},
        {1099511627776ull, "1.0 TB"},
        {UINT64_MAX, "16777216.0 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(MyPlayer::stringForByteSize(c.bytes), c.text) << c.bytes;
}

}  // namespace

namespace {

// The program's own launch: the movie named at launch opens, its window
// becomes main and the movie plays in it.
TEST_F(PlayerTest, ALaunchOpensTheNamedMovieAndPlaysItInItsWindow) {
    const std::string path = writeMovie("named.mov", GreyMovie(720, 486, 12));
    // applicationOpenFile is the route a launch takes with a named file; exactly one document must
    // come of it.
    controller_->applicationOpenFile(path);
    ASSERT_EQ(controller_->documents().size(), 1u);
    auto* player = dynamic_cast<MyPlayer*>(controller_->documents()[0]);
    makeMain(*player);
    EXPECT_EQ(controller_->currentDocument(), player);
    player->movieView()->start();
    // Reaching time 60 shows that the movie advanced after start; if it never does, waitFor's
    // false result fails the test.
    EXPECT_TRUE(appkit::test::waitFor([&] { return player->movieView()->currentTime() >= 60; }));
    player->ShowInfo();
    appkit::test::waitFor([&] { return player->drawer()->state() == appkit::Drawer::Open; });
    player->movieView()->stop();
    // updateInfoWindow is called after stop, so the drawer shows the final time before the
    // screenshots are grabbed.
    player->updateInfoWindow();
    appkit::test::processEvents();
    appkit::test::grabPng(*player->window(), appkit::test::artifactPath("tarntv-window.png"));
    appkit::test::grabPng(player->drawer()->panel(), appkit::test::artifactPath("tarntv-window-info-drawer.png"));
}

}  // namespace

namespace {

// Without a card the output is unavailable: documents play in their windows
// and the VideoOut menu offers "Off" only.
TEST_F(PlayerTest, WithoutACardTheOutputMenuOffersOffOnly) {
    MyPlayer* player = open(writeMovie("nocard.mov", GreyMovie(64, 48, 4)));
    makeMain(*player);
    EXPECT_FALSE(player->videoOutRunning());
    // With no card, the VideoOut menu lists only Off, and Off is checked.
    appkit::Menu& videoOut = *appkit::Application::mainMenu()->itemWithTitle("VideoOut")->submenu();
    videoOut.update();
    ASSERT_EQ(videoOut.numberOfItems(), 1);
    EXPECT_EQ(videoOut.itemAtIndex(0)->title(), "Off");
    EXPECT_EQ(videoOut.itemAtIndex(0)->state(), appkit::OnState);
    appkit::Menu& display = *appkit::Application::mainMenu()->itemWithTitle("Display")->submenu();
    display.update();
    // Without a card the Display menu has no items at all.
    EXPECT_EQ(display.numberOfItems(), 0);
}

}  // namespace
