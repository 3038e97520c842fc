/*
 * Owns its menu and keeps selected_ in step with it through the menu's change handler: each change
 * rechecks the selection, and the first item to arrive in an empty pop-up is selected. Selecting
 * moves the on state from the previous item to the new one. The backend calls chooseItem, which
 * checks the item before selecting it and sending an action.
 */
#include "appkit/popupbutton.h"

#include "appkit/button.h"

namespace appkit {

PopUpButton::PopUpButton(const Rect& frame)
    : Control(frame, makePopUpButtonPeer(*this)), menu_(std::make_unique<Menu>()) {
    // The handler captures this; the destructor clears it so the menu's teardown never calls back
    // into the button.
    menu_->setChangeHandler([this] { menuChanged(); });
    stateChanged();
}

PopUpButton::~PopUpButton() { menu_->setChangeHandler({}); }

void PopUpButton::menuChanged() {
    // indexOfItem compares pointers only, so a selected item that was removed is caught here and
    // forgotten.
    if (selected_ && menu_->indexOfItem(selected_) < 0) selected_ = nullptr;
    const int count = numberOfItems();
    // itemCount_ is updated before selecting because setState calls back into menuChanged; the
    // nested call then sees a count above zero and only refreshes, without selecting again.
    if (itemCount_ == 0 && count > 0 && !selected_) {
        itemCount_ = count;
        selectItemAtIndex(0);
        return;
    }
    itemCount_ = count;
    stateChanged();
}

void PopUpButton::addTitled(const std::string& title, int index) {
    const int existing = menu_->indexOfItemWithTitle(title);
    if (existing >= 0) {
        menu_->removeItemAtIndex(existing);
        // With items A, B, C, inserting "A" at 2 removes A at 0, so index becomes 1 and the new A
        // lands just before C, as asked.
        if (index > existing) --index;
    }
    menu_->insertItemWithTitle(title, {}, {}, index);
}

// -1 appends, following the menu's rule for indexes out of range.
void PopUpButton::addItemWithTitle(const std::string& title) { addTitled(title, -1); }

void PopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
    for (const auto& title : titles) addItemWithTitle(title);
}

void PopUpButton::insertItemWithTitle(const std::string& title, int index) { addTitled(title, index); }

void PopUpButton::removeItemAtIndex(int index) { menu_->removeItemAtIndex(index); }

void PopUpButton::removeAllItems() { menu_->removeAllItems(); }

void PopUpButton::selectItemAtIndex(int index) { selectItem(menu_->itemAtIndex(index)); }

void PopUpButton::selectItem(MenuItem* item) {
    // An item of another menu, or a separator, selects nothing.
    if (item && (menu_->indexOfItem(item) < 0 || item->isSeparatorItem())) item = nullptr;
    MenuItem* previous = selected_;
    selected_ = item;
    // The item states change through the menu, which calls menuChanged.
    if (previous && previous != item) previous->setState(OffState);
    if (item) item->setState(OnState);
    stateChanged();
}

bool PopUpButton::selectItemWithTag(int tag) {
    const int index = menu_->indexOfItemWithTag(tag);
    // A missing tag gives -1, which deselects.
    selectItemAtIndex(index);
    return index >= 0;
}

bool PopUpButton::selectItemWithTitle(const std::string& title) {
    const int index = menu_->indexOfItemWithTitle(title);
    if (index < 0) return false;
    selectItemAtIndex(index);
    return true;
}

void PopUpButton::menuWillOpen() {
    highlight(true);
    menu_->update(this);
}

void PopUpButton::menuDidClose() { highlight(false); }

void PopUpButton::chooseItem(MenuItem& item) {
    if (menu_->indexOfItem(&item) < 0 || !item.isEnabled() || item.isSeparatorItem()) return;
    selectItem(&item);
    // The item's own action goes first; the button's action is sent only when the item has none.
    if (!item.performAction()) sendAction();
}

}  // namespace appkit
