// The control panel's tests: each starts the controller and its main window
// in a fresh root, with the card settings' preference domain, on a
// simulated card or with none, and drives it as the user does.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarnControlPanel/window/mainnib.h"
#include "appkit/recordingmodalservices.h"
#include "appkit/testharness.h"
#include "cardsim/simbus.h"
#include "classes/mavkpreferences.h"
#include "classes/mavksimcards.h"
#include "foundation/testroot.h"
#include "foundation/userdefaults.h"

class ControlPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { appkit::test::ensureApplication(); }

    ControlPanelTest() { SetRegistryDomain(kTarnPreferencesDomain); }
    ~ControlPanelTest() override {
        quit();
        SetRegistryDomain(kRegistryCurrentApplication);
        EXPECT_EQ(cardsim::SimBus::Instance().OpenConnections(), 0u);
    }

    // The cards the next launch finds: one of this board or configuration,
    // or none.
    void addCard(MAVKBoardID board) { addCard(MAVKSimCardConfig(board)); }
    void addCard(const cardsim::SimCardConfig& config) {
        sims.emplace(std::initializer_list<cardsim::SimCardConfig>{config});
    }
    cardsim::SimCard& sim() { return (*sims)[0]; }

    // The program's start: the controller, then the nib, then the launch's
    // end. `files` are the files named on the command line.
    void launch(const std::vector<std::string>& files = {}) {
        controller = std::make_unique<MyController>();
        appkit::Application::launch(*controller, [&] { nib = controlpanel::loadMainNib(*controller); }, files);
    }
    void launchOn(std::optional<MAVKBoardID> board) {
        if (board) addCard(*board);
        launch();
    }
    // A TARN 2 with 1080i29.97, the format it powers up in, at input 1 and the reference.
    void launchTarn2() {
        addCard(BOARD_ID_TARN2);
        sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
        sim().SetReferenceFormat(MAVK_FORMAT_1080i_5994);
        launch();
    }
    // The program's end, as quitting ends it; the cards stay.
    void quit() {
        if (!controller) return;
        controller->applicationWillTerminate();
        appkit::Application::setDelegate(nullptr);
        nib = {};
        controller.reset();
    }

    appkit::Window& window() { return *nib.mainWindow; }

    // A click on the selector's cell j (0 to 6) or on an arrow.
    void clickCell(int j) {
        const appkit::Rect cell = controller->m_tabSelectMatrix->cellFrameAtRowColumn(0, j);
        appkit::test::click(*controller->m_tabSelectMatrix,
                            {cell.midX(), controller->m_tabSelectMatrix->bounds().midY()});
    }
    static void clickButton(appkit::Button& button) {
        appkit::test::click(button, {button.bounds().midX(), button.bounds().midY()});
    }
    // Chooses an item of a menu of the window's menu bar.
    bool chooseFromMenu(const std::string& menu, const std::string& item) {
        return appkit::test::openMenuBarMenu(window(), menu) && appkit::test::chooseMenuItem(item);
    }
    // The titles of a menu of the bar as a click on its title shows them,
    // separators as "-": none when it has nothing to show.
    std::vector<std::string> barMenu(const std::string& menu, unsigned modifiers = 0) {
        std::vector<std::string> titles;
        if (!appkit::test::openMenuBarMenu(window(), menu, modifiers)) return {"(no menu)"};
        if (appkit::Menu* shown = appkit::test::shownMenu())
            for (const appkit::MenuItem* item : shown->itemArray())
                titles.push_back(item->isSeparatorItem() ? "-" : item->title());
        appkit::test::dismissMenu();
        return titles;
    }
    // One poll, as the timer makes it.
    void poll() { controller->updateUI(); }
    // Chooses a tab from the Tab menu, then polls.
    void chooseTab(const std::string& title) {
        ASSERT_TRUE(chooseFromMenu("Tab", title)) << title;
        poll();
    }

    // A right click at the view's centre; the menu it opened, or null.
    static appkit::Menu* openContextMenu(appkit::View& view) {
        appkit::test::rightClick(view, {view.bounds().midX(), view.bounds().midY()});
        return appkit::test::shownMenu();
    }
    static void chooseFromContextMenu(appkit::View& view, const std::string& title) {
        ASSERT_NE(openContextMenu(view), nullptr);
        ASSERT_TRUE(appkit::test::chooseMenuItem(title)) << title;
    }

    // The selector's cell titles, the disabled ones as "".
    std::vector<std::string> cellTitles() const {
        std::vector<std::string> titles;
        for (appkit::ButtonCell* cell : controller->m_tabSelectMatrix->cells()) titles.push_back(cell->title());
        return titles;
    }
    // The title of the lit cell, or "" with none.
    std::string litCell() const {
        for (appkit::ButtonCell* cell : controller->m_tabSelectMatrix->cells()) {
            if (cell->state() == appkit::OnState) return cell->title();
        }
        return "";
    }

    void screenshot(const std::string& board, const std::string& what) {
        // Flat, lower-case names without blanks: "controlpanel-tarn2-digital-out.png".
        std::string name = "controlpanel-" + board + "-" + what + ".png";
        for (char& ch : name) ch = ch == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(appkit::test::grabPng(window(), appkit::test::artifactPath(name))) << name;
    }

    fnd::ScopedTestRoot root;
    appkit::RecordingModalServices modalServices;
    std::optional<cardsim::ScopedSimCards> sims;
    std::unique_ptr<MyController> controller;
    controlpanel::MainNib nib;
};

