/*
 * Builds the application's menu bar and its preferences and help windows in code, and wires every
 * item to controller `c` through lambdas. Document items look up the current player each time they
 * fire, so an item does nothing when the front document is not a player. The windows are built
 * first because menu items capture raw pointers to them. Last come installing the menu bar, giving
 * the windows the bar, and calling the controller's awakeFromNib.
 */
#include "TarnTV/mainnib.h"

#include "TarnTV/mydocumentcontroller.h"
#include "TarnTV/myplayer.h"
#include "appkit/application.h"
#include "appkit/applicationmenu.h"
#include "appkit/event.h"

namespace tarntv {

namespace {

using appkit::Menu;
using appkit::MenuItem;
using appkit::Object;
using appkit::Rect;
using C = MyDocumentController;

// An item acting on the current document, when it is a player.
struct DocumentItem {
    const char* title;
    const char* key;
    // Passed to setAction as the item's name, beside the lambda.
    const char* actionName;  // what validation tells the items apart by
    void (MyPlayer::*action)();
    int tag;
    // Items take Command alone unless a table entry gives another mask.
    unsigned keyModifiers = appkit::CommandKeyMask;
};

// Ctrl+O opens and Ctrl+Shift+I goes to the mark in: the items that would
// share those keys take them with Alt (the Option key) as well.
constexpr unsigned kCommandOption = appkit::CommandKeyMask | appkit::AlternateKeyMask;

// An empty key leaves the item without a shortcut.
constexpr DocumentItem kEditItems[] = {
    {"Select None", "", "selectNone:", &MyPlayer::selectNone, 0},
    {"Trim to Selection", "", "trimToSelection:", &MyPlayer::trimToSelection, 0},
    {"Make Repeats...", "", "MakeRepeats:", &MyPlayer::MakeRepeats, 0},
};

// Lower- and upper-case keys differ: "I" and "O" are the same letters taken with Shift.
constexpr DocumentItem kMovieItems[] = {
    {"Mark In", "i", "markIn:", &MyPlayer::markIn, 0},
    {"Mark Out", "o", "markOut:", &MyPlayer::markOut, 0, kCommandOption},
    {"Go to In", "I", "gotoIn:", &MyPlayer::gotoIn, 0},
    {"Go to Out", "O", "gotoOut:", &MyPlayer::gotoOut, 0},
};

constexpr DocumentItem kOptionsItems[] = {
    {"Loop Play", "l", "LoopPlay:", &MyPlayer::LoopPlay, 0},
    {"Play Selection Only", "", "PlaySelectionOnly:", &MyPlayer::PlaySelectionOnly, 0},
    {"Show Info", "i", "ShowInfo:", &MyPlayer::ShowInfo, MyPlayer::kInfoItem, kCommandOption},
};

// Null when there is no current document or it is not a MyPlayer.
MyPlayer* currentPlayer(C& c) { return dynamic_cast<MyPlayer*>(c.currentDocument()); }

Menu& addMenu(Menu& bar, const std::string& title) {
    // Ownership of the submenu passes to the bar's item; the reference taken before the move still
    // names the same object.
    auto menu = std::make_unique<Menu>(title);
    Menu& added = *menu;
    bar.addItemWithTitle(title).setSubmenu(std::move(menu));
    return added;
}

// Takes the table by array reference so its size comes from the type.
template <size_t N>
void addDocumentItems(Menu& menu, C& c, const DocumentItem (&items)[N]) {
    for (const DocumentItem& entry : items) {
        MenuItem& item = menu.addItemWithTitle(entry.title, {}, entry.key);
        item.setAction(
            [&c, action = entry.action](Object&) {
                // The player is looked up when the item is chosen, not when it is built.
                if (MyPlayer* player = currentPlayer(c)) (player->*action)();
            },
            entry.actionName);
        item.setTag(entry.tag);
        item.setKeyEquivalentModifierMask(entry.keyModifiers);
    }
}

MenuItem& addItem(Menu& menu, const std::string& title, const std::string& key, const std::string& name,
                  appkit::Action action) {
    MenuItem& item = menu.addItemWithTitle(title, {}, key);
    item.setAction(std::move(action), name);
    return item;
}

void buildFileMenu(Menu& file, C& c) {
    addItem(file, "New", "n", "newDocument:", [&c](Object&) { c.newDocument(); });
    addItem(file, "Open...", "o", "openDocument:", [&c](Object&) { c.openDocument(); });
    file.addItem(MenuItem::separatorItem());
    // Acts on whichever window is main, which may be the help or preferences window rather than a
    // document's.
    addItem(file, "Close", "w", "performClose:", [](Object&) {
        if (appkit::Window* main = appkit::Window::mainWindow()) main->performClose();
    });
    addItem(file, "Save", "s", "saveDocument:", [&c](Object&) {
        if (appkit::Document* document = c.currentDocument()) document->saveDocument();
    });
    addItem(file, "Save As...", "S", "saveDocumentAs:", [&c](Object&) {
        if (appkit::Document* document = c.currentDocument()) document->saveDocumentAs();
    });
    // Unlike Save, Revert acts only on a player.
    addItem(file, "Revert to Saved", "", "revertDocumentToSaved:", [&c](Object&) {
        if (MyPlayer* player = currentPlayer(c)) player->revertDocumentToSaved();
    });
}

void buildEditMenu(Menu& edit, C& c) {
    using ViewEdit = void (MyMovieView::*)();
    constexpr std::pair<const char*, ViewEdit> kViewEdits[] = {
        {"Cut", &MyMovieView::cut},   {"Copy", &MyMovieView::copy},   {"Paste", &MyMovieView::paste},
        {"Clear", &MyMovieView::clear}, {"Select All", &MyMovieView::selectAll},
    };
    // Matched to kViewEdits by index, so the two arrays must stay the same length and order; Clear
    // has no key.
    constexpr const char* kKeys[] = {"x", "c", "v", "", "a"};
    for (size_t i = 0; i < std::size(kViewEdits); ++i)
        addItem(edit, kViewEdits[i].first, kKeys[i], "", [&c, edit = kViewEdits[i].second](Object&) {
            // Needs both a player and its movie view; otherwise the choice does nothing.
            if (MyPlayer* player = currentPlayer(c); player && player->movieView()) (player->movieView()->*edit)();
        });
    edit.addItem(MenuItem::separatorItem());
    addDocumentItems(edit, c, kEditItems);
}

std::unique_ptr<appkit::Window> buildPreferences(C& c) {
    auto window = std::make_unique<appkit::Window>(Rect{200, 400, 320, 70});
    window->setTitle("TarnTV Preferences");
    auto& box = window->contentView().addSubview(
        std::make_unique<appkit::Button>(Rect{20, 24, 280, 22}, appkit::Button::Kind::CheckBox));
    box.setTitle(C::kPromptForSaveTitle);
    box.setAction([&c](Object&) { c.doPromptForSaveButton(); });
    // The controller keeps a raw pointer to the check box, which the window's content view owns,
    // so it is valid only while the preferences window lives.
    c.m_prefPromptForSaveButton = &box;
    return window;
}

std::unique_ptr<appkit::Window> buildHelp(C& c) {
    auto window = std::make_unique<appkit::Window>(Rect{160, 200, 480, 420});
    window->setTitle("TarnTV Help");
    auto& text = window->contentView().addSubview(std::make_unique<appkit::TextView>(Rect{0, 0, 480, 420}));
    text.setAutoresizingMask(appkit::View::WidthSizable | appkit::View::HeightSizable);
    // A raw pointer again, valid for as long as the help window lives.
    c.m_helpText = &text;
    return window;
}

}  // namespace

MainNib loadMainNib(C& c) {
    MainNib nib;
    // Built before the menu so the menu's lambdas can capture these windows' pointers; the
    // returned MainNib must keep them alive.
    nib.preferencesWindow = buildPreferences(c);
    nib.helpWindow = buildHelp(c);
    nib.mainMenu = std::make_unique<Menu>("Main");
    Menu& bar = *nib.mainMenu;

    Menu& app = appkit::addApplicationMenu(bar, "TarnTV", "Plays QuickTime movies out through a Tarn card.");
    // Between About and Quit, as the platform's programs place it.
    app.insertItem(MenuItem::separatorItem(), 2);
    app.insertItemWithTitle(
        "Preferences...", [window = nib.preferencesWindow.get()](Object&) { window->makeKeyAndOrderFront(); }, ",",
        2);
    buildFileMenu(addMenu(bar, "File"), c);
    buildEditMenu(addMenu(bar, "Edit"), c);
    addDocumentItems(addMenu(bar, "Movie"), c, kMovieItems);
    addDocumentItems(addMenu(bar, "Options"), c, kOptionsItems);
    addMenu(bar, "VideoOut");
    addMenu(bar, "Display");
    Menu& help = addMenu(bar, "Help");
    addItem(help, "TarnTV Help", "?", "", [window = nib.helpWindow.get()](Object&) { window->makeKeyAndOrderFront(); });
    // A line of information, never chosen: the controller, which disables
    // it, answers for it whichever window is in front.
    MenuItem& information = help.addItemWithTitle("Plays movies out through Tarn cards");
    information.setTag(C::kDisabledItem);
    information.setTarget(&c);

    // The bar is held only through this pointer, so the MainNib must keep mainMenu alive while it
    // is set.
    appkit::Application::setMainMenu(nib.mainMenu.get());
    // The help and preferences windows carry the bar too, as the platform's
    // one bar serves every window: with the last movie closed and one of
    // them still open, their File menu is how a movie opens again.
    nib.preferencesWindow->setShowsMainMenu(true);
    nib.helpWindow->setShowsMainMenu(true);
    // Called last, once the check box, help text and menus it may reach are all in place.
    c.awakeFromNib();
    return nib;
}

}  // namespace tarntv
