/*
 * Menus own their items and items own an optional submenu, with back-pointers each way. Every item
 * change goes through changed() to its menu's change handler, and a menu clears an item's
 * back-pointer whenever it lets the item go. Key handling first runs update, which lets the
 * delegate refresh the menu and then enables each item by the validator that validatorFor finds.
 * It then matches key equivalents depth first through submenus.
 */
#include "appkit/menu.h"

#include <algorithm>

#include "appkit/application.h"
#include "appkit/view.h"
#include "appkit/window.h"

namespace appkit {

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

MenuItem::~MenuItem() = default;

std::unique_ptr<MenuItem> MenuItem::separatorItem() {
    // A separator has an empty title and starts disabled; setEnabled ignores separators, so it
    // stays disabled.
    auto item = std::make_unique<MenuItem>(std::string{});
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::changed() {
    if (menu_) menu_->changed();
}

void MenuItem::setTitle(std::string title) {
    title_ = std::move(title);
    // A plain title drops any attributed one, so the two never disagree.
    attributedTitle_.reset();
    changed();
}

void MenuItem::setAttributedTitle(const AttributedString& title) {
    // The plain title mirrors the attributed text, so title lookups still find the item.
    title_ = title.string();
    attributedTitle_ = title;
    changed();
}

void MenuItem::setTag(int tag) {
    tag_ = tag;
    changed();
}

void MenuItem::setState(int state) {
    state_ = state;
    changed();
}

void MenuItem::setEnabled(bool enabled) {
    if (separator_) return;
    enabled_ = enabled;
    changed();
}

void MenuItem::setAction(Action action, std::string name) {
    action_ = std::move(action);
    // Unlike the other setters, this sends no change notification.
    actionName_ = std::move(name);
}

bool MenuItem::performAction() {
    if (!action_) return false;
    const Action action = action_;  // the action may rebuild the menu, this item included
    action(*this);
    return true;
}

void MenuItem::setKeyEquivalent(std::string key) {
    keyEquivalent_ = std::move(key);
    changed();
}

void MenuItem::setKeyEquivalentModifierMask(unsigned mask) {
    keyModifiers_ = mask;
    changed();
}

bool MenuItem::matchesKeyEquivalent(char16_t key, unsigned modifierFlags) const {
    const std::u16string own = utf16FromUtf8(keyEquivalent_);
    // Only an equivalent of exactly one UTF-16 unit can match; an empty or longer one never does.
    if (own.size() != 1 || separator_) return false;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    const bool letter = lower(own[0]) >= u'a' && lower(own[0]) <= u'z';
    unsigned wanted = keyModifiers_;
    // An uppercase letter such as "S" needs Shift, so Shift joins the wanted modifiers.
    if (letter && own[0] != lower(own[0])) wanted |= ShiftKeyMask;
    // Shift is part of a typed symbol; for letters it is the case.
    const unsigned considered = letter || (keyModifiers_ & ShiftKeyMask) ? ~0u : ~unsigned(ShiftKeyMask);
    constexpr unsigned kModifiers = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    // Worked example: equivalent "s" with Command, typed 's' with Command and Shift. Shift is
    // considered for letters, so Command does not equal Command plus Shift and there is no match.
    // For "?" without a Shift mask, Shift is masked out on both sides.
    return lower(own[0]) == lower(key) && (wanted & kModifiers & considered) == (modifierFlags & kModifiers & considered);
}

void MenuItem::setSubmenu(std::unique_ptr<Menu> submenu) {
    // The old submenu loses its back-pointer before the assignment destroys it.
    if (submenu_) submenu_->supermenuItem_ = nullptr;
    submenu_ = std::move(submenu);
    if (submenu_) submenu_->supermenuItem_ = this;
    changed();
}

Menu::Menu(std::string title) : title_(std::move(title)) {}

Menu::~Menu() {
    // The items are destroyed after this body, so their changed() calls must not reach this menu.
    for (auto& item : items_) item->menu_ = nullptr;
}

void Menu::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void Menu::changed() {
    if (changeHandler_) changeHandler_();
}

MenuItem& Menu::addItem(std::unique_ptr<MenuItem> item) { return insertItem(std::move(item), numberOfItems()); }

MenuItem& Menu::addItemWithTitle(std::string title, Action action, std::string keyEquivalent) {
    return addItem(std::make_unique<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent)));
}

