// Boxes: a titled frame around a group of views, and a view with pages of
// which one shows at a time (a tab view).
#pragma once

#include <string>
#include <vector>

#include "appkit/view.h"

namespace appkit {

// The subviews of a box lie in the box's own coordinates, under the title.
class Box : public View {
public:
    explicit Box(const Rect& frame);

    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }

private:
    std::string title_;
};

// Each item is a page: a view filling the content area. With tabs, a row of
// labelled tabs along the top edge selects the page; without, only the
// program does.
class TabView : public View {
public:
    enum class Type { TopTabs, NoTabs };

    explicit TabView(const Rect& frame, Type type = Type::TopTabs);

    Type type() const { return type_; }
    // Adds a page, hidden unless it is the first, and answers its view.
    View& addTabViewItem(const std::string& label);
    int numberOfTabViewItems() const { return int(items_.size()); }
    View& viewOfTabViewItem(int index) const { return *items_.at(size_t(index)).view; }
    const std::string& labelOfTabViewItem(int index) const { return items_.at(size_t(index)).label; }

    // An index outside the items changes nothing.
    void selectTabViewItemAtIndex(int index);
    int indexOfSelectedTabViewItem() const { return selected_; }

    // Where the pages lie, in the tab view's coordinates.
    Rect contentRect() const;
    // The height of the row of tabs.
    static constexpr float kTabHeight = 24;

private:
    struct Item {
        std::string label;
        View* view;
    };
    Type type_;
    std::vector<Item> items_;
    int selected_ = -1;
};

std::unique_ptr<ViewPeer> makeBoxPeer(Box& box);
std::unique_ptr<ViewPeer> makeTabViewPeer(TabView& tabView);

}  // namespace appkit
