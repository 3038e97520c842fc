// The system test's menu bar: each menu opened from the bar as a click
// opens it, each item validated and chosen.
#include <algorithm>
#include <sstream>

#include "appkit/application.h"
#include "appkit/drawer.h"
#include "appkit/menu.h"
#include "appkit/popupbutton.h"
#include "appkit/recordingmodalservices.h"
#include "support/applicationmenucheck.h"
#include "systemtestfixture.h"

using Menus = SystemTestProgram;

namespace {

// Lists a menu's item titles in order, with "-" for each separator, so a whole menu compares as
// one vector.
std::vector<std::string> titles(const appkit::Menu& menu) {
    std::vector<std::string> names;
    for (const appkit::MenuItem* item : menu.itemArray()) names.push_back(item->isSeparatorItem() ? "-" : item->title());
    return names;
}

}  // namespace

TEST_F(Menus, TheBarHoldsTheApplicationWindowAndHelpMenus) {
    launch();
    // The main window shows the menu bar, which the menus below are opened from.
    ASSERT_TRUE(nib.mainWindow->showsMainMenu());
    const std::pair<const char*, std::vector<std::string>> menus[] = {
        {"Tarn System Test", {"About Tarn System Test", "-", "Preferences...", "-", "Quit Tarn System Test"}},
        {"Window", {"Close", "-", "System Test", "Data Rates"}},
        {"Help", {"System Test Help"}},
    };
    for (const auto& [title, items] : menus) {
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.mainWindow, title)) << title;
        appkit::Menu* shown = appkit::test::shownMenu();
        ASSERT_NE(shown, nullptr) << title;
        EXPECT_EQ(titles(*shown), items) << title;
        for (const appkit::MenuItem* item : shown->itemArray()) {
            // Every item other than a separator must be enabled, validated as the menu opens.
            EXPECT_TRUE(item->isSeparatorItem() || item->isEnabled()) << item->title();
        }
        // Each menu is dismissed before the next one opens.
        appkit::test::dismissMenu();
    }
    const appkit::MenuItem* preferences =
        nib.mainMenu->itemWithTitle("Tarn System Test")->submenu()->itemWithTitle("Preferences...");
    // Preferences opens with Command and a comma.
    EXPECT_EQ(preferences->keyEquivalent(), ",");
    EXPECT_EQ(preferences->keyEquivalentModifierMask(), unsigned(appkit::CommandKeyMask));
}

// Each window carries the bar: every item is chosen from the bar of the
// window the item before opened, and with the main window closed the bar of
// any window left brings it back.
TEST_F(Menus, EachItemOpensItsWindowFromTheBarOfAnyWindow) {
    launch();
    struct Case {
        const char* menu;
        const char* item;
        appkit::Window* window;
    };
    const Case cases[] = {
        {"Tarn System Test", "Preferences...", nib.prefsWindow.get()},
        {"Window", "Data Rates", nib.dataRateWindow.get()},
        {"Help", "System Test Help", nib.helpWindow.get()},
    };
    // The bar used for each item is that of the window the item before opened, beginning with the
    // main window.
    appkit::Window* front = nib.mainWindow.get();
    for (const Case& c : cases) {
        EXPECT_FALSE(c.window->isVisible()) << c.item;
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*front, c.menu)) << c.menu << " in " << front->title();
        ASSERT_TRUE(appkit::test::chooseMenuItem(c.item)) << c.item;
        appkit::test::processEvents();
        EXPECT_TRUE(c.window->isVisible()) << c.item;
        front = c.window;
    }
    // The preferences reach the engines from the window the menu opened.
    controller->m_speedLabelMatrix->selectCellWithTag(kSpeedFramesPerSecond);
    controller->doSpeedLabel();
    EXPECT_EQ(nib.diskThumpThread->speedLabel(), kSpeedFramesPerSecond);

    for (const Case& c : cases) {
        // The main window is closed again before each window's own Window menu brings it back.
        nib.mainWindow->performClose();
        appkit::test::processEvents();
        ASSERT_FALSE(nib.mainWindow->isVisible());
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*c.window, "Window")) << c.item;
        ASSERT_TRUE(appkit::test::chooseMenuItem("System Test")) << c.item;
        appkit::test::processEvents();
        EXPECT_TRUE(nib.mainWindow->isVisible()) << c.item;
    }
    EXPECT_TRUE(appkit::test::grabScreenPng(appkit::test::artifactPath("systemtest-every-window-with-its-bar.png")));
}

// The volume pop-up is empty while no volume is mounted; clicked open then,
// it still opens once a volume comes, every time, and takes the choice.
TEST_F(Menus, TheVolumePopUpOpensOnceAVolumeComesAfterItOpenedEmpty) {
    // An empty list of volumes stands in for the mounted ones before launch, so the pop-up starts
    // with no items.
    volumes.emplace(std::vector<files::VolumeInfo>{});
    launch();
    appkit::PopUpButton& popup = *controller->m_volumePopup;
    ASSERT_EQ(popup.numberOfItems(), 0);
    // It stays enabled even when empty, so the click below opens an empty menu.
    ASSERT_TRUE(popup.isEnabled());
    const appkit::Point middle{popup.bounds().midX(), popup.bounds().midY()};
    appkit::test::click(popup, middle);
    appkit::test::dismissMenu();

    volumes.reset();
    // The earlier list is dropped before a folder volume takes its place, and volumesChanged makes
    // the controller rebuild the pop-up.
    volumes.emplace(std::vector<files::VolumeInfo>{files::folderVolume(folder, 1ull << 32, 1ull << 36)});
    controller->volumesChanged();
    ASSERT_EQ(popup.numberOfItems(), 1);
    for (int round = 0; round < 3; ++round) {
        appkit::test::click(popup, middle);
        // Each of three clicks must show the pop-up's own menu, not a leftover from the empty one.
        ASSERT_EQ(appkit::test::shownMenu(), &popup.menu()) << round;
        EXPECT_TRUE(appkit::test::chooseMenuItem("Disk")) << round;
    }
    EXPECT_EQ(popup.titleOfSelectedItem(), "Disk");
}