// The panel's text colours: dark blue and dark red for status and format
// labels, a lighter red for warnings and values that left their default.
inline const appkit::Color kDarkBlue = appkit::Color::calibrated(0, 0, 0.5f, 1);
inline const appkit::Color kDarkRed = appkit::Color::calibrated(0.5f, 0, 0, 1);
inline const appkit::Color kWarningRed = appkit::Color::calibrated(0.6f, 0, 0, 1);

// The tag of a matrix's selected cell or a pop-up's selected item; -1 for none.
inline int SelectedTag(const appkit::Matrix& matrix) {
    return matrix.selectedCell() ? matrix.selectedCell()->tag() : -1;
}
inline int SelectedTag(const appkit::PopUpButton& popup) {
    return popup.selectedItem() ? popup.selectedItem()->tag() : -1;
}

inline std::vector<std::string> CellTitles(const appkit::Matrix& matrix) {
    std::vector<std::string> titles;
    for (appkit::ButtonCell* cell : matrix.cells()) titles.push_back(cell->title());
    return titles;
}
inline std::vector<std::string> ItemTitles(const appkit::PopUpButton& popup) {
    std::vector<std::string> titles;
    for (appkit::MenuItem* item : popup.itemArray()) titles.push_back(item->title());
    return titles;
}

// A click on the cell with that tag, as the user makes it.
inline void ClickCellWithTag(appkit::Matrix& matrix, int tag) {
    for (int row = 0; row < matrix.numberOfRows(); ++row) {
        if (matrix.cellAtRowColumn(row, 0)->tag() == tag) return matrix.clickCell(row, 0);
    }
    ADD_FAILURE() << "no cell tagged " << tag;
}

// Chooses the pop-up's item with that tag, as the user does.
inline void ChoosePopupItem(appkit::PopUpButton& popup, int tag) {
    ASSERT_TRUE(popup.selectItemWithTag(tag)) << "no item tagged " << tag;
    popup.sendAction();
}

// The board families of the tests, with the names of their screenshots;
// no board is the start without a card.
struct BoardFamily {
    std::optional<MAVKBoardID> board;
    const char* name;
};

inline const BoardFamily kBoardFamilies[] = {
    {BOARD_ID_TARN2, "tarn2"},
    {BOARD_ID_VORN2, "tarn3"},
    {BOARD_ID_TARNNOX, "nox"},
    {BOARD_ID_TARNMIRA, "mira"},
    {std::nullopt, "nocard"},
};
