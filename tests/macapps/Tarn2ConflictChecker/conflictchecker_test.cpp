/*
 * Drives the conflict checker wizard end to end under a test root. Each test lays out files from
 * other makers and from the earlier release, and pages through the window with clicks and keys. It
 * then checks the grouped file list and its colours, the confirmation alert, the authorization
 * request, and what is left on disk. The fixture zeroes the rescan pause before loading the nib
 * and keeps a window pointer owned by the wizard. Removal runs through youSureAlertDidEnd, reached
 * from the alert's OK or called directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "Tarn2ConflictChecker/mainnib.h"
#include "appkit/modalservices.h"
#include "support/wizardtest.h"
#include "support/applicationmenucheck.h"

namespace conflictchecker {

namespace fs = std::filesystem;
using appkit::Color;

namespace {

// These are the four folders the checker scans. The list shows them in the order extensions,
// settings, startup items, receipts, not in the order declared here.
constexpr char kExtensions[] = "/System/Library/Extensions";
constexpr char kStartupItems[] = "/Library/StartupItems";
constexpr char kReceipts[] = "/Library/Receipts";
constexpr char kSdSettings[] =
    "/Library/Application Support/Final Cut Pro System Support/Custom Settings/Tarn SD Default Settings";

// Folder lines, blank lines and messages are blue; conflicting entries are red.
const Color kBlue{0, 0, 0.5f, 1};
const Color kRed{0.8f, 0, 0, 1};

// Joins with one slash; the folder constants carry no trailing slash.
std::string in(const char* folder, const char* name) { return std::string(folder) + "/" + name; }

}  // namespace

class ConflictChecker : public testsupport::WizardTest {
protected:
    ConflictChecker() {
        // Set before loadMainNib, so no scan made by a later page change waits.
        controller.setRescanPause(std::chrono::milliseconds(0));
        wizard = loadMainNib(controller);
        // Points into wizard, which owns the window for the fixture's whole life.
        window = wizard.window.get();
    }

    appkit::View& page(int index) { return controller.m_tabView->viewOfTabViewItem(index); }
    std::string listText() const { return controller.m_textView2->string(); }
    appkit::Color colourAt(const appkit::TextView& view, size_t index) const {
        return view.textStorage().attributesAt(index).foregroundColor.value_or(Color::blackColor());
    }
    // Continue on page 0 scans and shows page 1.
    void showFilesPage() { ASSERT_TRUE(clickButton(page(0), "Continue")); }

    // What other makers and the earlier release left, beside what they did not.
    void makeConflictingInstallation() {
        // Entries are given contents, so removal has to take whole trees, not just empty folders.
        makeFolder(in(kExtensions, "DeckLink.kext/Contents"));
        makeFolder(in(kExtensions, "Blackmagic Driver.kext/Contents/MacOS"));
        // This item, the next one and the startup daemon below match nothing: a lower-case
        // extension name and the suite's own two items.
        makeFolder(in(kExtensions, "blackmagic.kext"));
        makeFolder(in(kExtensions, "ZEB Tarn.kext"));
        makeFile(in(kStartupItems, "Deck Control"));
        // Two files inside one startup folder: the folder is listed once, as a single entry.
        makeFile(in(kStartupItems, "Blackmagic Startup/StartupParameters.plist"));
        makeFile(in(kStartupItems, "Blackmagic Startup/Resources/English.lproj/Localizable.strings"));
        makeFile(in(kStartupItems, "ZEBTarnStartupD"));
        makeFile(in(kReceipts, "Blackmagic.pkg"));
        makeFile(in(kSdSettings, "ZEB Video NTSC"));
    }

    MyController controller;
    folderscan::WizardWindow wizard;
    appkit::Window* window = nullptr;
};

TEST_F(ConflictChecker, TheApplicationMenuOpensFromTheBarAndAnswersItsKeys) {
    testsupport::ExpectApplicationMenuWorks(*window, "Tarn2 Conflict Checker");
}

TEST_F(ConflictChecker, OpensOnTheIntroduction) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 0);
    EXPECT_NE(controller.m_textView1->string().find("Continue"), std::string::npos);
    // Removal asks for no password: it runs with this account's rights only.
    EXPECT_EQ(controller.m_textView1->string().find("password first"), std::string::npos);
    EXPECT_EQ(log.messages(), std::vector<std::string>{}) << "an ordinary start says nothing";
    EXPECT_TRUE(controller.pathNames().empty());  // nothing is scanned before page 1
}

// Return goes on from page to page as Continue does; the lists are read,
// not typed into.
TEST_F(ConflictChecker, ReturnContinuesAndTheListsTakeNoTyping) {
    makeConflictingInstallation();
    // Typed keys reach the window only once it is key and in front.
    window->makeKeyAndOrderFront();
    // Return presses the default Continue button.
    appkit::test::typeKeys(*window, u"\r");
    ASSERT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 1);
    const std::string listed = listText();
    ASSERT_FALSE(listed.empty());
    window->makeFirstResponder(*controller.m_textView2);
    // A letter and a delete would change an editable list; the text must stay as it was.
    appkit::test::typeKeys(*window, u"x\x7F");
    EXPECT_EQ(listText(), listed);
    appkit::test::typeKeys(*window, u"\r");
    ASSERT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 2);
    const std::string components = controller.m_textView3->string();
    window->makeFirstResponder(*controller.m_textView3);
    appkit::test::typeKeys(*window, u"x");
    EXPECT_EQ(controller.m_textView3->string(), components);
    // All three text views, including the introduction, refuse edits.
    for (appkit::TextView* view : {controller.m_textView1, controller.m_textView2, controller.m_textView3})
        EXPECT_FALSE(view->isEditable());
}

// Tab and Shift+Tab walk the page as a person reads it, the list first,
// then the buttons from the left; whatever is focused shows its ring, and
// Space presses the focused button, while Return stays the default button's.
TEST_F(ConflictChecker, TabReachesEveryButtonAndSpacePressesTheFocusedOne) {
    makeConflictingInstallation();
    window->makeKeyAndOrderFront();
    appkit::test::processEvents();
    appkit::test::typeKeys(*window, u"\r");
    ASSERT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 1);
    // The expected Tab order is the list first, then the four buttons from left to right.
    std::vector<appkit::View*> loop{controller.m_textView2};
    for (const char* title : {"Back", "Refresh", "Remove Files", "Continue"}) {
        loop.push_back(buttonTitled(page(1), title));
        ASSERT_TRUE(loop.back()) << title;
    }
    window->makeFirstResponder(*controller.m_textView2);
    const size_t n = loop.size();
    // i % n wraps, so with n = 5, Tabs 1 to 4 reach the buttons and Tab 5 comes back to the list
    // at index 0.
    for (size_t i = 1; i <= n; ++i) {
        appkit::test::typeKeys(*window, u"\t");
        EXPECT_TRUE(appkit::test::hasKeyboardFocus(*loop[i % n])) << "Tab " << i;
        // Whatever it lands on, the list too, shows where it is.
        EXPECT_TRUE(appkit::test::showsFocusRing(*loop[i % n])) << "Tab " << i;
    }
    // Shift+Tab walks back from the list: the first press reaches loop[n - 1], Continue, and the
    // n-th press returns to loop[0].
    for (size_t i = 1; i <= n; ++i) {
        appkit::test::typeKeys(*window, u"\t", appkit::ShiftKeyMask);
        EXPECT_TRUE(appkit::test::hasKeyboardFocus(*loop[n - i])) << "Shift+Tab " << i;
    }
    // Now on the list: Refresh is two on.
    appkit::test::typeKeys(*window, u"\t\t");
    ASSERT_TRUE(appkit::test::hasKeyboardFocus(*loop[2]));
    EXPECT_TRUE(appkit::test::showsFocusRing(*loop[2]));
    // Only the focused button shows its ring; Back and Continue do not.
    EXPECT_FALSE(appkit::test::showsFocusRing(*loop[1]));
    EXPECT_FALSE(appkit::test::showsFocusRing(*loop[4]));
    // Space presses Refresh, which rescans and keeps page 1.
    appkit::test::typeKeys(*window, u" ");
    EXPECT_TRUE(log.contains("refresh2()"));
    EXPECT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 1);

    // Return, the focus on Refresh, goes on as Continue does.
    appkit::test::typeKeys(*window, u"\r");
    ASSERT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 2);
    appkit::Button* back = buttonTitled(page(2), "Back");
    ASSERT_TRUE(back);
    // Tabs at most three times until Back on page 2 has the focus, so the test does not depend on
    // that page's exact Tab order.
    for (int i = 0; i < 3 && !appkit::test::hasKeyboardFocus(*back); ++i) appkit::test::typeKeys(*window, u"\t");
    ASSERT_TRUE(appkit::test::hasKeyboardFocus(*back));
    // Space on Back returns to page 1.
    appkit::test::typeKeys(*window, u" ");
    EXPECT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 1);
}

TEST_F(ConflictChecker, ListsMatchesGroupedByFolderInTableOrder) {
    makeConflictingInstallation();
    showFilesPage();

    EXPECT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 1);
    // Within a folder, entries come in name order, not creation order: the extension made first is
    // listed second. A blank line separates the groups.
    const std::string expected = std::string(kExtensions) +
                                 "\n"
                                 "    Blackmagic Driver.kext\n"
                                 "    DeckLink.kext\n"
                                 "\n" +
                                 kSdSettings +
                                 "\n"
                                 "    ZEB Video NTSC\n"
                                 "\n" +
                                 kStartupItems +
                                 "\n"
                                 "    Blackmagic Startup\n"
                                 "    Deck Control\n"
                                 "\n" +
                                 kReceipts +
                                 "\n"
                                 "    Blackmagic.pkg\n";
    EXPECT_EQ(listText(), expected);
    // Folder lines (and the empty lines between groups) in blue, entries in red.
    const size_t firstEntry = expected.find("    Blackmagic Driver.kext");
    // find gives the newline that ends the first group's last entry; + 1 points at the empty line
    // between the groups.
    const size_t gap = expected.find("\n\n") + 1;
    EXPECT_EQ(colourAt(*controller.m_textView2, 0), kBlue);
    // firstEntry - 1 is the newline ending the folder line, which is still blue.
    EXPECT_EQ(colourAt(*controller.m_textView2, firstEntry - 1), kBlue);
    EXPECT_EQ(colourAt(*controller.m_textView2, firstEntry), kRed);
    EXPECT_EQ(colourAt(*controller.m_textView2, gap), kBlue);
    EXPECT_TRUE(controller.m_removeFilesButton->isEnabled());
    EXPECT_TRUE(log.contains("files found"));

    // Saves a picture of the page as a test artifact; nothing is compared against it.
    appkit::test::grabPng(*window, appkit::test::artifactPath("conflictchecker-files.png"));
}

TEST_F(ConflictChecker, NothingFoundDisablesRemoval) {
    makeFile(in(kExtensions, "blackmagic.kext"));
    makeFile(in(kStartupItems, "ZEBTarnStartupD"));
    showFilesPage();
    EXPECT_EQ(listText(), "No conflicting files found");
    EXPECT_EQ(colourAt(*controller.m_textView2, 0), kBlue);
    EXPECT_FALSE(controller.m_removeFilesButton->isEnabled());
    EXPECT_TRUE(log.contains("files not found"));
}

TEST_F(ConflictChecker, RemovesWhatIsListedAfterConfirmingAndNothingElse) {
    makeConflictingInstallation();
    showFilesPage();

    // Remove Files only raises the confirmation alert; nothing is removed until it is answered.
    ASSERT_TRUE(clickButton(page(1), "Remove Files"));
    ASSERT_EQ(modal.alerts().size(), 1u);
    const appkit::Alert& alert = modal.alerts()[0].alert;
    EXPECT_EQ(modal.alerts()[0].window, window);
    EXPECT_EQ(alert.messageText, "Are you sure you want to remove the files?");
    EXPECT_EQ(alert.informativeText,
              "We recommend you remove these files according to the manufacture guidelines.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "OK"}));
    EXPECT_EQ(alert.style, appkit::AlertStyle::Critical);
    // The second button is OK, which goes on to the removal.
    ASSERT_TRUE(modal.answerAlert(appkit::AlertSecondButtonReturn));

    // Every listed entry is gone, folders together with their contents.
    for (const std::string& gone :
         {in(kExtensions, "DeckLink.kext"), in(kExtensions, "Blackmagic Driver.kext"), in(kStartupItems, "Deck Control"),
          in(kStartupItems, "Blackmagic Startup"), in(kReceipts, "Blackmagic.pkg"), in(kSdSettings, "ZEB Video NTSC")})
        EXPECT_FALSE(existsInRoot(gone)) << gone;
    // Items that never matched remain.
    for (const std::string& kept :
         {in(kExtensions, "blackmagic.kext"), in(kExtensions, "ZEB Tarn.kext"), in(kStartupItems, "ZEBTarnStartupD")})
        EXPECT_TRUE(existsInRoot(kept)) << kept;

    // The administrator's right was asked once, for the folders changed.
    ASSERT_EQ(authorizer.requests().size(), 1u);
    EXPECT_EQ(authorizer.requests()[0].right, "system.privilege.admin");
    EXPECT_EQ(authorizer.requests()[0].flags, 0x13u);
    // A single request names the four folders in list order.
    EXPECT_EQ(authorizer.requests()[0].folders,
              (std::vector<std::string>{kExtensions, kSdSettings, kStartupItems, kReceipts}));
    // The list shows what is left on disk.
    EXPECT_EQ(listText(), "No conflicting files found");
    EXPECT_FALSE(controller.m_removeFilesButton->isEnabled());
    EXPECT_FALSE(log.contains("Failed to remove file:"));
}

TEST_F(ConflictChecker, CancellingLeavesFilesAndList) {
    makeConflictingInstallation();
    showFilesPage();
    const std::string before = listText();
    // The answer is scripted before the click that shows the alert; the first button is Cancel.
    modal.scriptAlertAnswer(appkit::AlertFirstButtonReturn);
    ASSERT_TRUE(clickButton(page(1), "Remove Files"));
    EXPECT_EQ(modal.alerts().size(), 1u);
    EXPECT_TRUE(existsInRoot(in(kExtensions, "DeckLink.kext")));
    EXPECT_EQ(listText(), before);
    // Cancelling asks for no authorization at all.
    EXPECT_TRUE(authorizer.requests().empty());
}

TEST_F(ConflictChecker, RefusedOrFailedAuthorizationRemovesNothing) {
    struct Case {
        security::ScriptedAuthorizer::Answer answer;
        bool logsRefusal;
    };
    // A refusal is logged with its status and a failure is not; neither one removes anything.
    const Case cases[] = {
        {security::ScriptedAuthorizer::Answer::Refuse, true},
        {security::ScriptedAuthorizer::Answer::Fail, false},
    };
    makeConflictingInstallation();
    showFilesPage();
    const std::string before = listText();
    for (const auto& c : cases) {
        fnd::LogCapture messages;
        authorizer.setAnswer(c.answer);
        // Calls the alert's end handler as OK would, skipping the alert itself.
        controller.youSureAlertDidEnd(appkit::AlertSecondButtonReturn);
        EXPECT_EQ(messages.contains("Authorization failed myStatus = ffff159b"), c.logsRefusal);
        EXPECT_FALSE(messages.contains("Failed to remove file:"));
        EXPECT_TRUE(existsInRoot(in(kExtensions, "DeckLink.kext")));
        EXPECT_TRUE(existsInRoot(in(kStartupItems, "Blackmagic Startup/StartupParameters.plist")));
        EXPECT_EQ(listText(), before);
    }
}

TEST_F(ConflictChecker, LinksSwappedInAfterTheScanAreNotFollowed) {
    makeConflictingInstallation();
    // A folder outside the test root, holding files that must survive the removal.
    testsupport::OutsideFolder outside;
    fs::create_directories(outside.path() / "precious");
    std::ofstream(outside.path() / "precious" / "file") << "keep";
    std::ofstream(outside.path() / "Blackmagic.pkg") << "keep";
    showFilesPage();

    // An entry becomes a link to a folder outside; the folder of another row
    // becomes a link to a folder outside holding an entry of the same name.
    fs::remove_all(inRoot(in(kStartupItems, "Blackmagic Startup")));
    fs::create_directory_symlink(outside.path() / "precious", inRoot(in(kStartupItems, "Blackmagic Startup")));
    fs::remove_all(inRoot(kReceipts));
    fs::create_directory_symlink(outside.path(), inRoot(kReceipts));

    // Captures only the messages logged by this removal.
    fnd::LogCapture messages;
    controller.youSureAlertDidEnd(appkit::AlertSecondButtonReturn);
    EXPECT_TRUE(fs::exists(outside.path() / "precious" / "file"));
    EXPECT_TRUE(fs::exists(outside.path() / "Blackmagic.pkg"));
    EXPECT_FALSE(existsInRoot(in(kStartupItems, "Blackmagic Startup")));  // the link itself went
    // The entry behind the swapped folder is out of reach: its removal fails and is logged.
    const auto logged = messages.messages();
    // The failure line is followed by a separate message holding the path. Both must be present,
    // and the failure must be logged exactly once.
    const auto failed = std::find(logged.begin(), logged.end(), "Failed to remove file:\n");
    ASSERT_NE(failed, logged.end());
    ASSERT_NE(failed + 1, logged.end());
    EXPECT_EQ(*(failed + 1), in(kReceipts, "Blackmagic.pkg"));
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Failed to remove file:\n"), 1);
}

// Refresh rescans and shows a file made after the first scan. Going back to the introduction and
// continuing again rescans, and the deleted file no longer shows.
TEST_F(ConflictChecker, RefreshAndBackScanAgain) {
    showFilesPage();
    EXPECT_EQ(listText(), "No conflicting files found");
    makeFile(in(kReceipts, "Blackmagic.pkg"));
    ASSERT_TRUE(clickButton(page(1), "Refresh"));
    EXPECT_TRUE(log.contains("refresh2()"));
    EXPECT_EQ(listText(), std::string(kReceipts) + "\n    Blackmagic.pkg\n");

    ASSERT_TRUE(clickButton(page(1), "Back"));
    EXPECT_EQ(controller.m_tabView->indexOfSelectedTabViewItem(), 0);
    EXPECT_TRUE(log.contains("initTab1()"));
    fs::remove(inRoot(in(kReceipts, "Blackmagic.pkg")));
    showFilesPage();
    EXPECT_EQ(listText(), "No conflicting files found");
}

}  // namespace conflictchecker
