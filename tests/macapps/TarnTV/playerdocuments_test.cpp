// The player's documents as a person handles them with keys and panels:
// Save As, an edit, Save and Quit in every order (the file the title names
// holds the edit, the file first opened only what was saved while it was
// the title's), Quit asking for each edited movie, the Save As panel
// showing its choice, and the player ending with its last window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "documentsfixture.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

enum class Step { SaveAs, Edit, Save, Quit };

const char* nameOf(Step step) {
    constexpr std::array kNames{"Save As", "edit", "Save", "Quit"};
    return kNames[size_t(step)];
}

// What the files should hold after the steps, worked out as a person expects.
struct Expected {
    bool edited = false;      // the movie shown has the cut
    bool pending = false;     // and it is not saved yet
    bool titleIsCopy = false;
    TimeValue original = kWhole;
    TimeValue copy = -1;      // no copy yet
};

void expectStep(Expected& e, Step step) {
    switch (step) {
    case Step::SaveAs:
        e.copy = e.edited ? kEdited : kWhole;
        e.titleIsCopy = true;
        e.pending = false;
        break;
    case Step::Edit:
        e.edited = e.pending = true;
        break;
    case Step::Save:
    case Step::Quit:  // the sheet's Save
        if (e.pending) (e.titleIsCopy ? e.copy : e.original) = kEdited;
        e.pending = false;
        break;
    }
}

TEST_F(PlayerDocuments, SaveAsEditSaveAndQuitInEveryOrderKeepEachFileToItsTitle) {
    const moviefixture::Bytes original = moviefixture::BuildMovie(GreyMovie(64, 48, 10)).movie;
    for (const int option : {MyPlayer::kSaveFlattened, MyPlayer::kSaveReference}) {
        std::array steps{Step::SaveAs, Step::Edit, Step::Save, Step::Quit};
        do {
            std::string order = option == MyPlayer::kSaveReference ? "reference:" : "self-contained:";
            for (Step step : steps) order += std::string(" ") + nameOf(step);
            end();
            launch();
            const std::string clip = root_.path() + "/clip.mov";
            const std::string copy = root_.path() + "/out1.mov";
            std::filesystem::remove(copy);
            moviefixture::WriteFile(clip, original);
            MyPlayer* player = open(clip);
            ASSERT_NE(player, nullptr) << order;
            makeMain(*player);
            Expected expected;
            for (Step step : steps) {
                const bool wasPending = expected.pending;
                expectStep(expected, step);
                switch (step) {
                case Step::SaveAs: {
                    appkit::View* accessory = openSavePanel(*player);
                    ASSERT_NE(accessory, nullptr) << order;
                    ASSERT_TRUE(optionsOf(*accessory)->selectCellWithTag(option));
                    // The user picks the option and names the file while the panel is up.
                    modal_.answerSavePanel(copy);
                    appkit::test::processEvents();
                    break;
                }
                case Step::Edit:
                    cutTwoFrames(*player);
                    break;
                case Step::Save:
                    type(*player, u's', kCommand);
                    break;
                case Step::Quit:
                    if (wasPending) modal_.scriptAlertAnswer(appkit::AlertFirstButtonReturn);  // Save
                    type(*player, u'q', kCommand);
                    // The sheet names the file the Save writes into.
                    if (wasPending) {
                        EXPECT_NE(modal_.alerts().back().alert.messageText.find(
                                      expected.titleIsCopy ? "\"out1.mov\"" : "\"clip.mov\""),
                                  std::string::npos)
                            << order;
                    }
                    break;
                }
                if (step == Step::Quit) break;
                EXPECT_EQ(player->window()->title(), expected.titleIsCopy ? "out1.mov" : "clip.mov")
                    << order << ", after " << nameOf(step);
            }
            EXPECT_TRUE(controller_->ended) << order;
            EXPECT_EQ(durationIn(clip), expected.original) << order;
            EXPECT_EQ(durationIn(copy), expected.copy) << order;
            if (expected.original == kWhole) {
                EXPECT_EQ(fileBytes(clip), original) << order << ": the original touched";
            }
        } while (std::next_permutation(steps.begin(), steps.end()));
    }
}

