/*
 * Builds the uninstaller's wizard window, puts the version label on each page, wires every page's
 * buttons to the controller, then awakens the controller and shows the window.
 */
#include "Tarn2Uninstaller/mainnib.h"

namespace uninstaller {

folderscan::WizardWindow loadMainNib(MyController& controller) {
    folderscan::WizardWindow wizard = folderscan::makeWizardWindow(
        "Tarn2 Uninstaller",
        {"Welcome to the Tarn2 Uninstaller", "These Tarn files will be removed", "The Tarn software is removed"},
        "Removes the Tarn software from this computer.");
    MyController& c = controller;
    folderscan::connectWizardOutlets(c, wizard);
    for (appkit::View* page : wizard.pages) folderscan::addPageLabel(*page, "Version 2.0");

    // Return presses Continue and Quit; the removal is never a key away.
    folderscan::addPageButton(*wizard.pages[0], 0, "Continue", [&c] { c.continue1(); }).setKeyEquivalent("\r");
    folderscan::addPageButton(*wizard.pages[1], 0, "Uninstall", [&c] { c.uninstall2(); });
    folderscan::addPageButton(*wizard.pages[1], 1, "Back", [&c] { c.backButton2(); });
    folderscan::addPageButton(*wizard.pages[2], 0, "Quit", [&c] { c.quitButton(); }).setKeyEquivalent("\r");
    folderscan::addPageButton(*wizard.pages[2], 1, "Back", [&c] { c.backButton3(); });

    // Must follow the outlet connection above, as it loads both texts and lists the launch scan on
    // page 1.
    c.awakeFromNib();
    wizard.window->makeKeyAndOrderFront();
    return wizard;
}

}  // namespace uninstaller
