#include <gtest/gtest.h>

#include "appkit/application.h"
#include "appkit/menu.h"
#include "appkit/popupbutton.h"
#include "appkit/textfield.h"
#include "appkit/window.h"
#include "appkittest.h"

using namespace appkit;
using appkit::test::chooseMenuItem;
using appkit::test::shownMenu;

namespace {

// A controller as the programs write it: it validates the items of every
// menu it is asked about and records what it was asked.
struct Controller : WindowDelegate, MenuItemValidator {
    std::vector<std::string> asked;
    std::vector<bool> popupHighlighted;
    PopUpButton* popup = nullptr;
    int disabledTag = -1;
    bool validateMenuItem(MenuItem& item) override {
        asked.push_back(item.title());
        if (popup) popupHighlighted.push_back(popup->isHighlighted());
        item.setState(item.tag() == 2 ? OnState : OffState);
        return item.tag() != disabledTag;
    }
};

// Refills its menu each time it opens, as the Presets and Tab menus do.
struct Refiller : MenuDelegate {
    int openings = 0;
    void menuNeedsUpdate(Menu& menu) override {
        ++openings;
        menu.removeAllItems();
        for (int i = 0; i < openings; ++i) menu.addItemWithTitle("Preset " + std::to_string(i + 1)).setTag(i);
    }
};

// Records the modifier keys held each time its menu is about to open, as
// the Window menu's refill reads them.
struct ModifierReader : MenuDelegate {
    std::vector<unsigned> flags;
    void menuNeedsUpdate(Menu& menu) override {
        flags.push_back(Application::currentModifierFlags());
        menu.removeAllItems();
        menu.addItemWithTitle("Keys " + std::to_string(flags.back()));
    }
};

// Takes the keys typed into its window.
class KeyView : public View {
public:
    using View::View;
    std::u16string typed;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& e) override { typed += e.characters; }
};

}  // namespace

class AppkitMenus : public AppkitTest {
protected:
    void TearDown() override {
        test::dismissMenu();
        test::processEvents();
        Application::setMainMenu(nullptr);
    }
    // On the screen, where a person clicks.
    void show() {
        window.makeKeyAndOrderFront();
        test::processEvents();
    }
    Window window{Rect{100, 100, 400, 300}};
    Controller controller;
};

TEST(AppkitMenuModel, ItemsInsertRemoveAndFind) {
    Menu menu("Tab");
    menu.addItemWithTitle("Format").setTag(0);
    menu.addItemWithTitle("Inputs").setTag(1);
    menu.insertItem(MenuItem::separatorItem(), 1);
    menu.insertItemWithTitle("Info", {}, "i", 0).setTag(5);
    ASSERT_EQ(menu.numberOfItems(), 4);
    EXPECT_EQ(menu.itemAtIndex(0)->title(), "Info");
    EXPECT_TRUE(menu.itemAtIndex(2)->isSeparatorItem());
    EXPECT_EQ(menu.indexOfItemWithTitle("Inputs"), 3);
    EXPECT_EQ(menu.indexOfItemWithTag(0), 1);
    EXPECT_EQ(menu.itemWithTag(5)->menu(), &menu);
    EXPECT_EQ(menu.itemWithTitle("Nothing"), nullptr);
    EXPECT_EQ(menu.indexOfItemWithTag(99), -1);

    menu.removeItem(*menu.itemWithTitle("Format"));
    menu.removeItemAtIndex(17);
    EXPECT_EQ(menu.numberOfItems(), 3);
    menu.removeAllItems();
    EXPECT_EQ(menu.numberOfItems(), 0);

    // The attributed title replaces the title; a plain title drops it.
    MenuItem& item = menu.addItemWithTitle("525i29.97");
    item.setAttributedTitle(AttributedString("525i29.97", TextAttributes::systemFont(11)));
    EXPECT_EQ(item.attributedTitle()->attributesAt(0).fontSize, 11);
    item.setTitle("625i25");
    EXPECT_FALSE(item.attributedTitle());
}