TEST_F(Menus, AboutShowsTheProgramsSheet) {
    launch();
    // Records alerts instead of showing them, so the About sheet can be read and answered.
    appkit::RecordingModalServices modal;
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.mainWindow, "Tarn System Test"));
    EXPECT_TRUE(appkit::test::chooseMenuItem("About Tarn System Test"));
    ASSERT_EQ(modal.alerts().size(), 1u);
    EXPECT_EQ(modal.alerts()[0].alert.messageText, "Tarn System Test");
    // The alert is a sheet on the main window.
    EXPECT_EQ(modal.alerts()[0].window, nib.mainWindow.get());
    EXPECT_TRUE(modal.answerAlert(appkit::AlertFirstButtonReturn));
}

TEST_F(Menus, KeyEquivalentsWorkInAFreshWindow) {
    launch();
    nib.mainWindow->makeKeyAndOrderFront();
    // Typing into the main window and then handling events lets each key equivalent take effect
    // before the checks.
    const auto type = [&](char16_t key, unsigned modifiers) {
        appkit::test::typeKeys(*nib.mainWindow, std::u16string(1, key), modifiers);
        appkit::test::processEvents();
    };
    type(u',', appkit::CommandKeyMask);
    EXPECT_TRUE(nib.prefsWindow->isVisible());
    nib.mainWindow->makeKeyAndOrderFront();
    // Help opens with Command, Shift and a question mark.
    type(u'?', appkit::CommandKeyMask | appkit::ShiftKeyMask);
    EXPECT_TRUE(nib.helpWindow->isVisible());
    nib.mainWindow->makeKeyAndOrderFront();
    // Runs last, since it ends the application.
    testsupport::ExpectCommandQEndsTheApplication(*nib.mainWindow);
}

// The Preferences window, whose settings take effect as they are made, is
// put away by Window > Close, its Ctrl+W, and Escape.
TEST_F(Menus, ThePreferencesWindowClosesByCtrlWAndEscape) {
    launch();
    const auto openPreferences = [&] {
        nib.mainWindow->makeKeyAndOrderFront();
        appkit::test::typeKeys(*nib.mainWindow, u",", appkit::CommandKeyMask);
        appkit::test::processEvents();
        // Waiting until Preferences is the main window makes sure the keys typed next reach it.
        return appkit::test::waitFor([&] { return nib.prefsWindow->isMainWindow(); });
    };
    ASSERT_TRUE(openPreferences());
    appkit::test::typeKeys(*nib.prefsWindow, u"w", appkit::CommandKeyMask);
    appkit::test::processEvents();
    EXPECT_FALSE(nib.prefsWindow->isVisible()) << "Ctrl+W";
    ASSERT_TRUE(openPreferences());
    // Escape is typed with no modifiers.
    appkit::test::typeKeys(*nib.prefsWindow, u"\x1b");
    appkit::test::processEvents();
    EXPECT_FALSE(nib.prefsWindow->isVisible()) << "Escape";
    ASSERT_TRUE(openPreferences());
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.prefsWindow, "Window"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Close"));
    appkit::test::processEvents();
    EXPECT_FALSE(nib.prefsWindow->isVisible()) << "Window > Close";
    // Closing Preferences leaves the main window shown.
    EXPECT_TRUE(nib.mainWindow->isVisible());
}

// The Data Rates tables line their columns up at tab stops, and the
// drawer's title bar names the window it belongs to.
TEST_F(Menus, DataRatesColumnsLineUpAndTheDrawerIsNamed) {
    launch();
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.mainWindow, "Window"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Data Rates"));
    const appkit::TextView& text = *controller->m_dataRateTextView;
    std::istringstream lines(text.string());
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        // Only lines with " x " are rows of frame sizes; other lines are not checked.
        if (line.find(" x ") == std::string::npos) continue;  // a row of the frame sizes
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        // A doubled blank would mean the columns are padded with spaces rather than aligned at tab
        // stops.
        EXPECT_EQ(line.find("  "), std::string::npos) << "no columns of blanks: " << line;
        ++rows;
    }
    EXPECT_GE(rows, 7);
    // The text carries left tab stops from its first character.
    EXPECT_TRUE(text.textStorage().attributesAt(0).leftTabStops);
    appkit::test::processEvents();
    EXPECT_TRUE(appkit::test::grabPng(*nib.dataRateWindow, appkit::test::artifactPath("systemtest-data-rates.png")));

    nib.drawer->open();
    ASSERT_TRUE(appkit::test::waitFor([&] { return nib.drawer->state() == appkit::Drawer::Open; }));
    // The drawer's panel shows the main window's title, which must not be empty, so the match
    // can't be two empty strings.
    EXPECT_EQ(appkit::test::shownTitle(nib.drawer->panel()), nib.mainWindow->title());
    EXPECT_NE(nib.mainWindow->title(), "");
}