TEST_F(PlayerDocuments, QuitAsksForEachEditedMovieAndCancelKeepsThePlayer) {
    MyPlayer* first = open(writeMovie("first.mov", GreyMovie(64, 48, 10)));
    MyPlayer* quiet = open(writeMovie("quiet.mov", GreyMovie(64, 48, 10)));
    MyPlayer* second = open(writeMovie("second.mov", GreyMovie(64, 48, 10)));
    ASSERT_TRUE(first && quiet && second);
    const moviefixture::Bytes secondBefore = fileBytes(second->fileName());
    for (MyPlayer* player : {first, second}) {
        makeMain(*player);
        cutTwoFrames(*player);
        ASSERT_TRUE(player->isDocumentEdited());
    }
    const auto asked = [&](size_t index) { return modal_.alerts().at(index).alert.messageText; };

    type(*second, u'q', kCommand);
    ASSERT_EQ(modal_.alerts().size(), 1u);
    EXPECT_EQ(asked(0), "Do you want to save the changes you made in the document \"first.mov\"?");
    EXPECT_EQ(modal_.alerts()[0].window, first->window());
    ASSERT_TRUE(modal_.answerAlert(appkit::AlertSecondButtonReturn));  // Cancel
    appkit::test::processEvents();
    EXPECT_FALSE(controller_->ended);
    EXPECT_EQ(modal_.alerts().size(), 1u) << "nothing more asked after Cancel";
    EXPECT_TRUE(first->isDocumentEdited());

    type(*second, u'q', kCommand);
    ASSERT_EQ(modal_.alerts().size(), 2u);
    ASSERT_TRUE(modal_.answerAlert(appkit::AlertFirstButtonReturn));  // Save
    appkit::test::processEvents();
    ASSERT_EQ(modal_.alerts().size(), 3u) << "the unedited movie is not asked";
    EXPECT_EQ(asked(2), "Do you want to save the changes you made in the document \"second.mov\"?");
    EXPECT_FALSE(controller_->ended);
    ASSERT_TRUE(modal_.answerAlert(appkit::AlertThirdButtonReturn));  // Don't Save
    appkit::test::processEvents();
    EXPECT_TRUE(controller_->ended);
    EXPECT_EQ(durationIn(root_.path() + "/first.mov"), kEdited);
    EXPECT_EQ(fileBytes(root_.path() + "/second.mov"), secondBefore);
}

// The choice between a self-contained and a reference movie is seen in the
// panel on the screen, whole, and a click on it picks what is saved.
TEST_F(PlayerDocuments, TheSaveAsPanelShowsTheChoiceAndSavesAReferenceMovie) {
    MyPlayer* player = open(writeMovie("clip.mov", GreyMovie(64, 48, 10)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    appkit::View* accessory = openSavePanel(*player);
    ASSERT_NE(accessory, nullptr);
    modal_.answerSavePanel(std::nullopt);
    appkit::Matrix* options = optionsOf(*accessory);
    ASSERT_NE(options, nullptr);

    appkit::ModalServices* recording = appkit::ModalServices::setShared(nullptr);
    type(*player, u'S', kShiftCommand);
    EXPECT_TRUE(appkit::test::savePanelShows(*accessory));
    appkit::test::grabPng(*accessory, appkit::test::artifactPath("tarntv-save-panel-accessory.png"));
    // The cell's frame counts from the top, the click from the bottom.
    const appkit::Rect reference = options->cellFrameAtRowColumn(1, 0);
    appkit::test::click(*options, {reference.midX(), options->bounds().size.height - reference.midY()});
    appkit::test::processEvents();
    EXPECT_EQ(options->selectedCell() ? options->selectedCell()->tag() : -1, MyPlayer::kSaveReference);
    ASSERT_TRUE(appkit::test::answerSavePanel(root_.path() + "/ref.mov"));
    appkit::test::processEvents();
    appkit::ModalServices::setShared(recording);

    const std::string saved = root_.path() + "/ref.mov";
    ASSERT_TRUE(std::filesystem::is_regular_file(saved));
    EXPECT_LT(std::filesystem::file_size(saved), 64u * 48 * 2) << "a reference movie holds no frames";
    EXPECT_EQ(durationIn(saved), kWhole);
    EXPECT_EQ(player->window()->title(), "ref.mov");
}

// The blank movie saved under a name is the user's movie from then on:
// titled by its file, its marks counted as changes.
TEST_F(PlayerDocuments, TheBlankMovieSavedUnderANameBecomesAMovieOfItsOwn) {
    ASSERT_TRUE(controller_->applicationOpenUntitledFile());
    auto* blank = dynamic_cast<MyPlayer*>(controller_->documents().at(0));
    ASSERT_NE(blank, nullptr);
    makeMain(*blank);
    ASSERT_NE(openSavePanel(*blank), nullptr);
    modal_.answerSavePanel(root_.path() + "/mine.mov");
    appkit::test::processEvents();
    EXPECT_FALSE(blank->isBlankDocument());
    EXPECT_EQ(blank->window()->title(), "mine.mov");
    type(*blank, char16_t(appkit::EndFunctionKey));
    type(*blank, u'i');
    EXPECT_TRUE(blank->isDocumentEdited());
}

TEST_F(PlayerDocuments, ThePlayerEndsWithItsLastWindow) {
    MyPlayer* first = open(writeMovie("one.mov", GreyMovie(64, 48, 2)));
    MyPlayer* second = open(writeMovie("two.mov", GreyMovie(64, 48, 2)));
    ASSERT_TRUE(first && second);
    makeMain(*first);
    type(*first, u'w', kCommand);
    EXPECT_FALSE(controller_->ended) << "a window is left";
    makeMain(*second);
    type(*second, u'w', kCommand);
    EXPECT_TRUE(controller_->documents().empty());
    EXPECT_TRUE(controller_->ended);
}

}  // namespace
