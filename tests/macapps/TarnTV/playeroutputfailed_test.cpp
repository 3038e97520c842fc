// The movie's video output failing while it plays: the player says so in a
// sheet, once however often the output is found failing while the sheet is
// up, and again for a later failure once it has been read.
#include <gtest/gtest.h>

#include "playerfixture.h"

using namespace playertest;

namespace {

using PlayerOutputFailed = PlayerTest;

TEST_F(PlayerOutputFailed, ASheetSaysPlayStoppedOncePerFailure) {
    tarntv::MyPlayer* player = open(writeMovie("out.mov", GreyMovie(64, 48, 30)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    player->videoOutputChanged(paramErr);
    ASSERT_EQ(modal_.alerts().size(), 1u);
    EXPECT_EQ(modal_.alerts()[0].alert.messageText, "Play of \"out.mov\" stopped: its video output failed (error -50).");
    EXPECT_NE(modal_.alerts()[0].alert.informativeText.find("Once it answers, the card shows the movie again"),
              std::string::npos);
    // The output works again, and fails again, while the sheet is up: still one.
    player->videoOutputChanged(noErr);
    player->videoOutputChanged(paramErr);
    EXPECT_EQ(modal_.alerts().size(), 1u);
    // Read and put away, a later failure is said again.
    modal_.answerAlert(appkit::AlertFirstButtonReturn);
    player->videoOutputChanged(noErr);
    EXPECT_EQ(modal_.alerts().size(), 1u) << "an output that works again says nothing";
    player->videoOutputChanged(paramErr);
    EXPECT_EQ(modal_.alerts().size(), 2u);
}

}  // namespace
