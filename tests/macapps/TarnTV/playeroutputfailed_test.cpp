// The movie's video output failing: the player says so in a line across the
// picture, which goes once the output works again, and leaves no alert up
// to be put away. What it says follows what the view will do: play on, or
// show the movie where it stands.
#include <gtest/gtest.h>

#include "playerfixture.h"

using namespace playertest;

namespace {

using PlayerOutputFailed = PlayerTest;

TEST_F(PlayerOutputFailed, ALineSaysTheCardIsNotAnsweringUntilItIs) {
    tarntv::MyPlayer* player = open(writeMovie("out.mov", GreyMovie(64, 48, 30)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    player->videoOutputChanged(paramErr);
    EXPECT_EQ(player->movieView()->notice(), "The card is not answering (error -50): it shows the movie when it answers.");
    player->videoOutputChanged(noErr);
    EXPECT_EQ(player->movieView()->notice(), "");
    EXPECT_TRUE(modal_.alerts().empty()) << "nothing left up, out of date, to be put away";
}

// A movie nothing here decodes says so until the card stops answering,
// which is said first, and again once the card answers.
TEST_F(PlayerOutputFailed, TheCardsLineGoesBeforeTheCodecsAndGivesItBack) {
    tarntv::MyPlayer* player = open(writeMovie("out.mov", GreyMovie(64, 48, 30)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    const std::string codec = "Nothing here decodes 'png ' pictures (error -8961): they show grey.";
    player->decompressorChanged(-8961, 'png ');
    EXPECT_EQ(player->movieView()->notice(), codec);
    player->videoOutputChanged(paramErr);
    EXPECT_EQ(player->movieView()->notice(), "The card is not answering (error -50): it shows the movie when it answers.");
    player->videoOutputChanged(noErr);
    EXPECT_EQ(player->movieView()->notice(), codec);
    player->decompressorChanged(noErr, 0);
    EXPECT_EQ(player->movieView()->notice(), "");
}

}  // namespace
