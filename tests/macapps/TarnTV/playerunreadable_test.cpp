// A movie whose file can no longer be read while it plays: the player stops
// it and says so in a sheet, and the log names the read that failed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "foundation/log.h"
#include "playerfixture.h"

using namespace playertest;

namespace {

using PlayerUnreadable = PlayerTest;

TEST_F(PlayerUnreadable, PlayStopsAndASheetSaysTheFileCanNoLongerBeRead) {
    const std::string path = writeMovie("going.mov", GreyMovie(64, 48, 60));
    tarntv::MyPlayer* player = open(path);
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    fnd::LogCapture log;
    player->movieView()->start();
    appkit::test::processEvents();
    // Its disk goes while it plays.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (modal_.alerts().empty() && std::chrono::steady_clock::now() < deadline) {
        appkit::test::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(modal_.alerts().size(), 1u);
    EXPECT_EQ(modal_.alerts()[0].alert.messageText, "The movie \"going.mov\" can no longer be read.");
    EXPECT_FALSE(player->movieView()->isPlaying());
    EXPECT_TRUE(log.contains(path + ": track 1, sample "));
    EXPECT_TRUE(log.contains("going.mov can no longer be read (error -39): play stopped"));
    // Told once, however long the window stays open.
    for (int i = 0; i < 20; ++i) {
        appkit::test::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(modal_.alerts().size(), 1u);
}

}  // namespace
