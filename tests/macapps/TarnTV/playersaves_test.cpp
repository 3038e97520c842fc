// What the player's saves keep when the files around them change: a file
// replaced or rewritten under an open movie is not written into (the user
// is told why and saves under another name), a Save As never lands on a
// movie another window uses, a movie opened again brings its window
// forward, a new movie with frames in it is asked for and saved under a
// name, and a save that fails says why, after a sheet too. Escape on a
// sheet cancels it. Files are checked by ffmpeg's decode of every frame.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "TarnTV/playerresources.h"
#include "documentsfixture.h"
#include "platform/quicktime/filesizelimit.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

constexpr size_t kGreyFrame = 64 * 48 * 2;

// The greys of a GreyMovie's frames, those of the second and third left out
// when `cut`.
std::vector<int> greys(int frames, bool cut = false) {
    std::vector<int> all;
    for (int i = 0; i < frames; ++i)
        if (!cut || (i != 1 && i != 2)) all.push_back(64 + 16 * i);
    return all;
}

class PlayerSaves : public PlayerDocuments {
protected:
    void SetUp() override {
        PlayerDocuments::SetUp();
        if (!movietest::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    }
    // The last alert, once answered with its `button`.
    appkit::Alert answerLastAlert(int button) {
        EXPECT_TRUE(modal_.isAlertShown());
        const appkit::Alert shown = modal_.alerts().empty() ? appkit::Alert{} : modal_.alerts().back().alert;
        modal_.answerAlert(button);
        appkit::test::processEvents();
        return shown;
    }
};

// Another movie moved over the open one from a shell: saving in place would
// append a movie whose samples point into what is no longer there. The save
// is refused, says so and offers Save As, which keeps the edit.
TEST_F(PlayerSaves, AFileReplacedUnderAnOpenMovieIsNotWrittenIntoAndSaveAsKeepsTheEdit) {
    const std::string clip = writeMovie("C1.mov", GreyMovie(64, 48, 10));
    MyPlayer* player = open(clip);
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    cutTwoFrames(*player);
    std::filesystem::rename(writeMovie("other.mov", GreyMovie(64, 48, 6)), clip);
    const moviefixture::Bytes replaced = fileBytes(clip);

    type(*player, u's', kCommand);
    const appkit::Alert told = answerLastAlert(appkit::AlertFirstButtonReturn);  // Save As...
    EXPECT_EQ(told.messageText, "The document \"C1.mov\" could not be saved.");
    EXPECT_NE(told.informativeText.find("replaced or changed by another program"), std::string::npos);
    EXPECT_EQ(told.buttons, (std::vector<std::string>{"Save As...", "Cancel"}));
    EXPECT_EQ(fileBytes(clip), replaced) << "written into";
    // The panel proposes a name that can be saved, beside the file: Return takes it.
    ASSERT_FALSE(modal_.savePanels().empty());
    const appkit::SavePanelOptions& panel = modal_.savePanels().back();
    EXPECT_EQ(panel.nameFieldValue, "C1 copy.mov");
    EXPECT_EQ(panel.directory, root_.path());
    ASSERT_TRUE(modal_.answerSavePanel(panel.directory + "/" + panel.nameFieldValue));
    appkit::test::processEvents();

    EXPECT_EQ(player->window()->title(), "C1 copy.mov");
    EXPECT_FALSE(player->isDocumentEdited());
    EXPECT_EQ(decodedGreys(root_.path() + "/C1 copy.mov", kGreyFrame), greys(10, true));
    EXPECT_EQ(decodedGreys(clip, kGreyFrame), greys(6));
}

// The open movie's file deleted, moved away or replaced from a shell: Save
// says why and offers Save As, whose panel proposes the file's own name
// where it is free; Save As under that name writes the edit into a new file
// there (a reference movie, which would point at the file gone, is refused
// with the reason), and a file moved away is left as it was.
TEST_F(PlayerSaves, AFileGoneFromUnderAnOpenMovieIsSavedAnewUnderItsOwnName) {
    const std::string clip = root_.path() + "/C1.mov", away = root_.path() + "/away/C1.mov";
    std::filesystem::create_directory(root_.path() + "/away");
    struct Case {
        const char* what;
        void (*takeAway)(const std::string& clip, const std::string& away, const std::string& other);
        const char* reason;
        const char* proposed;
        bool triesReference;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& c, const std::string&, const std::string&) { std::filesystem::remove(c); },
         "moved or deleted", "C1.mov", true},
        {"moved away",
         [](const std::string& c, const std::string& a, const std::string&) { std::filesystem::rename(c, a); },
         "moved or deleted", "C1.mov", false},
        {"replaced", [](const std::string& c, const std::string&, const std::string& o) { std::filesystem::rename(o, c); },
         "replaced or changed by another program", "C1 copy.mov", true},
    };
    for (const Case& c : cases) {
        writeMovie("C1.mov", GreyMovie(64, 48, 10));
        MyPlayer* player = open(clip);
        ASSERT_NE(player, nullptr) << c.what;
        makeMain(*player);
        cutTwoFrames(*player);
        c.takeAway(clip, away, writeMovie("other.mov", GreyMovie(64, 48, 6)));

        type(*player, u's', kCommand);
        const appkit::Alert told = answerLastAlert(appkit::AlertFirstButtonReturn);  // Save As...
        EXPECT_EQ(told.messageText, "The document \"C1.mov\" could not be saved.") << c.what;
        EXPECT_NE(told.informativeText.find(c.reason), std::string::npos) << c.what << ": " << told.informativeText;
        EXPECT_EQ(told.buttons, (std::vector<std::string>{"Save As...", "Cancel"})) << c.what;
        ASSERT_TRUE(modal_.isSavePanelShown()) << c.what;
        appkit::SavePanelOptions panel = modal_.savePanels().back();
        EXPECT_EQ(panel.nameFieldValue, c.proposed) << c.what;
        EXPECT_EQ(panel.directory, root_.path()) << c.what;
        if (c.triesReference) {
            ASSERT_TRUE(optionsOf(*panel.accessoryView)->selectCellWithTag(MyPlayer::kSaveReference));
            ASSERT_TRUE(modal_.answerSavePanel(clip));
            appkit::test::processEvents();
            const appkit::Alert refused = answerLastAlert(appkit::AlertFirstButtonReturn);  // Save As... again
            EXPECT_NE(refused.informativeText.find("a reference movie would point at nothing"), std::string::npos)
                << c.what << ": " << refused.informativeText;
            EXPECT_TRUE(player->isDocumentEdited()) << c.what;
            ASSERT_TRUE(modal_.isSavePanelShown()) << c.what;
            panel = modal_.savePanels().back();
            ASSERT_TRUE(optionsOf(*panel.accessoryView)->selectCellWithTag(MyPlayer::kSaveFlattened));
        }
        ASSERT_TRUE(modal_.answerSavePanel(clip)) << c.what;
        appkit::test::processEvents();

        EXPECT_FALSE(modal_.isAlertShown()) << c.what;
        EXPECT_EQ(player->window()->title(), "C1.mov") << c.what;
        EXPECT_FALSE(player->isDocumentEdited()) << c.what;
        EXPECT_EQ(decodedGreys(clip, kGreyFrame), greys(10, true)) << c.what;
        // The next edit saves in place into the new file.
        cutTwoFrames(*player);
        type(*player, u's', kCommand);
        EXPECT_FALSE(modal_.isAlertShown()) << c.what;
        EXPECT_EQ(durationIn(clip), kEdited - 40) << c.what;
        player->close();
        appkit::test::processEvents();
    }
    EXPECT_EQ(decodedGreys(away, kGreyFrame), greys(10)) << "the file moved away is left as it was";
}

