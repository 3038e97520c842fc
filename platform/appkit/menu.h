// Menus and their items: the main menu's menus, the items of a pop-up
// button and the menus a right click opens over a view. Before a menu shows,
// its delegate may refill it and each item is validated: enabled or not,
// checked or not, decided from the program's state at that moment.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appkit/attributedstring.h"
#include "appkit/cellstate.h"
#include "appkit/event.h"
#include "appkit/object.h"

namespace appkit {

class Menu;
class MenuItem;
class View;

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Called each time before the menu shows.
    virtual void menuNeedsUpdate(Menu& menu) = 0;
};

// What a controller implements to enable menu items: true enables the item.
// It may also set the item's state (its check mark).
class MenuItemValidator {
public:
    virtual ~MenuItemValidator() = default;
    virtual bool validateMenuItem(MenuItem& item) = 0;
};

class MenuItem : public Object {
public:
    explicit MenuItem(std::string title, Action action = {}, std::string keyEquivalent = {});
    ~MenuItem() override;
    static std::unique_ptr<MenuItem> separatorItem();

    bool isSeparatorItem() const { return separator_; }

    const std::string& title() const { return title_; }
    // Drops the attributed title.
    void setTitle(std::string title);
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(const AttributedString& title);

    int tag() const override { return tag_; }
    void setTag(int tag);
    // OnState shows a check mark.
    int state() const { return state_; }
    void setState(int state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // The name lets a validator tell the items apart by what they do, as
    // the platform compares action selectors ("saveDocument:").
    void setAction(Action action, std::string name = {});
    const Action& action() const { return action_; }
    const std::string& actionName() const { return actionName_; }
    // Sends the action with this item as the sender; false without one.
    bool performAction();

    // A key typed with the modifiers (Command by default) chooses the item;
    // an upper-case letter means Shift as well.
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string key);
    unsigned keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(unsigned mask);
    // Whether the key, typed with those modifier flags, is this item's key
    // equivalent. A letter's case comes from Shift; a character typed with
    // Shift on the keyboard ("?") needs no Shift in the mask.
    bool matchesKeyEquivalent(char16_t key, unsigned modifierFlags) const;

    // The validator asked first; null sends the question along the
    // responder chain (see Menu::update).
    void setTarget(MenuItemValidator* target) { target_ = target; }
    MenuItemValidator* target() const { return target_; }

    void setSubmenu(std::unique_ptr<Menu> submenu);
    Menu* submenu() const { return submenu_.get(); }
    bool hasSubmenu() const { return submenu_ != nullptr; }

    // The menu the item is in, or null.
    Menu* menu() const { return menu_; }

private:
    friend class Menu;
    void changed();

    std::string title_;
    std::optional<AttributedString> attributedTitle_;
    int tag_ = 0;
    int state_ = 0;
    bool enabled_ = true;
    bool separator_ = false;
    Action action_;
    std::string actionName_;
    std::string keyEquivalent_;
    unsigned keyModifiers_ = CommandKeyMask;
    MenuItemValidator* target_ = nullptr;
    std::unique_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
};

class Menu {
public:
    explicit Menu(std::string title = {});
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // A menu's title names it; the menus of a right click do not show theirs.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // Indexes out of range append (inserting) or do nothing (removing).
    MenuItem& addItem(std::unique_ptr<MenuItem> item);
    MenuItem& addItemWithTitle(std::string title, Action action = {}, std::string keyEquivalent = {});
    MenuItem& insertItem(std::unique_ptr<MenuItem> item, int index);
    MenuItem& insertItemWithTitle(std::string title, Action action, std::string keyEquivalent, int index);
    void removeItemAtIndex(int index);
    void removeItem(MenuItem& item);
    void removeAllItems();

    int numberOfItems() const { return int(items_.size()); }
    MenuItem* itemAtIndex(int index) const;
    std::vector<MenuItem*> itemArray() const;
    MenuItem* itemWithTitle(std::string_view title) const;
    MenuItem* itemWithTag(int tag) const;
    // -1 when absent.
    int indexOfItem(const MenuItem* item) const;
    int indexOfItemWithTitle(std::string_view title) const;
    int indexOfItemWithTag(int tag) const;

    void setDelegate(MenuDelegate* delegate) { delegate_ = delegate; }
    MenuDelegate* delegate() const { return delegate_; }
    // On by default: every opening decides each item's enabling anew.
    void setAutoenablesItems(bool autoenables) { autoenablesItems_ = autoenables; }
    bool autoenablesItems() const { return autoenablesItems_; }

    // What happens before the menu shows: the delegate's menuNeedsUpdate,
    // then, when the menu enables its items itself, each item's validation.
    // An item is asked of its target, else of the first that validates menu
    // items among `origin` (the view whose menu it is, or the pop-up button)
    // and its superviews, the delegate of origin's window, the main window's
    // delegate and the application's delegate; with none, it is enabled.
    // Items with a submenu are left enabled.
    void update(View* origin = nullptr);

    // A key typed with modifiers, as the platform offers it to the main menu:
    // the menu updates (see update) and its items are searched in order, a
    // submenu's where it stands; the first item whose key equivalent
    // matches acts when it is enabled. Answers whether an item matched, so
    // that one key chooses at most one item however many share it.
    bool performKeyEquivalent(char16_t key, unsigned modifierFlags, View* origin = nullptr);

    // The item whose submenu this menu is, or null.
    MenuItem* supermenuItem() const { return supermenuItem_; }

    // For the owner of the menu (a pop-up button): called after every change
    // of the items or of an item.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
    // Expires when the menu goes, so that a shown menu never acts for a menu
    // that is gone.
    std::weak_ptr<void> lifetime() const { return lifetime_; }

private:
    friend class MenuItem;
    void changed();

    std::string title_;
    std::vector<std::unique_ptr<MenuItem>> items_;
    MenuDelegate* delegate_ = nullptr;
    bool autoenablesItems_ = true;
    MenuItem* supermenuItem_ = nullptr;
    std::function<void()> changeHandler_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

// The validator the responder chain offers for an item of a menu shown over
// `origin`, or null.
MenuItemValidator* validatorFor(MenuItem& item, View* origin);

}  // namespace appkit
