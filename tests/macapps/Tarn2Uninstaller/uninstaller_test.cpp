/*
 * Drives the uninstaller wizard under a test root, where the scan runs when the controller is made
 * rather than when page 1 is shown. Each test builds the installed suite next to unrelated items
 * and calls launch. It then checks the grouped list, the keyboard behaviour, the removal with its
 * single authorization request, and the closing page. The controller is held by pointer so that a
 * test can lay out files before launch scans them. Removal goes straight from the Uninstall
 * button, with no alert.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FolderScan/folderscan.h"
#include "Tarn2Uninstaller/mainnib.h"
#include "support/wizardtest.h"
#include "support/applicationmenucheck.h"

namespace uninstaller {

namespace fs = std::filesystem;
using appkit::Color;

namespace {

// The list shows entries from the setup folders and from the plug-ins folder beneath these two,
// not from the support folder itself.
constexpr char kSupport[] = "/Library/Application Support/Final Cut Pro System Support";
constexpr char kCustomSettings[] = "/Library/Application Support/Final Cut Pro System Support/Custom Settings";

std::string in(const std::string& folder, const std::string& name) { return folder + "/" + name; }

}  // namespace

class Uninstaller : public testsupport::WizardTest {
protected:
    // What the launch does: the controller scans, the nib loads.
    void launch() {
        // A fresh controller for each launch. Its construction does the scan, so files must exist
        // before this call.
        controller = std::make_unique<MyController>();
        wizard = loadMainNib(*controller);
        // Owned by wizard.
        window = wizard.window.get();
    }

    // Built from folderscan's home folder on each call.
    std::string userData() const { return folderscan::homeFolder() + "/Library/Preferences/Final Cut Pro User Data"; }
    appkit::View& page(int index) { return controller->m_tabView->viewOfTabViewItem(index); }
    int shownPage() const { return controller->m_tabView->indexOfSelectedTabViewItem(); }
    std::string listText() const { return controller->m_textView2->string(); }
    Color colourAt(const appkit::TextView& view, size_t index) const {
        return view.textStorage().attributesAt(index).foregroundColor.value_or(Color::blackColor());
    }

    // The suite as its installer leaves it, beside files it must not touch.
    void makeInstallation() {
        // Only the suite's extension matches; the other one stays.
        makeFolder("/System/Library/Extensions/ZEBTarn.kext/Contents");
        makeFolder("/System/Library/Extensions/OtherVendor.kext");
        makeFolder("/Library/QuickTime/TarnVideoOut.component");
        makeFolder("/Library/QuickTime/TarnDigitizer.component");
        // Two of these are not listed: the one whose prefix differs only in case from a listed
        // app, and the unrelated app. Tarnished.app is listed.
        for (const char* app : {"TarnTV.app", "ZEB Tarn ControlPanel.app", "THD Firmware.app", "TSD Firmware.app",
                                "Tarnished.app", "Zeb Tarn lowercase.app", "Safari.app"})
            makeFolder(in("/Applications", app));
        makeFile(in(kCustomSettings, "Tarn 2 Easy Setups/ZEB TARN 1080i50"));
        makeFile(in(kCustomSettings, "Tarn Nox Easy Setups/ZEB TARN NTSC"));
        // A setup the user made is kept.
        makeFile(in(kCustomSettings, "Tarn Nox Easy Setups/My Own Setup"));
        makeFolder(in(kSupport, "Plugins/ZEB Tarn Keyer.bundle"));
        makeFile("/Library/StartupItems/ZEBTarnStartupD/ZEBTarnStartupD");
        makeFile("/Library/Receipts/Tarn Software.pkg");
        makeFile(in(userData(), "Final Cut Pro Preferences"));
        makeFile(in(userData(), "Final Cut Pro MOA Cache"));
        // Custom Layouts is kept, while the two preference files beside it are listed.
        makeFile(in(userData(), "Custom Layouts"));
    }

    std::unique_ptr<MyController> controller;
    folderscan::WizardWindow wizard;
    appkit::Window* window = nullptr;
};

TEST_F(Uninstaller, TheApplicationMenuOpensFromTheBarAndAnswersItsKeys) {
    launch();
    testsupport::ExpectApplicationMenuWorks(*window, "Tarn2 Uninstaller");
}

TEST_F(Uninstaller, ScansAtLaunchAndListsGroupedByFolder) {
    makeInstallation();
    launch();
    EXPECT_EQ(shownPage(), 0);
    EXPECT_NE(controller->m_textView1->string().find("Uninstall"), std::string::npos);
    EXPECT_TRUE(log.messages().empty());  // the uninstaller logs nothing while it starts
    ASSERT_TRUE(clickButton(page(0), "Continue"));
    EXPECT_EQ(shownPage(), 1);

    // Each setup folder first shows its own file as a group, then appears as an entry in the
    // Custom Settings group below. Entries are indented by three spaces.
    const std::string expected = "/System/Library/Extensions\n"
                                 "   ZEBTarn.kext\n"
                                 "\n/Library/QuickTime\n"
                                 "   TarnDigitizer.component\n"
                                 "   TarnVideoOut.component\n"
                                 "\n/Applications\n"
                                 "   TarnTV.app\n"
                                 "   Tarnished.app\n"
                                 "   ZEB Tarn ControlPanel.app\n"
                                 "   THD Firmware.app\n"
                                 "   TSD Firmware.app\n"
                                 "\n" +
                                 in(kCustomSettings, "Tarn 2 Easy Setups") +
                                 "\n"
                                 "   ZEB TARN 1080i50\n"
                                 "\n" +
                                 in(kCustomSettings, "Tarn Nox Easy Setups") +
                                 "\n"
                                 "   ZEB TARN NTSC\n"
                                 "\n" +
                                 kCustomSettings +
                                 "\n"
                                 "   Tarn 2 Easy Setups\n"
                                 "   Tarn Nox Easy Setups\n"
                                 "\n" +
                                 kSupport +
                                 "/Plugins\n"
                                 "   ZEB Tarn Keyer.bundle\n"
                                 "\n/Library/StartupItems\n"
                                 "   ZEBTarnStartupD\n"
                                 "\n/Library/Receipts\n"
                                 "   Tarn Software.pkg\n"
                                 "\n" +
                                 userData() +
                                 "\n"
                                 "   Final Cut Pro MOA Cache\n"
                                 "   Final Cut Pro Preferences\n";
    EXPECT_EQ(listText(), expected);
    // Folder lines in black, entries in dark blue.
    const size_t firstEntry = expected.find("   ZEBTarn.kext");
    EXPECT_EQ(colourAt(*controller->m_textView2, 0), Color::blackColor());
    EXPECT_EQ(colourAt(*controller->m_textView2, firstEntry), (Color{0, 0, 0.3f, 1}));
    // Saves a picture of the page as a test artifact; nothing is compared against it.
    appkit::test::grabPng(*window, appkit::test::artifactPath("uninstaller-files.png"));
}

// The removal is never a key away: no button has the focus until Tab
// gives it one, so Space on the list page removes nothing; Tab reaches the
// buttons in reading order and Space presses the one with the ring.
TEST_F(Uninstaller, SpacePressesOnlyTheButtonTabReached) {
    makeInstallation();
    launch();
    window->makeKeyAndOrderFront();
    appkit::test::processEvents();
    // Return continues from the introduction and leaves no button focused on page 1.
    appkit::test::typeKeys(*window, u"\r");
    ASSERT_EQ(shownPage(), 1);
    // Space with no focused button does nothing: the page is unchanged and no authorization is
    // requested.
    appkit::test::typeKeys(*window, u" ");
    EXPECT_EQ(shownPage(), 1);
    EXPECT_TRUE(authorizer.requests().empty()) << "Space removed the files";

    appkit::Button* back = buttonTitled(page(1), "Back");
    appkit::Button* uninstall = buttonTitled(page(1), "Uninstall");
    ASSERT_TRUE(back && uninstall);
    // From the list, Tab reaches Back and then Uninstall, in reading order.
    window->makeFirstResponder(*controller->m_textView2);
    appkit::test::typeKeys(*window, u"\t");
    EXPECT_TRUE(appkit::test::hasKeyboardFocus(*back));
    appkit::test::typeKeys(*window, u"\t");
    EXPECT_TRUE(appkit::test::hasKeyboardFocus(*uninstall));
    EXPECT_TRUE(appkit::test::showsFocusRing(*uninstall));
    appkit::test::typeKeys(*window, u"\t", appkit::ShiftKeyMask);
    ASSERT_TRUE(appkit::test::hasKeyboardFocus(*back));
    // Space presses Back, the focused button, not Uninstall.
    appkit::test::typeKeys(*window, u" ");
    EXPECT_EQ(shownPage(), 0);
    EXPECT_TRUE(authorizer.requests().empty());
}

TEST_F(Uninstaller, NothingInstalled) {
    makeFolder("/Applications/Safari.app");
    launch();
    EXPECT_EQ(listText(), "No Tarn files found");
    EXPECT_EQ(colourAt(*controller->m_textView2, 0), Color::blackColor());
}

TEST_F(Uninstaller, RemovesWithoutAskingAndEndsOnTheClosingPage) {
    makeInstallation();
    launch();
    const std::string launchList = listText();
    ASSERT_TRUE(clickButton(page(0), "Continue"));
    ASSERT_TRUE(clickButton(page(1), "Uninstall"));

    // Uninstall removes at once, with no alert.
    EXPECT_TRUE(modal.alerts().empty());
    EXPECT_EQ(shownPage(), 2);
    EXPECT_EQ(controller->m_textView3->string().find("could not be removed"), std::string::npos);
    // Every path from the launch scan is gone.
    for (const auto& found : controller->pathNames()) EXPECT_FALSE(existsInRoot(found.path())) << found.path();
    // Items the scan did not list survive.
    for (const std::string& kept :
         {std::string("/System/Library/Extensions/OtherVendor.kext"), std::string("/Applications/Safari.app"),
          std::string("/Applications/Zeb Tarn lowercase.app"), in(userData(), "Custom Layouts")})
        EXPECT_TRUE(existsInRoot(kept)) << kept;

    // The user's own preference folder is not the administrator's business.
    ASSERT_EQ(authorizer.requests().size(), 1u);
    const auto& folders = authorizer.requests()[0].folders;
    EXPECT_EQ(std::count(folders.begin(), folders.end(), userData()), 0);
    // Several apps share /Applications, yet it is named only once.
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "/Applications"), 1);

    // Back shows the launch scan as it was; nothing scans again.
    ASSERT_TRUE(clickButton(page(2), "Back"));
    EXPECT_EQ(shownPage(), 1);
    EXPECT_EQ(listText(), launchList);
}

TEST_F(Uninstaller, RefusedOrFailedAuthorizationStaysOnTheList) {
    // Both answers keep page 1 and every file. Only the refusal is logged, so the log holds one
    // message for the two attempts.
    const security::ScriptedAuthorizer::Answer answers[] = {security::ScriptedAuthorizer::Answer::Refuse,
                                                            security::ScriptedAuthorizer::Answer::Fail};
    makeInstallation();
    launch();
    ASSERT_TRUE(clickButton(page(0), "Continue"));
    for (const auto answer : answers) {
        authorizer.setAnswer(answer);
        ASSERT_TRUE(clickButton(page(1), "Uninstall"));
        EXPECT_EQ(shownPage(), 1);
        for (const auto& found : controller->pathNames()) EXPECT_TRUE(existsInRoot(found.path())) << found.path();
    }
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Authorization failed myStatus = ffff159b\n"}));
}

TEST_F(Uninstaller, WhatCouldNotBeRemovedIsNamedOnTheClosingPage) {
    makeInstallation();
    testsupport::OutsideFolder outside;
    // A file of the same name outside the root, which must be left alone.
    std::ofstream(outside.path() / "Tarn Software.pkg") << "keep";
    launch();
    // The receipts folder is swapped for a link out of the root after the scan.
    fs::remove_all(inRoot("/Library/Receipts"));
    fs::create_directory_symlink(outside.path(), inRoot("/Library/Receipts"));

    ASSERT_TRUE(clickButton(page(0), "Continue"));
    // The removal still ends on the closing page.
    ASSERT_TRUE(clickButton(page(1), "Uninstall"));
    EXPECT_EQ(shownPage(), 2);
    EXPECT_TRUE(fs::exists(outside.path() / "Tarn Software.pkg"));
    const std::string closing = controller->m_textView3->string();
    EXPECT_NE(closing.find("The Tarn software has been removed."), std::string::npos);
    // The failed path is named under its own heading, indented by three spaces.
    EXPECT_NE(closing.find("These items could not be removed:\n   /Library/Receipts/Tarn Software.pkg\n"),
              std::string::npos);
    EXPECT_TRUE(log.contains("Failed to remove file:"));
    EXPECT_TRUE(log.contains("/Library/Receipts/Tarn Software.pkg"));
    // The failure on one item does not stop the others from being removed.
    EXPECT_FALSE(existsInRoot("/Library/QuickTime/TarnVideoOut.component"));
}

}  // namespace uninstaller