TEST_F(AppkitMenus, ValidationAsksTheResponderChainBeforeTheMenuShows) {
    show();
    window.setDelegate(&controller);
    View& widget = window.contentView().addSubview(std::make_unique<View>(Rect{50, 50, 100, 60}));
    Menu menu("RefIn");
    int chosen = -1;
    for (int tag : {3, 0, 1, 2}) {
        menu.addItemWithTitle("Source " + std::to_string(tag), [&](Object& sender) { chosen = sender.tag(); })
            .setTag(tag);
    }
    widget.setMenu(&menu);
    controller.disabledTag = 1;

    test::rightClick(widget, {10, 10});
    ASSERT_EQ(shownMenu(), &menu);
    EXPECT_EQ(controller.asked.size(), 4u);
    EXPECT_FALSE(menu.itemWithTag(1)->isEnabled());
    EXPECT_EQ(menu.itemWithTag(2)->state(), OnState);

    EXPECT_FALSE(chooseMenuItem("Source 1"));  // disabled: nothing happens
    EXPECT_EQ(chosen, -1);
    EXPECT_TRUE(chooseMenuItem("Source 0"));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(shownMenu(), nullptr);

    // An item's own target answers before the chain.
    struct Never : MenuItemValidator {
        bool validateMenuItem(MenuItem&) override { return false; }
    } never;
    menu.itemWithTag(3)->setTarget(&never);
    controller.disabledTag = -1;
    menu.update(&widget);
    EXPECT_FALSE(menu.itemWithTag(3)->isEnabled());
    EXPECT_TRUE(menu.itemWithTag(1)->isEnabled());
}

TEST_F(AppkitMenus, ARightClickOnAViewWithoutAMenuOpensItsSuperviewsMenu) {
    show();
    View& box = window.contentView().addSubview(std::make_unique<View>(Rect{50, 50, 200, 100}));
    View& label = box.addSubview(std::make_unique<View>(Rect{10, 10, 50, 20}));
    Menu menu("Input");
    menu.addItemWithTitle("SDI");
    box.setMenu(&menu);
    test::rightClick(label, {5, 5});
    EXPECT_EQ(shownMenu(), &menu);
    test::dismissMenu();
    EXPECT_EQ(shownMenu(), nullptr);

    // Control with a click is a right click.
    test::click(label, {5, 5}, ControlKeyMask);
    EXPECT_EQ(shownMenu(), &menu);
}

TEST_F(AppkitMenus, MenuDelegateRefillsTheMenuEachTimeItOpens) {
    show();
    View& widget = window.contentView().addSubview(std::make_unique<View>(Rect{0, 0, 100, 100}));
    Menu presets("Presets");
    Refiller refiller;
    presets.setDelegate(&refiller);
    widget.setMenu(&presets);
    test::rightClick(widget, {5, 5});
    test::dismissMenu();
    test::rightClick(widget, {5, 5});
    EXPECT_EQ(refiller.openings, 2);
    EXPECT_EQ(presets.numberOfItems(), 2);
    EXPECT_TRUE(chooseMenuItem("Preset 2"));
}

