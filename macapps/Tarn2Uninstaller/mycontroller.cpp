/*
 * Runs the uninstaller's pages. The constructor scans the fixed table once, and awakeFromNib lists
 * that scan on page 1, while moving between pages only switches the tab. Uninstall removes every
 * listed path, and once authorization is had it loads the closing text, appends any failures and
 * shows the last page.
 */
#include "Tarn2Uninstaller/mycontroller.h"

#include "FolderScan/fileremoval.h"
#include "FolderScan/pathlist.h"
#include "appkit/image.h"

namespace uninstaller {

namespace {

using folderscan::FolderBase;
using folderscan::ScanRow;

// Only shortens the repeated settings folder in the table, and is undefined right after it.
#define CUSTOM_SETTINGS "/Library/Application Support/Final Cut Pro System Support/Custom Settings"

// The suite's own installed files, and the editing host's preference files.
constexpr ScanRow kUninstallScanTable[] = {
    {"ZEB", "/System/Library/Extensions"},
    {"Tarn", "/Library/QuickTime"},
    {"Tarn", "/Applications"},
    {"ZEB Tarn", "/Applications"},
    {"THD", "/Applications"},
    {"TSD", "/Applications"},
    {"ZEB TARN", CUSTOM_SETTINGS "/Tarn 2 Easy Setups"},
    {"ZEB TARN", CUSTOM_SETTINGS "/Tarn Mira Easy Setups"},
    {"ZEB TARN", CUSTOM_SETTINGS "/Tarn Nox Easy Setups"},
    {"Tarn", CUSTOM_SETTINGS},
    {"ZEB Tarn", "/Library/Application Support/Final Cut Pro System Support/Plugins"},
    {"ZEBTarn", "/Library/StartupItems"},
    {"Tarn", "/Library/Receipts"},
    {"Final Cut Pro", "/Library/Preferences/Final Cut Pro User Data", FolderBase::Home},
};

#undef CUSTOM_SETTINGS

// A three-blank indent, and std::nullopt in the last field where the conflict checker gives a
// colour.
constexpr folderscan::PathListStyle kListStyle{
    {0, 0, 0, 1}, {0, 0, 0.3f, 1}, "   ", "No Tarn files found", std::nullopt};

enum Page { kIntroductionPage = 0, kFilesPage = 1, kFinishedPage = 2 };

// Example: "Screen1Text" gives resourceDirectory() + "/Tarn2 Uninstaller/Screen1Text.rtf".
std::string resourcePath(const std::string& name) {
    return appkit::resourceDirectory() + "/Tarn2 Uninstaller/" + name + ".rtf";
}

}  // namespace

// The scan runs before any outlet exists; its listing waits for awakeFromNib.
MyController::MyController() { initPathNameTable(); }

void MyController::awakeFromNib() {
    m_tabView->selectTabViewItemAtIndex(kIntroductionPage);
    m_textView1->readRTFFromFile(resourcePath("Screen1Text"));
    m_textView3->readRTFFromFile(resourcePath("Screen3Text"));
    initPathNameView();
}

// Moving between pages neither scans nor redraws: page 1 keeps the launch scan.
void MyController::continue1() { m_tabView->selectTabViewItemAtIndex(kFilesPage); }

void MyController::backButton2() { m_tabView->selectTabViewItemAtIndex(kIntroductionPage); }

void MyController::backButton3() { m_tabView->selectTabViewItemAtIndex(kFilesPage); }

void MyController::quitButton() { appkit::Application::terminate(); }

void MyController::uninstall2() {
    const folderscan::RemovalOutcome outcome = folderscan::deleteFiles(m_PathNameArray);
    // Without authorization nothing changes: page 1 stays shown with the same list.
    if (!outcome.authorized) return;
    showClosingText(outcome.failed);
    m_tabView->selectTabViewItemAtIndex(kFinishedPage);
}

void MyController::showClosingText(const std::vector<std::string>& failed) {
    // Reloaded first, so each call starts from the file's text rather than adding to an earlier
    // failure list.
    m_textView3->readRTFFromFile(resourcePath("Screen3Text"));
    if (failed.empty()) return;
    std::string text = "\n\nThese items could not be removed:\n";
    for (const std::string& path : failed) text += "   " + path + "\n";
    // Inserts at the end, a zero-length range at length(). Example: two failures add the heading
    // and two lines, each indented three blanks.
    m_textView3->replaceCharacters({m_textView3->length(), 0}, text);
}

void MyController::initPathNameTable() { m_PathNameArray = folderscan::scanTable(kUninstallScanTable); }

// showPathList's answer is dropped; nothing here depends on whether files were listed.
void MyController::initPathNameView() { folderscan::showPathList(*m_textView2, m_PathNameArray, kListStyle); }

}  // namespace uninstaller