// Saving as a movie another window shows, or reads its frames from, would
// leave two windows titled alike showing different movies, or a reference
// movie pointing into a file that holds others: refused.
TEST_F(PlayerSaves, SaveAsOntoAMovieAnotherWindowUsesIsRefused) {
    const std::string clip = writeMovie("C1.mov", GreyMovie(64, 48, 10));
    const std::string reference = root_.path() + "/ref.mov";
    MyPlayer* referring = open(clip);
    ASSERT_NE(referring, nullptr);
    makeMain(*referring);
    appkit::View* accessory = openSavePanel(*referring);
    ASSERT_NE(accessory, nullptr);
    ASSERT_TRUE(optionsOf(*accessory)->selectCellWithTag(MyPlayer::kSaveReference));
    modal_.answerSavePanel(reference);
    appkit::test::processEvents();
    ASSERT_EQ(referring->window()->title(), "ref.mov");
    const moviefixture::Bytes clipBytes = fileBytes(clip), referenceBytes = fileBytes(reference);

    MyPlayer* other = open(writeMovie("other.mov", GreyMovie(64, 48, 6)));
    ASSERT_NE(other, nullptr);
    makeMain(*other);
    for (const std::string& target : {clip, reference}) {
        const std::string name = std::filesystem::path(target).filename().string();
        ASSERT_NE(openSavePanel(*other), nullptr) << name;
        modal_.answerSavePanel(target);
        appkit::test::processEvents();
        const appkit::Alert told = answerLastAlert(appkit::AlertFirstButtonReturn);
        EXPECT_EQ(told.messageText, "The document \"other.mov\" could not be saved as \"" + name + "\".");
        EXPECT_EQ(told.informativeText, "\"" + name +
                                            "\" is in use by the window \"ref.mov\". Close that window first, or "
                                            "save under another name.");
        EXPECT_EQ(other->window()->title(), "other.mov") << name;
    }
    EXPECT_EQ(fileBytes(clip), clipBytes);
    EXPECT_EQ(fileBytes(reference), referenceBytes);

    // The reference movie's own save goes on as before.
    makeMain(*referring);
    cutTwoFrames(*referring);
    type(*referring, u's', kCommand);
    EXPECT_FALSE(referring->isDocumentEdited());
    EXPECT_EQ(durationIn(reference), kEdited);
    EXPECT_EQ(decodedGreys(clip, kGreyFrame), greys(10));
}

