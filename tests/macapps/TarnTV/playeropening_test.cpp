// Movies the player cannot open, named on its command line or chosen in the
// Open panel: no window, one alert with the system's reason for each, and
// then what a launch without movies does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/log.h"
#include "playerfixture.h"

using namespace playertest;
using tarntv::MyPlayer;

namespace {

class PlayerOpening : public PlayerTest {
protected:
    // The program started with these files named, as far as its first alert.
    void launchNaming(const std::vector<std::string>& files) {
        end();
        launchWith(files);
        appkit::test::processEvents();
    }
};

TEST_F(PlayerOpening, WhatIsNoMovieFileGetsAnAlertWithItsReasonAndNoWindow) {
    const std::string folder = root_.path() + "/folder.mov";
    std::filesystem::create_directory(folder);
    const std::string fifo = root_.path() + "/fifo.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string locked = writeMovie("locked.mov", GreyMovie(64, 48, 1));
    ::chmod(locked.c_str(), 0);
    const std::string notMovie = root_.path() + "/notes.mov";
    moviefixture::WriteFile(notMovie, {1, 2, 3, 4});
    struct Case {
        std::string path;
        const char* reason;
    };
    std::vector<Case> cases = {
        {root_.path() + "/missing.mov", "No such file or directory"},
        {folder, "Is a directory"},
        {fifo, "Is a named pipe (FIFO), not a file"},
        {"/dev/null", "Is a device, not a file"},
        {notMovie, ""},  // the movie reader's own words
    };
    // The superuser reads whatever the permissions say.
    if (::geteuid() != 0) cases.push_back({locked, "Permission denied"});
    for (const Case& c : cases) {
        fnd::LogCapture log;
        const size_t alerts = modal_.alerts().size();
        launchNaming({c.path});
        EXPECT_TRUE(controller_->documents().empty()) << c.path;
        EXPECT_EQ(appkit::Window::mainWindow(), nullptr) << c.path;
        ASSERT_EQ(modal_.alerts().size(), alerts + 1) << c.path;
        const appkit::Alert& alert = modal_.alerts().back().alert;
        EXPECT_EQ(alert.messageText, "The document \"" + std::filesystem::path(c.path).filename().string() +
                                         "\" could not be opened.");
        if (*c.reason) {
            EXPECT_EQ(alert.informativeText, c.reason) << c.path;
        }
        EXPECT_FALSE(alert.informativeText.empty()) << c.path;
        EXPECT_TRUE(log.contains("Error: TarnTV couldn't open movie file!")) << c.path;
        // Answered, the launch goes on as without movies: the Open panel.
        EXPECT_FALSE(modal_.isOpenPanelShown()) << "the panel waits for the alert";
        ASSERT_TRUE(modal_.answerAlert(appkit::AlertFirstButtonReturn));
        EXPECT_TRUE(modal_.isOpenPanelShown()) << c.path;
        ASSERT_TRUE(modal_.answerOpenPanel(std::nullopt));
        appkit::test::processEvents();
        ASSERT_EQ(controller_->documents().size(), 1u) << "the blank movie, on cancel";
        EXPECT_TRUE(dynamic_cast<MyPlayer*>(controller_->documents()[0])->isBlankDocument());
    }
}

// A thousand missing files cost one alert, not a thousand windows.
TEST_F(PlayerOpening, ManyMissingFilesAreToldInOneAlert) {
    std::vector<std::string> missing;
    for (int i = 0; i < 1000; ++i) missing.push_back(root_.path() + "/gone" + std::to_string(i) + ".mov");
    const std::string good = writeMovie("good.mov", GreyMovie(64, 48, 2));
    missing.insert(missing.begin() + 500, good);
    launchNaming(missing);
    ASSERT_EQ(controller_->documents().size(), 1u);
    EXPECT_EQ(controller_->documents()[0]->fileName(), good);
    ASSERT_EQ(modal_.alerts().size(), 1u);
    const appkit::Alert& alert = modal_.alerts()[0].alert;
    EXPECT_EQ(alert.messageText, "1000 documents could not be opened.");
    EXPECT_EQ(alert.informativeText.rfind("gone0.mov: No such file or directory\n", 0), 0u) << alert.informativeText;
    EXPECT_NE(alert.informativeText.find("\nand 992 more."), std::string::npos) << alert.informativeText;
    ASSERT_TRUE(modal_.answerAlert(appkit::AlertFirstButtonReturn));
    EXPECT_FALSE(modal_.isOpenPanelShown()) << "a movie is open";
}

// A file chosen in the Open panel that is gone by then is told the same way.
TEST_F(PlayerOpening, AFileGoneFromThePanelIsToldAndTheWindowsStay) {
    MyPlayer* player = open(writeMovie("here.mov", GreyMovie(64, 48, 2)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    modal_.scriptOpenPanelAnswer(std::vector<std::string>{root_.path() + "/vanished.mov"});
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*player->window(), "File"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Open..."));
    appkit::test::processEvents();
    EXPECT_EQ(controller_->documents().size(), 1u);
    ASSERT_EQ(modal_.alerts().size(), 1u);
    EXPECT_EQ(modal_.alerts()[0].alert.messageText, "The document \"vanished.mov\" could not be opened.");
    EXPECT_EQ(modal_.alerts()[0].alert.informativeText, "No such file or directory");
}

}  // namespace
