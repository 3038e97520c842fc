// A pop-up button: a menu of items of which one is selected and shown. The
// selected item carries the on state (its check mark in the open menu).
// While the menu is open the button is highlighted, and its items are
// validated each time it opens (Menu::update with the button as origin).
// Choosing an item selects it and sends the item's action when it has one,
// else the button's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "appkit/control.h"
#include "appkit/menu.h"

namespace appkit {

class PopUpButton : public Control {
public:
    explicit PopUpButton(const Rect& frame);
    ~PopUpButton() override;

    // The items; changes made through the menu itself are seen too.
    Menu& menu() { return *menu_; }
    const Menu& menu() const { return *menu_; }

    // As on the platform, an item whose title is already in the menu is
    // removed before the new one goes in, and the first item added to an
    // empty menu becomes the selected one.
    void addItemWithTitle(const std::string& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void insertItemWithTitle(const std::string& title, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();

    int numberOfItems() const { return menu_->numberOfItems(); }
    std::vector<MenuItem*> itemArray() const { return menu_->itemArray(); }
    MenuItem* itemAtIndex(int index) const { return menu_->itemAtIndex(index); }
    MenuItem* itemWithTitle(const std::string& title) const { return menu_->itemWithTitle(title); }
    MenuItem* lastItem() const { return menu_->itemAtIndex(numberOfItems() - 1); }
    int indexOfItem(const MenuItem* item) const { return menu_->indexOfItem(item); }
    int indexOfItemWithTag(int tag) const { return menu_->indexOfItemWithTag(tag); }
    int indexOfItemWithTitle(const std::string& title) const { return menu_->indexOfItemWithTitle(title); }

    // An index outside the items (-1) leaves nothing selected.
    void selectItemAtIndex(int index);
    void selectItem(MenuItem* item);
    // A tag that is not in the pop-up deselects it, and answers false.
    bool selectItemWithTag(int tag);
    // False, and the selection unchanged, when no item has the title.
    bool selectItemWithTitle(const std::string& title);
    MenuItem* selectedItem() const { return selected_; }
    int indexOfSelectedItem() const { return menu_->indexOfItem(selected_); }
    std::string titleOfSelectedItem() const { return selected_ ? selected_->title() : std::string(); }

    // The value is the selected index.
    PropertyValue objectValue() const override { return indexOfSelectedItem(); }
    void setObjectValue(const PropertyValue& value) override { selectItemAtIndex(appkit::intValue(value)); }

    // For the backend: the menu is about to open (highlight, then
    // validation) and has closed.
    void menuWillOpen();
    void menuDidClose();
    // The user chose an item of the open menu.
    void chooseItem(MenuItem& item);

private:
    void menuChanged();
    void addTitled(const std::string& title, int index);

    std::unique_ptr<Menu> menu_;
    MenuItem* selected_ = nullptr;
    int itemCount_ = 0;  // the count at the last change, to see the first item arrive
};

std::unique_ptr<ViewPeer> makePopUpButtonPeer(PopUpButton& button);

}  // namespace appkit
