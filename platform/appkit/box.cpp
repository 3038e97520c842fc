/*
 * Box and TabView are views whose backend widget comes from a peer factory, and every change to a
 * title, the page list or the selection ends in syncFromView so the widget shows it. TabView keeps
 * its pages as ordinary subviews sized to contentRect, and it shows only the selected page by
 * hiding all the others.
 */
#include "appkit/box.h"

#include <algorithm>

namespace appkit {

Box::Box(const Rect& frame) : View(frame, makeBoxPeer(*this)) { peer().syncFromView(); }

void Box::setTitle(const std::string& title) {
    title_ = title;
    peer().syncFromView();
}

TabView::TabView(const Rect& frame, Type type) : View(frame, makeTabViewPeer(*this)), type_(type) {
    peer().syncFromView();
}

Rect TabView::contentRect() const {
    const Rect b = bounds();
    if (type_ == Type::NoTabs) return b;
    // The tab row comes off the height. For example, a frame 200 high gives pages 176 high, and a
    // frame lower than 24 gives height 0 rather than a negative one.
    return {0, 0, b.size.width, std::max(b.size.height - kTabHeight, 0.0f)};
}

View& TabView::addTabViewItem(const std::string& label) {
    auto view = std::make_unique<View>(contentRect());
    view->setAutoresizingMask(WidthSizable | HeightSizable);
    View& page = addSubview(std::move(view));
    // The pointer refers to the subview that addSubview now owns, so it stays valid while the tab
    // view keeps its subviews.
    items_.push_back({label, &page});
    // The first page becomes selected and stays visible, and each later page starts hidden.
    if (selected_ < 0) {
        selected_ = 0;
    } else {
        page.setHidden(true);
    }
    peer().syncFromView();
    return page;
}

void TabView::selectTabViewItemAtIndex(int index) {
    if (index < 0 || index >= numberOfTabViewItems()) return;
    selected_ = index;
    for (int i = 0; i < numberOfTabViewItems(); ++i) items_[size_t(i)].view->setHidden(i != index);
    peer().syncFromView();
}

}  // namespace appkit
