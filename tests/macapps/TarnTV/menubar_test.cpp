// The player's menu bar as a person uses it: every title clicked in a movie
// window of every opening size, each menu opened around what refills it,
// and every key equivalent typed in a window no menu has opened in yet.
#include <gtest/gtest.h>

#include "appkit/drawer.h"
#include "appkit/textfield.h"
#include "playerfixture.h"
#include "quicktime/model/movies.h"
#include "support/applicationmenucheck.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

constexpr unsigned kCommand = appkit::CommandKeyMask;
constexpr unsigned kShiftCommand = appkit::CommandKeyMask | appkit::ShiftKeyMask;
constexpr unsigned kCommandOption = appkit::CommandKeyMask | appkit::AlternateKeyMask;

class PlayerMenuBar : public PlayerTest {
protected:
    MyPlayer* openShown(uint16_t width, uint16_t height, int frames = 10) {
        MyPlayer* player = open(writeMovie("movie.mov", GreyMovie(width, height, frames)));
        if (player) makeMain(*player);
        return player;
    }
    std::vector<std::string> shownTitles(const std::string& menu) {
        std::vector<std::string> titles;
        if (!appkit::test::openMenuBarMenu(*window_, menu)) return {"(no title)"};
        if (appkit::Menu* shown = appkit::test::shownMenu())
            for (const appkit::MenuItem* item : shown->itemArray()) titles.push_back(item->title());
        appkit::test::dismissMenu();
        return titles;
    }
    appkit::Window* window_ = nullptr;
};

TEST_F(PlayerMenuBar, EveryTitleOpensInAWindowOfEveryOpeningSize) {
    const std::vector<std::string> bar = {"TarnTV", "File", "Edit", "Movie", "Options", "VideoOut", "Display", "Help"};
    struct Case { uint16_t width, height; };
    for (const Case& c : {Case{64, 48}, Case{720, 486}, Case{1920, 1080}}) {
        MyPlayer* player = openShown(c.width, c.height, 1);
        ASSERT_NE(player, nullptr);
        window_ = player->window();
        appkit::test::grabPng({window_}, appkit::test::artifactPath(
                                             "tarntv-menubar-" + std::to_string(c.width) + ".png"));
        for (const std::string& title : bar) {
            EXPECT_NE(shownTitles(title), std::vector<std::string>{"(no title)"})
                << title << " at " << window_->frame().size.width;
        }
        player->close();
        appkit::test::processEvents();
    }
}

TEST_F(PlayerMenuBar, MenusFollowWhatChangesThemAndTheirItemsAct) {
    MyPlayer* player = openShown(720, 486);
    ASSERT_NE(player, nullptr);
    window_ = player->window();
    // Options: the check and the title follow the document.
    EXPECT_EQ(shownTitles("Options"), (std::vector<std::string>{"Loop Play", "Play Selection Only", "Show Info"}));
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*window_, "Options"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Show Info"));
    EXPECT_TRUE(player->infoDrawerOpen());
    EXPECT_EQ(shownTitles("Options"), (std::vector<std::string>{"Loop Play", "Play Selection Only", "Hide Info"}));
    // VideoOut: refilled as it opens; without a card only "Off".
    EXPECT_EQ(shownTitles("VideoOut"), std::vector<std::string>{"Off"});
    EXPECT_EQ(shownTitles("VideoOut"), std::vector<std::string>{"Off"});
    // Help: its line of information is shown disabled and cannot be chosen.
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*window_, "Help"));
    ASSERT_NE(appkit::test::shownMenu(), nullptr);
    const appkit::MenuItem* information = appkit::test::shownMenu()->itemWithTitle("Plays movies out through Tarn cards");
    ASSERT_NE(information, nullptr);
    EXPECT_FALSE(information->isEnabled());
    EXPECT_FALSE(appkit::test::chooseMenuItem("Plays movies out through Tarn cards"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("TarnTV Help"));
    EXPECT_TRUE(nib_.helpWindow->isVisible());
}

// Cut of the marked range by its key: the marks meet where the range began,
// inside the shorter movie.
TEST_F(PlayerMenuBar, CutLeavesTheMarksInsideTheMovie) {
    struct Case { int in, out; };  // in frames of the ten
    for (const Case& c : {Case{2, 10}, Case{0, 10}, Case{3, 6}}) {
        MyPlayer* player = openShown(64, 48, 10);
        ASSERT_NE(player, nullptr);
        tarntv::MyMovieView& view = *player->movieView();
        view.gotoTime(20 * c.in);
        appkit::test::typeKeys(*player->window(), u"i");
        view.gotoTime(20 * c.out);
        appkit::test::typeKeys(*player->window(), u"o");
        appkit::test::typeKeys(*player->window(), u"x", kCommand);
        appkit::test::processEvents();
        const TimeValue duration = GetMovieDuration(player->movie()->qtMovie());
        EXPECT_EQ(duration, 200 - 20 * (c.out - c.in)) << c.in << "-" << c.out;
        EXPECT_EQ(view.markIn(), 20 * c.in) << c.in << "-" << c.out;
        EXPECT_EQ(view.markOut(), 20 * c.in) << c.in << "-" << c.out;
        EXPECT_LE(view.markOut(), duration);
        player->close();
        appkit::test::processEvents();
    }
}

