/*
 * Drives the conflict checker's three pages. Each button switches the tab and then refreshes the
 * page it lands on. Page 1 rescans the fixed folder table into m_PathNameArray and lists it,
 * enabling removal only when something was found, and page 2 rebuilds the component report.
 * Removal goes through a confirmation sheet whose OK deletes the listed paths, pauses and scans
 * again.
 */
#include "Tarn2ConflictChecker/mycontroller.h"

#include <thread>

#include "FolderScan/fileremoval.h"
#include "FolderScan/pathlist.h"
#include "Tarn2ConflictChecker/componentconflicts.h"
#include "appkit/image.h"
#include "appkit/modalservices.h"
#include "foundation/log.h"

namespace conflictchecker {

namespace {

using folderscan::ScanRow;

// Only shortens the repeated settings folder in the table below, and is undefined right after it.
#define CUSTOM_SETTINGS "/Library/Application Support/Final Cut Pro System Support/Custom Settings"

// Other makers' card software, and the earlier release's settings folders.
constexpr ScanRow kConflictScanTable[] = {
    {"Blackmagic", "/System/Library/Extensions"},
    {"DeckLink", "/System/Library/Extensions"},
    {"Blackmagic", "/Library/QuickTime"},
    {"ZEB Video", CUSTOM_SETTINGS "/Tarn SD Default Settings"},
    {"ZEB Video", CUSTOM_SETTINGS "/Tarn HD Default Settings"},
    {"Blackmagic", CUSTOM_SETTINGS "/Blackmagic Default Settings"},
    {"Blackmagic", "/Library/Application Support/Final Cut Pro System Support/Plugins"},
    {"Blackmagic", "/Library/StartupItems"},
    {"Deck", "/Library/StartupItems"},
    {"Blackmagic", "/Library/Receipts"},
};

#undef CUSTOM_SETTINGS

// Dark blue serves folders and both "nothing found" messages; the red marks conflicts.
constexpr appkit::Color kFolderColor{0, 0, 0.5f, 1};
constexpr appkit::Color kConflictColor{0.8f, 0, 0, 1};

constexpr folderscan::PathListStyle kListStyle{kFolderColor, kConflictColor, "    ", "No conflicting files found",
                                               kFolderColor};

// The indices follow the order of the wizard's pages.
enum Page { kIntroductionPage = 0, kFilesPage = 1, kComponentsPage = 2 };

}  // namespace

void MyController::awakeFromNib() {
    m_tabView->selectTabViewItemAtIndex(kIntroductionPage);
    m_textView1->readRTFFromFile(appkit::resourceDirectory() + "/Tarn2 Conflict Checker/Screen1Text.rtf");
}

void MyController::continue1() {
    m_tabView->selectTabViewItemAtIndex(kFilesPage);
    initTab2();
}

void MyController::backButton2() {
    m_tabView->selectTabViewItemAtIndex(kIntroductionPage);
    initTab1();
}

void MyController::continue2() {
    m_tabView->selectTabViewItemAtIndex(kComponentsPage);
    initTab3();
}

// Coming back rescans instead of reusing the earlier list, so the list reflects the folders as
// they are now.
void MyController::backButton3() {
    m_tabView->selectTabViewItemAtIndex(kFilesPage);
    initTab2();
}

void MyController::refresh2() {
    fnd::log("refresh2()\n");
    initTab2();
}

void MyController::quitButton3() { appkit::Application::terminate(); }

void MyController::removeFiles2() {
    fnd::log("removeFiles2()\n");
    const appkit::Alert alert{"Are you sure you want to remove the files?",
                              "We recommend you remove these files according to the manufacture guidelines.",
                              {"Cancel", "OK"},
                              appkit::AlertStyle::Critical};
    appkit::ModalServices::shared().beginAlertSheet(*m_mainWindow, alert,
                                                    [this](int returnCode) { youSureAlertDidEnd(returnCode); });
}

void MyController::youSureAlertDidEnd(int returnCode) {
    // Only the second button, OK, removes; Cancel or any other code leaves files and list
    // untouched.
    if (returnCode != appkit::AlertSecondButtonReturn) return;
    deleteFiles();
    // Blocks the main thread for m_rescanPause, 2000 ms unless set, before the rescan shows what
    // the removal left.
    std::this_thread::sleep_for(m_rescanPause);
    initTab2();
}

// The removal's outcome is not used; the rescan that follows is what shows the result.
void MyController::deleteFiles() { folderscan::deleteFiles(m_PathNameArray); }

void MyController::initTab1() { fnd::log("initTab1()\n"); }

void MyController::initTab2() {
    fnd::log("initTab2()\n");
    initPathNameTable();
    const bool found = initPathNameView();
    fnd::log(found ? "files found\n" : "files not found\n");
    // An empty scan disables Remove Files, so no removal can start from an empty list.
    m_removeFilesButton->setEnabled(found);
    m_textView2->setNeedsDisplay();
}

void MyController::initTab3() {
    fnd::log("initTab3()\n");
    // The insertions must stay between clearForInsertion and endInsertion.
    folderscan::clearForInsertion(*m_textView3);
    const std::string conflicts = infoPrintComponentConflicts();
    // An empty report means no pair appended a line, so the message shows instead, in the folder
    // colour.
    if (!conflicts.empty()) {
        folderscan::insertColoured(*m_textView3, conflicts, kConflictColor);
    } else {
        folderscan::insertColoured(*m_textView3, "No conflicting components found", kFolderColor);
    }
    // Returns the view to the top after the new text replaces the old.
    m_textView3->scrollPoint({0, 0});
    folderscan::endInsertion(*m_textView3);
    m_textView3->setNeedsDisplay();
}

// Replaces the previous scan's paths entirely.
void MyController::initPathNameTable() { m_PathNameArray = folderscan::scanTable(kConflictScanTable); }

bool MyController::initPathNameView() {
    // The answer says whether anything was listed; initTab2 uses it for the button.
    const bool listed = folderscan::showPathList(*m_textView2, m_PathNameArray, kListStyle);
    m_textView2->setNeedsDisplay();
    return listed;
}

}  // namespace conflictchecker