TEST_F(AppkitMenus, PopUpSelectsByTagAndValidatesWhileHighlighted) {
    show();
    window.setDelegate(&controller);
    PopUpButton& popup = window.contentView().addSubview(std::make_unique<PopUpButton>(Rect{20, 20, 160, 26}));
    controller.popup = &popup;
    for (const char* title : {"1080i25", "1080i29.97", "720p60"}) popup.addItemWithTitle(title);
    EXPECT_EQ(popup.indexOfSelectedItem(), 0);  // the first item arrives selected
    popup.itemAtIndex(0)->setTag(1);
    popup.itemAtIndex(1)->setTag(2);
    popup.lastItem()->setTag(5);
    popup.menu().insertItem(MenuItem::separatorItem(), 2);

    EXPECT_TRUE(popup.selectItemWithTag(5));
    EXPECT_EQ(popup.indexOfSelectedItem(), 3);
    EXPECT_EQ(popup.selectedItem()->state(), OnState);
    // A tag not in the pop-up deselects it.
    EXPECT_FALSE(popup.selectItemWithTag(99));
    EXPECT_EQ(popup.selectedItem(), nullptr);
    EXPECT_EQ(popup.itemAtIndex(3)->state(), OffState);
    EXPECT_EQ(popup.titleOfSelectedItem(), "");
    EXPECT_TRUE(popup.selectItemWithTag(5));
    EXPECT_FALSE(popup.selectItemWithTitle("1080p30"));  // a title not in it changes nothing
    EXPECT_EQ(popup.indexOfSelectedItem(), 3);

    // Open it as the user does; every item is validated while it is highlighted.
    int actions = 0;
    popup.setAction([&](Object& sender) {
        ++actions;
        EXPECT_EQ(&sender, &popup);
        EXPECT_FALSE(popup.isHighlighted());
    });
    controller.disabledTag = 2;
    test::click(popup, {80, 13});
    ASSERT_EQ(shownMenu(), &popup.menu());
    EXPECT_TRUE(popup.isHighlighted());
    ASSERT_EQ(controller.popupHighlighted.size(), 3u);  // the separator is not asked
    EXPECT_EQ(controller.popupHighlighted, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(chooseMenuItem("1080i29.97"));
    EXPECT_TRUE(chooseMenuItem("720p60"));
    EXPECT_FALSE(popup.isHighlighted());
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(popup.selectedItem()->tag(), 5);
    EXPECT_EQ(popup.intValue(), 3);

    // Dismissed without a choice: no action, no highlight.
    test::click(popup, {80, 13});
    test::dismissMenu();
    EXPECT_FALSE(popup.isHighlighted());
    EXPECT_EQ(actions, 1);
}

TEST_F(AppkitMenus, PopUpItemTitlesStayUniqueAndRemovalClearsTheSelection) {
    PopUpButton popup(Rect{0, 0, 100, 26});
    popup.addItemsWithTitles({"Choose File...", "a.png", "b.png"});
    popup.selectItemAtIndex(2);
    popup.addItemWithTitle("a.png");  // moves to the end, as on the platform
    EXPECT_EQ(popup.numberOfItems(), 3);
    EXPECT_EQ(popup.itemAtIndex(2)->title(), "a.png");
    EXPECT_EQ(popup.titleOfSelectedItem(), "b.png");
    popup.insertItemWithTitle("c.png", 1);
    EXPECT_EQ(popup.indexOfItemWithTitle("c.png"), 1);

    popup.removeItemAtIndex(popup.indexOfSelectedItem());
    EXPECT_EQ(popup.selectedItem(), nullptr);
    popup.removeAllItems();
    popup.addItemWithTitle("Off");
    EXPECT_EQ(popup.titleOfSelectedItem(), "Off");

    // An item's own action is sent in place of the pop-up's.
    int own = 0, popups = 0;
    popup.setAction([&](Object&) { ++popups; });
    popup.addItemWithTitle("Timecode");
    popup.lastItem()->setAction([&](Object&) { ++own; });
    popup.chooseItem(*popup.lastItem());
    popup.chooseItem(*popup.itemAtIndex(0));
    EXPECT_EQ(own, 1);
    EXPECT_EQ(popups, 1);
}

TEST_F(AppkitMenus, MainMenuBarSitsAboveTheContentAndItsMenusUpdate) {
    window.setDelegate(&controller);
    Menu mainMenu;
    auto window_ = std::make_unique<Menu>("Window");
    Menu& windowMenu = *window_;
    mainMenu.addItemWithTitle("Window").setSubmenu(std::move(window_));
    int opened = 0;
    windowMenu.addItemWithTitle("Custom LUTs...", [&](Object&) { ++opened; }, "l").setTag(7);
    Application::setMainMenu(&mainMenu);

    window.makeKeyAndOrderFront();
    ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));
    const Rect frame = window.frame();
    window.setShowsMainMenu(true);
    EXPECT_EQ(window.frame(), frame);  // the bar lies outside the content
    EXPECT_EQ(window.contentView().frame().size, frame.size);
    test::resizeByUser(window, {500, 320});
    EXPECT_EQ(window.contentView().frame().size, (Size{500, 320}));

    ASSERT_TRUE(test::openMenuBarMenu(window, "Window"));
    EXPECT_EQ(shownMenu(), &windowMenu);
    EXPECT_EQ(controller.asked, (std::vector<std::string>{"Custom LUTs..."}));
    EXPECT_TRUE(chooseMenuItem("Custom LUTs..."));
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(test::openMenuBarMenu(window, "Presets"));

    window.setShowsMainMenu(false);
    EXPECT_EQ(window.contentView().frame().size, (Size{500, 320}));
    window.orderOut();
    Application::setMainMenu(nullptr);
}