// Opened again (under another name of the same file), the movie's window
// comes forward with its edit, rather than a second window whose save
// would drop it.
TEST_F(PlayerSaves, AMovieOpenedAgainBringsItsWindowForward) {
    MyPlayer* clip = open(writeMovie("clip.mov", GreyMovie(64, 48, 10)));
    MyPlayer* other = open(writeMovie("other.mov", GreyMovie(64, 48, 6)));
    ASSERT_TRUE(clip && other);
    makeMain(*clip);
    cutTwoFrames(*clip);
    makeMain(*other);
    modal_.scriptOpenPanelAnswer(std::vector<std::string>{root_.path() + "/./clip.mov"});
    type(*other, u'o', kCommand);
    EXPECT_EQ(controller_->documents().size(), 2u);
    EXPECT_TRUE(appkit::test::runUntil([&] { return clip->window()->isMainWindow(); }, 5));
    EXPECT_TRUE(clip->isDocumentEdited());
    EXPECT_EQ(clip->movie() ? GetMovieDuration(clip->movie()->qtMovie()) : 0, kEdited);
}

// File > New gives an untitled movie; once frames are pasted into it, it
// is asked for on closing, and its Save asks for a name (in the folder last
// used, never the program's own), after which the window closes. The saved
// movie holds the frames pasted, without the blank movie's own frame.
TEST_F(PlayerSaves, ANewMovieWithFramesIsAskedForAndSavedUnderAName) {
    const std::string folder = root_.path() + "/movies";
    std::filesystem::create_directory(folder);
    MyPlayer* clip = open(writeMovie("movies/clip.mov", GreyMovie(64, 48, 10)));
    ASSERT_NE(clip, nullptr);
    makeMain(*clip);
    // Saved once under a name, so that the folder is the last one used.
    ASSERT_NE(openSavePanel(*clip), nullptr);
    modal_.answerSavePanel(folder + "/copy.mov");
    appkit::test::processEvents();
    type(*clip, u'a', kCommand);
    type(*clip, u'c', kCommand);

    type(*clip, u'n', kCommand);
    ASSERT_EQ(controller_->documents().size(), 2u);
    auto* blank = dynamic_cast<MyPlayer*>(controller_->documents()[1]);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->window()->title(), "Untitled");
    makeMain(*blank);
    EXPECT_FALSE(blank->isDocumentEdited()) << "nothing of the user's yet";
    type(*blank, u'v', kCommand);
    EXPECT_TRUE(blank->isDocumentEdited());
    const TimeValue pasted = GetMovieDuration(blank->movie()->qtMovie());

    type(*blank, u'n', kCommand);
    ASSERT_EQ(controller_->documents().size(), 3u);
    EXPECT_EQ(controller_->documents()[2]->window()->title(), "Untitled 2");

    makeMain(*blank);
    modal_.scriptAlertAnswer(appkit::AlertFirstButtonReturn);  // Save
    type(*blank, u'w', kCommand);
    ASSERT_FALSE(modal_.alerts().empty());
    EXPECT_EQ(modal_.alerts().back().alert.messageText,
              "Do you want to save the changes you made in the document \"Untitled\"?");
    ASSERT_TRUE(modal_.isSavePanelShown());
    const appkit::SavePanelOptions& panel = modal_.savePanels().back();
    EXPECT_EQ(panel.nameFieldValue, "Untitled");
    EXPECT_EQ(panel.directory, folder);
    EXPECT_NE(panel.directory, std::filesystem::path(BlankMoviePath()).parent_path().string());
    ASSERT_TRUE(modal_.answerSavePanel(folder + "/new.mov"));
    appkit::test::processEvents();
    EXPECT_EQ(controller_->documents().size(), 2u) << "closed once saved";
    EXPECT_EQ(durationIn(folder + "/new.mov"), pasted);
    // The frames pasted and nothing of the blank movie's: no black frame, no second track.
    EXPECT_EQ(pasted, kWhole);
    EXPECT_EQ(decodedGreys(folder + "/new.mov", kGreyFrame), greys(10));
    const movieview::MovieObject saved(folder + "/new.mov");
    EXPECT_EQ(GetMovieTrackCount(saved.qtMovie()), 1);
}