// With a layout of another script in use, the view's keys are those of the
// keys a person presses: the keys of I and O mark (so a cut takes the
// marked range), and J, K and L shuttle and stop, K released as its key
// comes up.
TEST_F(PlayerMenuBar, TheViewsKeysActByKeyOnALayoutOfAnotherScript) {
    MyPlayer* player = openShown(64, 48, 10);
    ASSERT_NE(player, nullptr);
    appkit::Window& window = *player->window();
    tarntv::MyMovieView& view = *player->movieView();
    if (!appkit::test::setKeyboardLayouts("us,ru", true)) GTEST_SKIP() << "keyboard layouts need an X server";
    struct Restore {
        ~Restore() { appkit::test::setKeyboardLayouts("us"); }
    } restore;
    const auto rate = [&] { return FixedToDouble(GetMovieRate(player->movie()->qtMovie())); };
    view.gotoTime(40);
    appkit::test::typeKeys(window, u"i");
    view.gotoTime(120);
    appkit::test::typeKeys(window, u"o");
    EXPECT_EQ(view.markIn(), 40);
    EXPECT_EQ(view.markOut(), 120);
    appkit::test::typeKeys(window, u"x", kCommand);
    appkit::test::processEvents();
    EXPECT_EQ(GetMovieDuration(player->movie()->qtMovie()), 200 - 80) << "the marked range is cut";
    struct Step {
        char16_t key;
        double rate;
    };
    for (const Step& step : {Step{u'l', 1}, Step{u'k', 0}, Step{u'l', 1}, Step{u'k', 0}, Step{u'j', -1}}) {
        appkit::test::typeKeys(window, std::u16string(1, step.key));
        EXPECT_EQ(rate(), step.rate) << "after " << char(step.key);
    }
    appkit::test::typeKeys(window, u"k");
    player->close();
    appkit::test::processEvents();
}

// The info drawer shows the marks of now as it opens, and keeps them
// current while another window is in front.
TEST_F(PlayerMenuBar, TheInfoDrawerOpensWithCurrentValuesAndStaysCurrent) {
    MyPlayer* player = openShown(64, 48, 30);
    ASSERT_NE(player, nullptr);
    window_ = player->window();
    tarntv::MyMovieView& view = *player->movieView();
    const auto field = [&](const std::string& prefix) {
        for (auto* shown : player->drawer()->contentView().subviews())
            if (auto* text = dynamic_cast<appkit::TextField*>(shown); text && text->stringValue().rfind(prefix, 0) == 0)
                return text->stringValue();
        return "none with " + prefix;
    };
    view.gotoTime(100);
    appkit::test::typeKeys(*window_, u"i");
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*window_, "Options"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Show Info"));
    EXPECT_EQ(field("Mark In"), "Mark In:  00:00:00:05");

    // Another window in front: the drawer of this one follows its movie still.
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*window_, "Help"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("TarnTV Help"));
    appkit::test::processEvents();
    view.gotoTime(300);
    EXPECT_TRUE(appkit::test::waitFor([&] { return field(" 00:00:00") == " 00:00:00:15*"; }))
        << field(" 00:00:00");
}

// With the last movie closed and the help or preferences window still
// open, the program stays, and that window's bar opens a movie again.
TEST_F(PlayerMenuBar, TheHelpAndPreferencesWindowsCarryTheBarWhenNoMovieIsLeft) {
    MyPlayer* player = openShown(64, 48, 1);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*player->window(), "Help"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("TarnTV Help"));
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib_.helpWindow, "TarnTV"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Preferences..."));
    const std::string other = writeMovie("other.mov", GreyMovie(64, 48, 1));
    for (appkit::Window* window : {nib_.helpWindow.get(), nib_.preferencesWindow.get()}) {
        controller_->documents().back()->close();
        appkit::test::processEvents();
        ASSERT_TRUE(controller_->documents().empty());
        EXPECT_FALSE(controller_->ended);
        modal_.scriptOpenPanelAnswer(std::vector<std::string>{other});
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*window, "File")) << window->title();
        ASSERT_TRUE(appkit::test::chooseMenuItem("Open...")) << window->title();
        appkit::test::processEvents();
        EXPECT_EQ(controller_->documents().size(), 1u) << window->title();
    }
}

