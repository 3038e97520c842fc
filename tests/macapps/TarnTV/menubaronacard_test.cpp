// The player's card menus from the bar, on a simulated TARN 2: the Display
// menu, empty without a card, filled from the card's modes each time it
// opens, and the VideoOut menu that turns the output off and on, each
// clicked open time after time around the choices that refill them.
#include <gtest/gtest.h>

#include "endtoendfixture.h"
#include "playerfixture.h"

namespace {

using tarntv::MyPlayer;

class PlayerMenuBarOnACard : public playertest::PlayerEndToEnd {
protected:
    // The items of the bar's menu as a click on its title shows them, each
    // title with whether it can be chosen; "(none)" when nothing opened.
    std::vector<std::string> shown(appkit::Window& window, const std::string& title) {
        if (!appkit::test::openMenuBarMenu(window, title)) return {"(no title)"};
        appkit::Menu* menu = appkit::test::shownMenu();
        if (!menu) return {"(none)"};
        std::vector<std::string> items;
        for (const appkit::MenuItem* item : menu->itemArray())
            items.push_back(item->title() + (item->isEnabled() ? "" : " (disabled)"));
        appkit::test::dismissMenu();
        return items;
    }
    void choose(appkit::Window& window, const std::string& menu, const std::string& item) {
        ASSERT_TRUE(appkit::test::openMenuBarMenu(window, menu)) << menu;
        ASSERT_TRUE(appkit::test::chooseMenuItem(item)) << menu << " > " << item;
        appkit::test::processEvents();
    }
};

TEST_F(PlayerMenuBarOnACard, TheDisplayMenuOpensFilledEveryTime) {
    MyPlayer* player = open(writeMovie("card.mov", playertest::GreyMovie(720, 486, 4)));
    ASSERT_NE(player, nullptr);
    makeMain(*player);
    ASSERT_TRUE(player->videoOutRunning());
    MyVideoOut& out = *controller_->videoOut();
    appkit::Window& window = *player->window();
    std::vector<std::string> modes;
    for (const tarntv::DisplayModeRecord& mode : out.displayModes()) modes.push_back(mode.name);
    ASSERT_GE(modes.size(), 2u);
    const auto disabled = [&] {
        std::vector<std::string> titles;
        for (const std::string& mode : modes) titles.push_back(mode + " (disabled)");
        return titles;
    };

    for (int round = 0; round < 3; ++round) EXPECT_EQ(shown(window, "Display"), modes) << round;
    EXPECT_TRUE(appkit::test::openMenuBarMenu(window, "Display"));
    EXPECT_TRUE(appkit::test::grabScreenPng(appkit::test::artifactPath("tarntv-display-menu-on-a-tarn2.png")));
    appkit::test::dismissMenu();

    // A mode chosen from the menu: it refills with that one checked.
    const int other = out.displayMode() == 1 ? 2 : 1;
    choose(window, "Display", modes[size_t(other - 1)]);
    EXPECT_EQ(out.displayMode(), other);
    EXPECT_EQ(shown(window, "Display"), modes);

    // The output off: the modes stay, not to be chosen; on again, they can be.
    const std::vector<std::string> outputs = shown(window, "VideoOut");
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0], "Off");
    choose(window, "VideoOut", "Off");
    EXPECT_FALSE(out.running());
    for (int round = 0; round < 2; ++round) EXPECT_EQ(shown(window, "Display"), disabled()) << round;
    choose(window, "VideoOut", outputs[1]);
    EXPECT_TRUE(out.running());
    EXPECT_EQ(shown(window, "Display"), modes);
    EXPECT_EQ(out.displayMode(), other);
}

}  // namespace
