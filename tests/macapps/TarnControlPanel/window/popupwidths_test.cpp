// Every pop-up of every tab shows each of its items whole: a title the
// button cannot hold is elided where it shows, and no item of ours is.
#include "appkit/popupbutton.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

void collectPopUps(appkit::View& view, std::vector<appkit::PopUpButton*>& popUps) {
    if (auto* popUp = dynamic_cast<appkit::PopUpButton*>(&view)) popUps.push_back(popUp);
    for (appkit::View* subview : view.subviews())
        if (!subview->isHidden()) collectPopUps(*subview, popUps);
}

TEST_F(ControlPanelTest, EveryPopUpShowsEachOfItsItemsWhole) {
    for (const MAVKBoardID board : {BOARD_ID_TARN2, BOARD_ID_TARNNOX, BOARD_ID_TARNMIRA}) {
        launchOn(board);
        for (const std::string& tab : barMenu("Tab")) {
            if (tab == "-") continue;
            chooseTab(tab);
            std::vector<appkit::PopUpButton*> popUps;
            collectPopUps(window().contentView(), popUps);
            for (appkit::PopUpButton* popUp : popUps)
                for (const appkit::MenuItem* item : popUp->itemArray())
                    EXPECT_TRUE(item->isSeparatorItem() || appkit::test::popUpShowsWhole(*popUp, item->title()))
                        << window().title() << ", " << tab << ": \"" << item->title() << "\"";
            if (board == BOARD_ID_TARNNOX && tab == "Inputs") screenshot("nox", "inputs");
        }
        quit();
        sims.reset();
    }
}

}  // namespace