TEST_F(AppkitMenus, AMenuOfTheBarOpensWithTheModifierKeysHeld) {
    Menu mainMenu;
    auto window_ = std::make_unique<Menu>("Window");
    ModifierReader reader;
    window_->setDelegate(&reader);
    mainMenu.addItemWithTitle("Window").setSubmenu(std::move(window_));
    Application::setMainMenu(&mainMenu);
    window.makeKeyAndOrderFront();
    // The window manager has put the window up before the bar moves its
    // top: its late answer to the showing would put the window back where
    // it was for a moment, and a click aimed then would meet the content.
    ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));
    window.setShowsMainMenu(true);

    const unsigned optionCommand = AlternateKeyMask | CommandKeyMask;
    for (unsigned held : {optionCommand, optionCommand, unsigned(AlternateKeyMask), 0u, unsigned(ShiftKeyMask)}) {
        ASSERT_TRUE(test::openMenuBarMenu(window, "Window", held));
        EXPECT_NE(shownMenu(), nullptr) << held;
        test::dismissMenu();
        test::processEvents();
    }
    EXPECT_EQ(reader.flags, (std::vector<unsigned>{optionCommand, optionCommand, AlternateKeyMask, 0u, ShiftKeyMask}));
    window.setShowsMainMenu(false);
    window.orderOut();
}

TEST(AppkitMenuModel, KeyEquivalentsAndActionNames) {
    Menu menu("File");
    MenuItem& save = menu.addItemWithTitle("Save");
    save.setKeyEquivalent("s");
    save.setAction([](Object&) {}, "saveDocument:");
    EXPECT_EQ(save.keyEquivalentModifierMask(), unsigned(CommandKeyMask));
    EXPECT_EQ(save.actionName(), "saveDocument:");
    EXPECT_TRUE(save.performAction());
    EXPECT_FALSE(menu.addItemWithTitle("Revert").performAction());

    // The item of a submenu knows its way up.
    auto sub = std::make_unique<Menu>("Open Recent");
    Menu& recent = *sub;
    MenuItem& parent = menu.addItemWithTitle("Open Recent");
    parent.setSubmenu(std::move(sub));
    EXPECT_EQ(recent.supermenuItem(), &parent);
    menu.update();
    EXPECT_TRUE(parent.isEnabled());
}

namespace {

// Empty until the program has something to offer, as the Presets menu on a
// fresh account.
struct Offering : MenuDelegate {
    std::vector<std::string> titles;
    int chosen = 0;
    void menuNeedsUpdate(Menu& menu) override {
        menu.removeAllItems();
        for (const auto& title : titles) menu.addItemWithTitle(title, [this](Object&) { ++chosen; });
    }
};

}  // namespace

// A menu of the bar closed with Escape gives the keys back to the window at
// once, not after a second Escape.
TEST_F(AppkitMenus, AfterAMenuIsClosedWithEscapeTheWindowTakesTheKeys) {
    Menu mainMenu;
    auto file = std::make_unique<Menu>("File");
    file->addItemWithTitle("Open...");
    mainMenu.addItemWithTitle("File").setSubmenu(std::move(file));
    Application::setMainMenu(&mainMenu);
    KeyView& view = window.contentView().addSubview(std::make_unique<KeyView>(Rect{0, 0, 400, 300}));
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));
    window.setShowsMainMenu(true);
    window.makeFirstResponder(view);

    for (const char16_t key : {u' ', u'i', u'o'}) {
        ASSERT_TRUE(test::openMenuBarMenu(window, "File"));
        ASSERT_NE(shownMenu(), nullptr);
        test::dismissMenu();  // Escape, on a server
        test::processEvents();
        ASSERT_EQ(shownMenu(), nullptr);
        view.typed.clear();
        test::typeKeys(window, std::u16string(1, key));
        EXPECT_EQ(view.typed, std::u16string(1, key));
    }
    window.setShowsMainMenu(false);
    window.orderOut();
}

