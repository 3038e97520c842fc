/*
 * Builds a fixed 560 by 440 window holding a tab view with no visible tabs and three pages, each
 * with a heading label and a read-only text view, and installs a main menu carrying the title and
 * about text. WizardWindow owns the window and menu; the tab view, page and text-view pointers
 * point into views the window holds. addPageButton and addPageLabel place controls in the bottom
 * row of such a page, buttons from the right, the label at the left.
 */
#include "FolderScan/wizardwindow.h"

#include "appkit/application.h"
#include "appkit/applicationmenu.h"

namespace folderscan {
namespace {

constexpr float kWidth = 560;
constexpr float kHeight = 440;
constexpr float kMargin = 20;
constexpr float kButtonWidth = 120;
constexpr float kButtonHeight = 28;
constexpr float kButtonGap = 10;
constexpr float kButtonRowY = 14;
constexpr float kHeadingHeight = 22;

// The returned reference is to the label now held by the page.
appkit::TextField& addLabel(appkit::View& page, const appkit::Rect& frame, const std::string& text, float fontSize) {
    auto label = std::make_unique<appkit::TextField>(frame);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setFontSize(fontSize);
    label->setStringValue(text);
    return page.addSubview(std::move(label));
}

}  // namespace

WizardWindow makeWizardWindow(const std::string& title, const std::array<std::string, 3>& headings,
                              const std::string& about) {
    WizardWindow wizard;
    wizard.window = std::make_unique<appkit::Window>(appkit::Rect{200, 200, kWidth, kHeight});
    wizard.window->setTitle(title);
    wizard.mainMenu = std::make_unique<appkit::Menu>("Main");
    appkit::addApplicationMenu(*wizard.mainMenu, title, *wizard.window, about);
    // The application is handed a raw pointer, so the menu must outlive its use there;
    // WizardWindow keeps it by owning mainMenu.
    appkit::Application::setMainMenu(wizard.mainMenu.get());
    wizard.window->setShowsMainMenu(true);
    wizard.tabView = &wizard.window->contentView().addSubview(
        std::make_unique<appkit::TabView>(appkit::Rect{0, 0, kWidth, kHeight}, appkit::TabView::Type::NoTabs));
    for (size_t i = 0; i < headings.size(); ++i) {
        appkit::View& page = wizard.tabView->addTabViewItem(headings[i]);
        addLabel(page, {kMargin, kHeight - kMargin - kHeadingHeight, kWidth - 2 * kMargin, kHeadingHeight}, headings[i],
                 15);
        // From 14 above the button row's top (14 + 28 + 14 = 56) up to 8 below the heading (440 -
        // 20 - 22 - 8 = 390), a height of 334.
        const float textBottom = kButtonRowY + kButtonHeight + 14;
        const float textTop = kHeight - kMargin - kHeadingHeight - 8;
        wizard.textViews[i] = &page.addSubview(std::make_unique<appkit::TextView>(
            appkit::Rect{kMargin, textBottom, kWidth - 2 * kMargin, textTop - textBottom}));
        // The pages' texts are read, never typed into.
        wizard.textViews[i]->setEditable(false);
        wizard.pages[i] = &page;
    }
    return wizard;
}

appkit::Button& addPageButton(appkit::View& page, int slot, const std::string& title, std::function<void()> action) {
    // Slot 0 is rightmost at x = 560 - 20 - 120 = 420, and each further slot moves 130 left, so
    // slot 1 sits at 290.
    const float x = kWidth - kMargin - kButtonWidth - float(slot) * (kButtonWidth + kButtonGap);
    auto button = std::make_unique<appkit::Button>(appkit::Rect{x, kButtonRowY, kButtonWidth, kButtonHeight});
    button->setTitle(title);
    // The sender passed to the action is ignored.
    button->setAction([action = std::move(action)](appkit::Object&) { action(); });
    return page.addSubview(std::move(button));
}

appkit::TextField& addPageLabel(appkit::View& page, const std::string& text) {
    // Sits at the left of the button row, 4 above its bottom, two buttons wide, in 11-point type.
    return addLabel(page, {kMargin, kButtonRowY + 4, 2 * kButtonWidth, kHeadingHeight}, text, 11);
}

}  // namespace folderscan