// Each failed save says why, in the system's words where the system
// refused, as a Save, as a Save As, and when Save was chosen in the close
// or the quit sheet, after which the window and the program stay.
TEST_F(PlayerSaves, AFailedSaveSaysWhyAlsoAfterASheet) {
    const std::string clip = writeMovie("clip.mov", GreyMovie(64, 48, 10));
    MyPlayer* player = open(clip);
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    cutTwoFrames(*player);
    const moviefixture::Bytes before = fileBytes(clip);
    const std::string tooLarge = std::string(std::strerror(EFBIG)) + ".";
    struct Case {
        const char* what;
        std::optional<std::string> saveAs;  // else Save, or the sheet's
        char16_t key;
        const char* message;
        std::string reason;
    };
    const Case cases[] = {
        {"Save", std::nullopt, u's', "The document \"clip.mov\" could not be saved.", tooLarge},
        {"Save As", root_.path() + "/copy.mov", u'S', "The document \"clip.mov\" could not be saved as \"copy.mov\".",
         tooLarge},
        {"Save As onto the file its frames are in", root_.path() + "/./clip.mov", u'S',
         "The document \"clip.mov\" could not be saved as \"clip.mov\".",
         "The movie's samples are read from that file."},
        {"the close sheet's Save", std::nullopt, u'w', "The document \"clip.mov\" could not be saved.", tooLarge},
        {"the quit sheet's Save", std::nullopt, u'q', "The document \"clip.mov\" could not be saved.", tooLarge},
    };
    for (const Case& c : cases) {
        // Smaller than the file and than any copy of the movie.
        const movietest::FileSizeLimit limit(4096);
        const bool sheet = c.key == u'w' || c.key == u'q';
        if (sheet) modal_.scriptAlertAnswer(appkit::AlertFirstButtonReturn);  // Save
        if (c.saveAs) modal_.scriptSavePanelAnswer(*c.saveAs);
        type(*player, c.key, c.key == u'S' ? kShiftCommand : kCommand);
        appkit::test::processEvents();
        const appkit::Alert told = answerLastAlert(appkit::AlertFirstButtonReturn);
        EXPECT_EQ(told.messageText, c.message) << c.what;
        EXPECT_EQ(told.informativeText, c.reason) << c.what;
        EXPECT_TRUE(player->window()->isVisible()) << c.what;
        EXPECT_TRUE(player->isDocumentEdited()) << c.what;
        EXPECT_FALSE(controller_->ended) << c.what;
        EXPECT_EQ(fileBytes(clip), before) << c.what;
        EXPECT_FALSE(std::filesystem::exists(root_.path() + "/copy.mov")) << c.what;
    }
    // With room again, the save goes through.
    type(*player, u's', kCommand);
    EXPECT_FALSE(player->isDocumentEdited());
    EXPECT_EQ(decodedGreys(clip, kGreyFrame), greys(10, true));
}

// Escape on the sheet a person sees cancels it, as its Cancel button does.
TEST_F(PlayerSaves, EscapeOnTheCloseSheetCancelsIt) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb") GTEST_SKIP() << "the sheet takes keys from an X server";
    MyPlayer* player = open(writeMovie("clip.mov", GreyMovie(64, 48, 10)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    cutTwoFrames(*player);
    appkit::ModalServices* recording = appkit::ModalServices::setShared(nullptr);
    type(*player, u'w', kCommand);
    ASSERT_TRUE(appkit::test::runUntil([] { return appkit::test::shownAlert().has_value(); }, 5));
    type(*player, u'\x1b');
    EXPECT_TRUE(appkit::test::runUntil([] { return !appkit::test::shownAlert(); }, 5));
    if (appkit::test::shownAlert()) appkit::test::pressAlertButton("Cancel");
    appkit::ModalServices::setShared(recording);
    appkit::test::processEvents();
    EXPECT_TRUE(player->window()->isVisible());
    EXPECT_EQ(controller_->documents().size(), 1u);
    EXPECT_TRUE(player->isDocumentEdited());
}

}  // namespace