TEST_F(AppkitMenus, AMenuOfTheBarThatOpenedEmptyOpensOnceRefilled) {
    Menu mainMenu;
    Offering offering;
    auto presets = std::make_unique<Menu>("Presets");
    presets->setDelegate(&offering);
    mainMenu.addItemWithTitle("Presets").setSubmenu(std::move(presets));
    Application::setMainMenu(&mainMenu);
    window.makeKeyAndOrderFront();
    window.setShowsMainMenu(true);

    for (int round = 0; round < 3; ++round) {
        offering.titles.clear();
        ASSERT_TRUE(test::openMenuBarMenu(window, "Presets"));
        test::processEvents();
        EXPECT_EQ(shownMenu(), nullptr) << "round " << round;  // nothing to show, nothing left open
        offering.titles = {"Studio " + std::to_string(round)};
        ASSERT_TRUE(test::openMenuBarMenu(window, "Presets"));
        ASSERT_NE(shownMenu(), nullptr) << "round " << round;
        EXPECT_TRUE(chooseMenuItem("Studio " + std::to_string(round)));
        EXPECT_EQ(offering.chosen, round + 1);
        EXPECT_EQ(shownMenu(), nullptr);
    }
    window.setShowsMainMenu(false);
    window.orderOut();
}

TEST(AppkitMenuModel, KeyEquivalentsMatchTheTypedKeyAndModifiers) {
    struct Case {
        const char* key;
        unsigned mask;
        char16_t typed;
        unsigned flags;
        bool matches;
    };
    constexpr unsigned cmd = CommandKeyMask, shift = ShiftKeyMask, opt = AlternateKeyMask;
    constexpr Case cases[] = {
        {"o", cmd, u'o', cmd, true},          {"o", cmd, u'o', cmd | shift, false},
        {"O", cmd, u'o', cmd | shift, true},  {"O", cmd, u'o', cmd, false},
        {"o", cmd, u'o', cmd | opt, false},   {"o", cmd, u'o', 0, false},
        {"?", cmd, u'?', cmd | shift, true},  {",", cmd, u',', cmd, true},
        {"l", cmd | opt, u'l', cmd | opt, true}, {"", cmd, u'o', cmd, false},
    };
    for (const auto& c : cases) {
        MenuItem item("Item", {}, c.key);
        item.setKeyEquivalentModifierMask(c.mask);
        EXPECT_EQ(item.matchesKeyEquivalent(c.typed, c.flags), c.matches)
            << "'" << c.key << "' typed " << char(c.typed) << " with flags 0x" << std::hex << c.flags;
    }
}

namespace {

// The player's menus in small: two items share Command-O, as "Open..." and
// "Mark Out" do, and the later menu refills as it opens.
struct SharedKeyMenus {
    Menu main;
    std::vector<std::string> fired;
    Offering offering;
    SharedKeyMenus() {
        auto file = std::make_unique<Menu>("File");
        file->addItemWithTitle("Open...", [this](Object&) { fired.push_back("Open..."); }, "o");
        file->addItemWithTitle("Close", [this](Object&) { fired.push_back("Close"); }, "w").setTag(9);
        main.addItemWithTitle("File").setSubmenu(std::move(file));
        auto movie = std::make_unique<Menu>("Movie");
        movie->addItemWithTitle("Mark Out", [this](Object&) { fired.push_back("Mark Out"); }, "o");
        movie->addItemWithTitle("Go to Out", [this](Object&) { fired.push_back("Go to Out"); }, "O");
        main.addItemWithTitle("Movie").setSubmenu(std::move(movie));
        auto presets = std::make_unique<Menu>("Presets");
        presets->setDelegate(&offering);
        main.addItemWithTitle("Presets").setSubmenu(std::move(presets));
    }
};

}  // namespace

TEST_F(AppkitMenus, KeyEquivalentsWorkFromTheMomentTheWindowShowsAndOneKeyChoosesOneItem) {
    SharedKeyMenus menus;
    Application::setMainMenu(&menus.main);
    window.setDelegate(&controller);
    window.setShowsMainMenu(true);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));

    // No menu was ever opened; the first item in the bar's order takes a shared key.
    test::typeKeys(window, u"o", CommandKeyMask);
    test::typeKeys(window, u"O", CommandKeyMask | ShiftKeyMask);
    EXPECT_EQ(menus.fired, (std::vector<std::string>{"Open...", "Go to Out"}));

    // An item validation disables does not fire.
    controller.disabledTag = 9;
    test::typeKeys(window, u"w", CommandKeyMask);
    EXPECT_EQ(menus.fired.size(), 2u);
    test::typeKeys(window, u"o", 0);  // no Command: plain typing
    EXPECT_EQ(menus.fired.size(), 2u);

    // The menus still validate each time they open.
    ASSERT_TRUE(test::openMenuBarMenu(window, "File"));
    EXPECT_FALSE(chooseMenuItem("Close"));
    EXPECT_TRUE(chooseMenuItem("Open..."));
    EXPECT_EQ(menus.fired.back(), "Open...");
    window.setShowsMainMenu(false);
    window.orderOut();
}

