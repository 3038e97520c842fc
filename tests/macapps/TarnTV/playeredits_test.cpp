// Edits of the whole movie from the player's menus: Make Repeats takes only
// a count the movie can hold (a hundred thousand held the program up for
// half a minute), and Revert to Saved, offered once the movie is edited,
// reads it again from its file.
#include <gtest/gtest.h>

#include "appkit/button.h"
#include "appkit/textfield.h"
#include "documentsfixture.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

// PlayerEdits reuses the PlayerDocuments fixture (open, makeMain, cutTwoFrames, modal_, type) and
// adds helpers that find a sheet's controls by their kind or tag rather than by position.
class PlayerEdits : public PlayerDocuments {
protected:
    // Whether the File or Edit menu offers the item, as the bar shows it.
    bool offers(MyPlayer& player, const char* menu, const char* title) {
        // The menu is opened through the bar so its items are checked as the bar would show them;
        // a menu that cannot be opened counts as not offering the item.
        if (!appkit::test::openMenuBarMenu(*player.window(), menu)) return false;
        const appkit::MenuItem* item = appkit::test::shownMenu() ? appkit::test::shownMenu()->itemWithTitle(title) : nullptr;
        const bool enabled = item && item->isEnabled();
        // The menu is dismissed before the answer is returned, so a later keystroke or menu check
        // does not find it still open.
        appkit::test::dismissMenu();
        return enabled;
    }
    // The first editable text field among the sheet's top-level subviews is taken as the count;
    // nested views are not searched.
    static appkit::TextField* countField(appkit::Window& sheet) {
        for (appkit::View* view : sheet.contentView().subviews())
            if (auto* field = dynamic_cast<appkit::TextField*>(view); field && field->isEditable()) return field;
        return nullptr;
    }
    static appkit::Button* button(appkit::Window& sheet, int tag) {
        for (appkit::View* view : sheet.contentView().subviews())
            if (auto* found = dynamic_cast<appkit::Button*>(view); found && found->tag() == tag) return found;
        return nullptr;
    }
    // The read-only label is matched on " 1 to ", so the same helper reads both the range hint and
    // the error text that replaces it; it answers an empty string when no label matches.
    static std::string shownLimit(appkit::Window& sheet) {
        for (appkit::View* view : sheet.contentView().subviews())
            if (auto* field = dynamic_cast<appkit::TextField*>(view);
                field && !field->isEditable() && field->stringValue().find(" 1 to ") != std::string::npos)
                return field->stringValue();
        return {};
    }
};

TEST_F(PlayerEdits, MakeRepeatsTakesOnlyACountTheMovieHolds) {
    MyPlayer* player = open(writeMovie("clip.mov", GreyMovie(64, 48, 10)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    const Movie movie = player->movie()->qtMovie();
    player->MakeRepeats();
    ASSERT_EQ(modal_.sheets().size(), 1u);
    appkit::Window& sheet = *modal_.sheets().back();
    appkit::TextField* count = countField(sheet);
    appkit::Button* ok = button(sheet, MyPlayer::kRepeatsOKButton);
    ASSERT_TRUE(count && ok);
    EXPECT_EQ(shownLimit(sheet), "From 1 to 999 repeats.");
    // Each value is refused: two counts above the 999 shown, zero, a negative and a word. Each
    // must beep once, keep the sheet on the window, show the error text and leave the movie at
    // kWhole.
    for (const char* refused : {"100000", "1000", "0", "-3", "many"}) {
        const int beeps = modal_.beeps();
        count->setStringValue(refused);
        ok->performClick();
        EXPECT_EQ(sheet.sheetParent(), player->window()) << refused << ": the sheet stays";
        EXPECT_EQ(modal_.beeps(), beeps + 1) << refused;
        EXPECT_EQ(shownLimit(sheet), "Enter a number from 1 to 999.") << refused;
        EXPECT_EQ(GetMovieDuration(movie), kWhole) << refused;
    }
    count->setStringValue("3");
    ok->performClick();
    EXPECT_EQ(sheet.sheetParent(), nullptr);
    // Three repeats add three copies after the original, so 10 frames become 40 and the duration
    // is 4 × kWhole.
    EXPECT_EQ(GetMovieDuration(movie), 4 * kWhole);
}

// A movie whose time could not count one more copy of it offers no repeats.
TEST_F(PlayerEdits, AMovieTooLongToRepeatOffersNoRepeats) {
    moviefixture::MovieRecipe recipe = GreyMovie(16, 16, 2);
    // The second frame lasts 0x40000000 time units, so mostRepeats() must answer 0 and the Edit
    // menu must not enable the item.
    recipe.tracks[0].durations = {20, 0x40000000};
    MyPlayer* player = open(writeMovie("long.mov", recipe));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    EXPECT_EQ(player->mostRepeats(), 0);
    EXPECT_FALSE(offers(*player, "Edit", "Make Repeats..."));
}

TEST_F(PlayerEdits, RevertToSavedReadsTheMovieAgainFromItsFile) {
    MyPlayer* player = open(writeMovie("clip.mov", GreyMovie(64, 48, 10)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    EXPECT_FALSE(offers(*player, "File", "Revert to Saved")) << "nothing to revert";
    cutTwoFrames(*player);
    ASSERT_TRUE(offers(*player, "File", "Revert to Saved"));
    // The second button (Cancel) is answered first and must leave the cut in place; the first
    // button then reverts. Both choices raise the alert, which gives the two alerts checked below.
    for (const int answer : {appkit::AlertSecondButtonReturn, appkit::AlertFirstButtonReturn}) {
        modal_.scriptAlertAnswer(answer);
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*player->window(), "File"));
        ASSERT_TRUE(appkit::test::chooseMenuItem("Revert to Saved"));
        appkit::test::processEvents();
        EXPECT_EQ(modal_.alerts().back().alert.messageText,
                  "Do you want to revert to the most recently saved version of the document \"clip.mov\"?");
    }
    EXPECT_EQ(modal_.alerts().size(), 2u);
    EXPECT_FALSE(player->isDocumentEdited());
    EXPECT_EQ(GetMovieDuration(player->movie()->qtMovie()), kWhole);
    EXPECT_EQ(player->window()->title(), "clip.mov");
    EXPECT_FALSE(offers(*player, "File", "Revert to Saved"));

    // An untitled movie has no saved version.
    type(*player, u'a', kCommand);
    type(*player, u'c', kCommand);
    // Select All and Copy put the reverted movie on the pasteboard, and Command-N opens a blank
    // document, taken to be the last one in the list.
    type(*player, u'n', kCommand);
    auto* blank = dynamic_cast<MyPlayer*>(controller_->documents().back());
    ASSERT_NE(blank, nullptr);
    makeMain(*blank);
    // Pasting edits the blank movie, yet having no file it must still not offer Revert to Saved.
    type(*blank, u'v', kCommand);
    ASSERT_TRUE(blank->isDocumentEdited());
    EXPECT_FALSE(offers(*blank, "File", "Revert to Saved"));
}

}  // namespace
