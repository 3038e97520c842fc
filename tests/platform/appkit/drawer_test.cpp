#include <vector>

#include "appkit/drawer.h"
#include "appkittest.h"

namespace {

using appkit::Drawer;

class DrawerTest : public AppkitTest {
protected:
    DrawerTest() : window({{100, 100}, {400, 300}}), drawer({250, 280}, appkit::RectEdge::MaxX) {
        window.makeKeyAndOrderFront();
        drawer.setParentWindow(&window);
    }
    // The states seen, one per turn of the event loop, until it settles.
    std::vector<int> statesUntil(int last) {
        std::vector<int> seen{drawer.state()};
        for (int turn = 0; turn < 20 && seen.back() != last; ++turn) {
            appkit::test::processEvents();
            if (drawer.state() != seen.back()) seen.push_back(drawer.state());
        }
        return seen;
    }
    appkit::Window window;
    Drawer drawer;
};

}  // namespace

TEST_F(DrawerTest, OpensAndClosesThroughTheirMiddleStates) {
    EXPECT_EQ(drawer.state(), Drawer::Closed);
    drawer.open();
    EXPECT_FALSE(drawer.panel().isVisible()) << "content shows only once open";
    EXPECT_EQ(statesUntil(Drawer::Open), (std::vector<int>{Drawer::Opening, Drawer::Open}));
    EXPECT_TRUE(drawer.panel().isVisible());
    const appkit::Rect panel = drawer.panel().frame();
    EXPECT_EQ(panel.origin.x, 500) << "against the right edge";
    EXPECT_EQ(panel.origin.y + panel.size.height, 400) << "tops aligned";
    drawer.open();
    EXPECT_EQ(drawer.state(), Drawer::Open);

    drawer.toggle();
    EXPECT_FALSE(drawer.panel().isVisible());
    EXPECT_EQ(statesUntil(Drawer::Closed), (std::vector<int>{Drawer::Closing, Drawer::Closed}));
}

TEST_F(DrawerTest, ACloseWhileOpeningEndsClosed) {
    drawer.open();
    drawer.close();
    EXPECT_EQ(statesUntil(Drawer::Closed), (std::vector<int>{Drawer::Closing, Drawer::Closed}));
    appkit::test::processEvents();
    EXPECT_EQ(drawer.state(), Drawer::Closed);
    EXPECT_FALSE(drawer.panel().isVisible());
}

TEST_F(DrawerTest, NoParentNoOpeningAndPostedWorkOutlivesTheDrawer) {
    Drawer orphan({100, 100}, appkit::RectEdge::MinX);
    orphan.open();
    EXPECT_EQ(orphan.state(), Drawer::Closed);
    {
        Drawer brief({100, 100}, appkit::RectEdge::MinY);
        brief.setParentWindow(&window);
        brief.open();
    }
    appkit::test::processEvents();  // the posted step finds it gone
    SUCCEED();
}

// Named after its window, also once the window takes a new name (a movie
// saved under another) with the drawer open.
TEST_F(DrawerTest, ItsTitleBarNamesItsWindow) {
    window.setTitle("clip.mov");
    drawer.open();
    statesUntil(Drawer::Open);
    EXPECT_EQ(appkit::test::shownTitle(drawer.panel()), "clip.mov");
    window.setTitle("out1.mov");
    EXPECT_EQ(appkit::test::shownTitle(drawer.panel()), "out1.mov");
}

// The drawer is part of its window: opening it, and the keys going to it,
// leave the window main (a player would stop its output on a resign).
TEST_F(DrawerTest, ItsWindowStaysMainAsItOpensAndTakesTheKeys) {
    struct Watcher : appkit::WindowDelegate {
        int resigned = 0;
        void windowDidResignMain(appkit::Window&) override { ++resigned; }
    } watcher;
    window.setDelegate(&watcher);
    ASSERT_TRUE(appkit::test::waitFor([&] { return window.isMainWindow(); }));
    drawer.open();
    statesUntil(Drawer::Open);
    drawer.panel().makeKeyAndOrderFront();
    appkit::test::typeKeys(drawer.panel(), u"x");  // once the panel has the keys
    appkit::test::processEvents();
    EXPECT_TRUE(window.isMainWindow());
    EXPECT_EQ(watcher.resigned, 0);
    window.setDelegate(nullptr);
}