// The help window's bar offers no Save, Save As or Revert: with it in
// front there is no movie for them to act on.
TEST_F(PlayerMenuBar, TheHelpWindowsBarOffersNoSaveOfAMovie) {
    MyPlayer* player = openShown(64, 48, 3);
    ASSERT_NE(player, nullptr);
    player->updateChangeCount(appkit::Document::ChangeDone);
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*player->window(), "Help"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("TarnTV Help"));
    ASSERT_TRUE(appkit::test::waitFor([&] { return nib_.helpWindow->isMainWindow(); }));
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib_.helpWindow, "File"));
    appkit::Menu* file = appkit::test::shownMenu();
    ASSERT_NE(file, nullptr);
    for (const char* title : {"Save", "Save As...", "Revert to Saved"})
        EXPECT_FALSE(file->itemWithTitle(title)->isEnabled()) << title;
    EXPECT_TRUE(file->itemWithTitle("Open...")->isEnabled());
    appkit::test::dismissMenu();
    appkit::test::processEvents();
    // The movie's own window offers them as before.
    makeMain(*player);
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*player->window(), "File"));
    file = appkit::test::shownMenu();
    ASSERT_NE(file, nullptr);
    for (const char* title : {"Save", "Save As..."}) EXPECT_TRUE(file->itemWithTitle(title)->isEnabled()) << title;
    appkit::test::dismissMenu();
}

TEST_F(PlayerMenuBar, TheApplicationMenuIsEveryProgramsOne) {
    MyPlayer* player = openShown(720, 486);
    ASSERT_NE(player, nullptr);
    testsupport::ExpectApplicationMenuWorks(*player->window(), "TarnTV");
}

TEST_F(PlayerMenuBar, KeyEquivalentsWorkInAFreshWindow) {
    MyPlayer* player = openShown(720, 486);
    ASSERT_NE(player, nullptr);
    appkit::Window* window = player->window();  // goes when the document closes
    tarntv::MyMovieView& view = *player->movieView();
    const TimeValue duration = GetMovieDuration(player->movie()->qtMovie());
    const auto type = [&](char16_t key, unsigned modifiers) {
        appkit::test::typeKeys(*window, std::u16string(1, key), modifiers);
        appkit::test::processEvents();
    };

    type(u'l', kCommand);  // Loop Play
    EXPECT_TRUE(player->loopMode());
    view.gotoTime(duration / 2);
    type(u'i', kCommand);  // Mark In
    EXPECT_EQ(view.markIn(), duration / 2);
    type(u'O', kShiftCommand);  // Go to Out
    EXPECT_EQ(view.currentTime(), view.markOut());
    type(u'I', kShiftCommand);  // Go to In
    EXPECT_EQ(view.currentTime(), duration / 2);
    EXPECT_FALSE(player->infoDrawerOpen());
    const TimeValue markOut = view.markOut();
    type(u'o', kCommand);  // Open...
    EXPECT_EQ(modal_.openPanels().size(), 1u);
    EXPECT_EQ(view.markOut(), markOut);
    modal_.answerOpenPanel(std::nullopt);
    // Mark Out and Show Info have keys of their own, with Alt.
    const TimeValue later = duration - 40;  // two frames before the end
    view.gotoTime(later);
    type(u'o', kCommandOption);  // Mark Out
    EXPECT_EQ(view.markOut(), later);
    EXPECT_EQ(modal_.openPanels().size(), 1u);
    type(u'i', kCommandOption);  // Show Info
    EXPECT_TRUE(player->infoDrawerOpen());
    EXPECT_EQ(view.currentTime(), later) << "not Go to In";
    type(u'a', kCommand);  // Select All
    EXPECT_EQ(view.markIn(), 0);
    EXPECT_EQ(view.markOut(), duration);
    type(u'c', kCommand);  // Copy, the whole movie
    view.setMarkOut(duration);
    view.setMarkIn(duration);
    type(u'v', kCommand);  // Paste at the end
    const TimeValue pasted = GetMovieDuration(player->movie()->qtMovie());
    EXPECT_GT(pasted, duration);
    view.setMarkIn(0);
    view.setMarkOut(duration);
    type(u'x', kCommand);  // Cut the first copy
    EXPECT_LT(GetMovieDuration(player->movie()->qtMovie()), pasted);
    EXPECT_TRUE(player->isDocumentEdited());
    type(u's', kCommand);  // Save
    EXPECT_FALSE(player->isDocumentEdited());
    type(u'S', kShiftCommand);  // Save As...
    EXPECT_EQ(modal_.savePanels().size(), 1u);
    modal_.answerSavePanel(std::nullopt);
    type(u',', kCommand);  // Preferences...
    EXPECT_TRUE(nib_.preferencesWindow->isVisible());
    makeMain(*player);
    type(u'?', kShiftCommand);  // TarnTV Help
    EXPECT_TRUE(nib_.helpWindow->isVisible());
    makeMain(*player);
    const size_t documents = controller_->documents().size();
    type(u'n', kCommand);  // New
    EXPECT_EQ(controller_->documents().size(), documents + 1);
    makeMain(*player);
    type(u'w', kCommand);  // Close
    EXPECT_EQ(controller_->documents().size(), documents);

    struct Ending : appkit::AppDelegate {
        bool terminated = false;
        void applicationWillTerminate() override { terminated = true; }
    } ending;
    appkit::Application::setDelegate(&ending);
    ASSERT_FALSE(controller_->documents().empty());
    window = dynamic_cast<MyPlayer*>(controller_->documents().back())->window();
    window->makeKeyAndOrderFront();
    type(u'q', kCommand);  // Quit TarnTV
    EXPECT_TRUE(ending.terminated);
    appkit::Application::setDelegate(controller_.get());
}

}  // namespace
