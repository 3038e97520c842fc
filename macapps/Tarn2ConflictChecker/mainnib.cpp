/*
 * Builds the conflict checker's wizard window with its headings and About text, connects the
 * outlets, wires each page's buttons to the controller, then awakens the controller and shows the
 * window.
 */
#include "Tarn2ConflictChecker/mainnib.h"

namespace conflictchecker {

folderscan::WizardWindow loadMainNib(MyController& controller) {
    folderscan::WizardWindow wizard = folderscan::makeWizardWindow(
        "Tarn2 Conflict Checker",
        {"Welcome to the Tarn2 Conflict Checker", "Files that may conflict with the Tarn software",
         "Codecs of other makers for the Tarn pixel formats"},
        "Lists other makers' components that conflict with the Tarn software, and removes their files.");
    // The button lambdas hold the controller by reference, so it must outlive the window, as it
    // does in main.
    MyController& c = controller;
    folderscan::connectWizardOutlets(c, wizard);

    // Return presses each page's way on; it never removes anything.
    appkit::View& introduction = *wizard.pages[0];
    folderscan::addPageButton(introduction, 0, "Continue", [&c] { c.continue1(); }).setKeyEquivalent("\r");

    appkit::View& files = *wizard.pages[1];
    folderscan::addPageButton(files, 0, "Continue", [&c] { c.continue2(); }).setKeyEquivalent("\r");
    // Kept as an outlet so initTab2 can enable it only when files are found.
    c.m_removeFilesButton = &folderscan::addPageButton(files, 1, "Remove Files", [&c] { c.removeFiles2(); });
    folderscan::addPageButton(files, 2, "Refresh", [&c] { c.refresh2(); });
    folderscan::addPageButton(files, 3, "Back", [&c] { c.backButton2(); });

    appkit::View& components = *wizard.pages[2];
    folderscan::addPageButton(components, 0, "Quit", [&c] { c.quitButton3(); }).setKeyEquivalent("\r");
    folderscan::addPageButton(components, 1, "Back", [&c] { c.backButton3(); });
    folderscan::addPageLabel(components, "Version 2.0");

    // Runs after every outlet is set, since it selects page 0 and fills the first text view.
    c.awakeFromNib();
    wizard.window->makeKeyAndOrderFront();
    return wizard;
}

}  // namespace conflictchecker