// With a layout of another script active, a key equivalent is the Latin
// letter of the key pressed, taken from the first Latin layout as the
// platform and Qt's shortcuts take it: Command and the key of "o" is
// Command-O whether that key types "o", "щ" or "ο".
TEST_F(AppkitMenus, KeyEquivalentsTakeTheLatinLetterOfTheKeyUnderOtherScripts) {
    SharedKeyMenus menus;
    // The platform's Control key, which Qt leaves in the layout's script.
    menus.main.itemWithTitle("File")
        ->submenu()
        ->addItemWithTitle("Minimize", [&](Object&) { menus.fired.push_back("Minimize"); }, "m")
        .setKeyEquivalentModifierMask(ControlKeyMask);
    Application::setMainMenu(&menus.main);
    window.setShowsMainMenu(true);
    TextField& field = window.contentView().addSubview(std::make_unique<TextField>(Rect{10, 10, 200, 24}));
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(field);
    ASSERT_TRUE(test::waitFor([&] { return window.isMainWindow(); }));
    struct Layout {
        const char* layouts;
        const char* typed;  // what the key of "o" types
    };
    // Russian alone, with no Latin layout to take the letter from: the key's place names it.
    for (const Layout& layout : {Layout{"us,ru", "щ"}, Layout{"us,gr", "ο"}, Layout{"ru", "щ"}}) {
        if (!test::setKeyboardLayouts(layout.layouts, true)) GTEST_SKIP() << "keyboard layouts need an X server";
        field.setStringValue("");
        test::typeKeys(window, u"o\r");  // Return ends the edit
        EXPECT_EQ(field.stringValue(), layout.typed) << "the layout in use";
        menus.fired.clear();
        test::typeKeys(window, u"o", CommandKeyMask);
        test::typeKeys(window, u"O", CommandKeyMask | ShiftKeyMask);
        test::typeKeys(window, u"m", ControlKeyMask);
        EXPECT_EQ(menus.fired, (std::vector<std::string>{"Open...", "Go to Out", "Minimize"})) << layout.layouts;
    }
    // The layout a person switches to first stands as before.
    test::setKeyboardLayouts("us");
    menus.fired.clear();
    test::typeKeys(window, u"o", CommandKeyMask);
    EXPECT_EQ(menus.fired, (std::vector<std::string>{"Open..."}));
    window.setShowsMainMenu(false);
    window.orderOut();
}

TEST_F(AppkitMenus, EveryTitleOfTheBarCanBeClickedAtAnyWidth) {
    Menu mainMenu;
    std::vector<std::string> titles = {"TarnTV", "File", "Edit", "Movie", "Options", "VideoOut", "Display", "Help"};
    int chosen = 0;
    for (const auto& title : titles) {
        auto menu = std::make_unique<Menu>(title);
        menu->addItemWithTitle("In " + title, [&](Object&) { ++chosen; });
        mainMenu.addItemWithTitle(title).setSubmenu(std::move(menu));
    }
    Application::setMainMenu(&mainMenu);
    window.setShowsMainMenu(true);
    window.makeKeyAndOrderFront();
    for (float width : {900.f, 376.f, 120.f}) {
        const Rect frame{100, 100, width, 200};
        window.setFrame(frame, true);
        // Answers to older changes of the window may still be on their way.
        test::awaitWindowManager();
        EXPECT_EQ(window.frame(), frame) << "the rows lie above the content";
        for (const auto& title : titles) {
            ASSERT_TRUE(test::openMenuBarMenu(window, title)) << title << " at " << width;
            EXPECT_TRUE(chooseMenuItem("In " + title)) << title << " at " << width;
        }
    }
    EXPECT_EQ(chosen, 24);
    window.setShowsMainMenu(false);
    window.orderOut();
}
