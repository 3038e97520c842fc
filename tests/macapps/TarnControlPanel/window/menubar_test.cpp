// The menu bar as a person uses it: titles clicked, items clicked, key
// equivalents typed in a window no menu has opened in yet.
#include <cstdlib>

#include "macapps/TarnControlPanel/controlpaneltest.h"
#include "support/applicationmenucheck.h"

namespace {

class MenuBar : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    void typeKey(char16_t key, unsigned modifiers = appkit::CommandKeyMask) {
        appkit::test::typeKeys(window(), std::u16string(1, key), modifiers);
    }
};

TEST_F(MenuBar, EveryMenuOpensAroundWhatEmptiesOrRefillsIt) {
    launchTarn2();
    // Presets: empty on a fresh account, then the saved preset.
    EXPECT_EQ(barMenu("Presets"), std::vector<std::string>{});
    ASSERT_TRUE(chooseFromMenu("File", "Save Preset..."));
    ASSERT_EQ(modalServices.sheets().size(), 1u);
    c().m_presetSaveFileName->setStringValue("Studio");
    appkit::Object sender;
    c().presetSheetSaveButton(sender);
    EXPECT_EQ(barMenu("Presets"), std::vector<std::string>{"Studio"});
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Presets"));
    const char* platform = std::getenv("QT_QPA_PLATFORM");  // offscreen, or xcb on an X server
    EXPECT_TRUE(appkit::test::grabScreenPng(appkit::test::artifactPath(
        std::string("controlpanel-presets-refilled-") + (platform ? platform : "default") + ".png")));
    appkit::test::dismissMenu();
    ASSERT_TRUE(chooseFromMenu("Presets", "Studio"));

    // Window: Custom LUTs... while its window is hidden, nothing once it shows.
    const std::vector<std::string> lutsHidden{"Control Panel", "Custom LUTs..."};
    EXPECT_EQ(barMenu("Window"), lutsHidden);
    ASSERT_TRUE(chooseFromMenu("Window", "Custom LUTs..."));
    EXPECT_TRUE(c().m_lutGraphWindow->isVisible());
    EXPECT_EQ(barMenu("Window"), std::vector<std::string>{"Control Panel"});
    c().m_lutGraphWindow->orderOut();
    EXPECT_EQ(barMenu("Window"), lutsHidden);
}

TEST_F(MenuBar, WithNoCardTheWindowMenuOpensWithItsKeysAfterAPlainLook) {
    launch();
    constexpr unsigned optionCommand = appkit::AlternateKeyMask | appkit::CommandKeyMask;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(barMenu("Window"), std::vector<std::string>{"Control Panel"}) << round;
        EXPECT_EQ(barMenu("Window", optionCommand), (std::vector<std::string>{"Control Panel", "Debug Settings..."}))
            << round;
    }
    ASSERT_TRUE(appkit::test::openMenuBarMenu(window(), "Window", optionCommand));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Debug Settings..."));
    EXPECT_FALSE(modalServices.sheets().empty());
}

TEST_F(MenuBar, KeyEquivalentsWorkInAFreshWindow) {
    launchTarn2();
    window().makeKeyAndOrderFront();
    typeKey(u's');  // Save Preset...
    EXPECT_EQ(modalServices.sheets().size(), 1u);
    window().makeKeyAndOrderFront();
    testsupport::ExpectCommandQEndsTheApplication(window());  // Quit Tarn Control Panel
}

// Every window carries the bar: with the main window closed, the Custom
// LUT and Routing windows still offer the program's menus, their Window
// menu brings the main window back, and Save Preset and a preset chosen
// there act on the main window, shown again, not on a hidden one.
TEST_F(MenuBar, TheLUTAndRoutingWindowsBringTheClosedMainWindowBack) {
    launchTarn2();
    appkit::Window* others[] = {nib.lutWindow.get(), nib.routingWindow.get()};
    for (appkit::Window* other : others) other->makeKeyAndOrderFront();
    const auto closeMain = [&] {
        window().performClose();
        appkit::test::processEvents();
        ASSERT_FALSE(window().isVisible());
    };
    for (appkit::Window* other : others) {
        closeMain();
        ASSERT_TRUE(other->isVisible()) << other->title();
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*other, "File")) << other->title();
        ASSERT_NE(appkit::test::shownMenu(), nullptr) << other->title();
        EXPECT_NE(appkit::test::shownMenu()->itemWithTitle("Save Preset..."), nullptr) << other->title();
        appkit::test::dismissMenu();
        ASSERT_TRUE(appkit::test::openMenuBarMenu(*other, "Window")) << other->title();
        ASSERT_TRUE(appkit::test::chooseMenuItem("Control Panel")) << other->title();
        appkit::test::processEvents();
        EXPECT_TRUE(window().isVisible()) << other->title();
    }

    closeMain();
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.routingWindow, "File"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Save Preset..."));
    appkit::test::processEvents();
    ASSERT_EQ(modalServices.sheets().size(), 1u);
    EXPECT_TRUE(window().isVisible()) << "the window the sheet hangs from is shown";
    c().m_presetSaveFileName->setStringValue("Studio");
    appkit::Object sender;
    c().presetSheetSaveButton(sender);

    closeMain();
    ASSERT_TRUE(appkit::test::openMenuBarMenu(*nib.lutWindow, "Presets"));
    ASSERT_TRUE(appkit::test::chooseMenuItem("Studio"));
    appkit::test::processEvents();
    EXPECT_TRUE(window().isVisible()) << "the preset's settings are seen on the main window";
}

TEST_F(MenuBar, TheApplicationMenuIsEveryProgramsOne) {
    launchTarn2();
    testsupport::ExpectApplicationMenuWorks(window(), "Tarn Control Panel");
}

}  // namespace