MenuItem& Menu::insertItem(std::unique_ptr<MenuItem> item, int index) {
    // Moving the unique_ptr keeps the object in place, so this reference stays valid after the
    // insert.
    MenuItem& added = *item;
    added.menu_ = this;
    // Any index outside 0 to the count, -1 included, appends.
    const int at = index >= 0 && index <= numberOfItems() ? index : numberOfItems();
    items_.insert(items_.begin() + at, std::move(item));
    changed();
    return added;
}

MenuItem& Menu::insertItemWithTitle(std::string title, Action action, std::string keyEquivalent, int index) {
    return insertItem(std::make_unique<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent)),
                      index);
}

void Menu::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) return;
    // Changed only once the item is gone, so that the owner never sees it half removed.
    std::unique_ptr<MenuItem> removed = std::move(items_[size_t(index)]);
    items_.erase(items_.begin() + index);
    removed->menu_ = nullptr;
    changed();
}

void Menu::removeItem(MenuItem& item) { removeItemAtIndex(indexOfItem(&item)); }

void Menu::removeAllItems() {
    // The items live until this function returns, so the change handler runs while they still
    // exist but are already detached.
    std::vector<std::unique_ptr<MenuItem>> removed = std::move(items_);
    items_.clear();
    for (auto& item : removed) item->menu_ = nullptr;
    changed();
}

MenuItem* Menu::itemAtIndex(int index) const {
    return index >= 0 && index < numberOfItems() ? items_[size_t(index)].get() : nullptr;
}

std::vector<MenuItem*> Menu::itemArray() const {
    std::vector<MenuItem*> out;
    for (const auto& item : items_) out.push_back(item.get());
    return out;
}

MenuItem* Menu::itemWithTitle(std::string_view title) const { return itemAtIndex(indexOfItemWithTitle(title)); }

MenuItem* Menu::itemWithTag(int tag) const { return itemAtIndex(indexOfItemWithTag(tag)); }

int Menu::indexOfItem(const MenuItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return int(i);
    return -1;
}

int Menu::indexOfItemWithTitle(std::string_view title) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->isSeparatorItem() && items_[i]->title() == title) return int(i);
    return -1;
}

int Menu::indexOfItemWithTag(int tag) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->isSeparatorItem() && items_[i]->tag() == tag) return int(i);
    return -1;
}

void Menu::update(View* origin) {
    if (delegate_) delegate_->menuNeedsUpdate(*this);
    // The delegate runs even when autoenabling is off.
    if (!autoenablesItems_) return;
    // The validators may refill the menu: walk a copy and skip what left.
    for (MenuItem* item : itemArray()) {
        // Separators and items with submenus keep their enabled state.
        if (indexOfItem(item) < 0 || item->isSeparatorItem() || item->hasSubmenu()) continue;
        MenuItemValidator* validator = validatorFor(*item, origin);
        // An item with no validator is enabled.
        const bool enabled = validator ? validator->validateMenuItem(*item) : true;
        // Checked again because the validator itself may have removed the item.
        if (indexOfItem(item) >= 0) item->setEnabled(enabled);
    }
}

bool Menu::performKeyEquivalent(char16_t key, unsigned modifierFlags, View* origin) {
    // Only this menu is updated here; each submenu updates itself in the recursive call.
    update(origin);
    for (MenuItem* item : itemArray()) {
        if (indexOfItem(item) < 0) continue;
        if (Menu* submenu = item->submenu()) {
            if (submenu->performKeyEquivalent(key, modifierFlags, origin)) return true;
        } else if (item->matchesKeyEquivalent(key, modifierFlags)) {
            // A match on a disabled item still returns true, so the key is consumed without
            // running the action.
            if (item->isEnabled()) item->performAction();
            return true;
        }
    }
    return false;
}

// The search order is the item's target, then the origin and its superviews, the origin window's
// delegate, the main window's delegate when that is a different window, and last the application
// delegate. The result is null when none of them validates.
MenuItemValidator* validatorFor(MenuItem& item, View* origin) {
    if (item.target()) return item.target();
    for (View* view = origin; view; view = view->superview())
        if (auto* validator = dynamic_cast<MenuItemValidator*>(view)) return validator;
    Window* window = origin ? origin->window() : nullptr;
    if (window)
        if (auto* validator = dynamic_cast<MenuItemValidator*>(window->delegate())) return validator;
    if (Window* main = Window::mainWindow(); main && main != window)
        if (auto* validator = dynamic_cast<MenuItemValidator*>(main->delegate())) return validator;
    return dynamic_cast<MenuItemValidator*>(Application::delegate());
}

}  // namespace appkit
