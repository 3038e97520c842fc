/*
 * Each view owns its subviews and a peer widget. Frames are in the superview's coordinates, y up
 * unless the superview is flipped, and syncGeometry turns them into the top-left rectangle the
 * peer takes relative to its parent peer. setFrame resyncs, lets each child autoresize against the
 * old size, then calls frameDidChange. Unhandled mouse and key events bubble up to the superview,
 * while key equivalents go down to visible subviews. Tracking rectangles, lazily rebuilt cursor
 * rectangles and refusing drag defaults also live here.
 */
#include "appkit/view.h"

#include <algorithm>
#include <cmath>

namespace appkit {

// Without a superview the peer is placed at the origin with the view's own size.
View::View(const Rect& frame) : frame_(frame) {
    peer_ = makeViewPeer(*this);
    syncGeometry();
}

View::View(const Rect& frame, std::unique_ptr<ViewPeer> peer) : frame_(frame), peer_(std::move(peer)) {
    syncGeometry();
}

View::~View() {
    // Subviews' widgets go before this view's own, which holds them.
    subviews_.clear();
    peer_.reset();
}

// Raw pointers for looking; the view keeps ownership.
std::vector<View*> View::subviews() const {
    std::vector<View*> out;
    for (const auto& view : subviews_) out.push_back(view.get());
    return out;
}

Window* View::window() const {
    // Only the root view carries window_, so the walk climbs to it.
    const View* root = this;
    while (root->superview_) root = root->superview_;
    return root->window_;
}

void View::adopt(std::unique_ptr<View> view) {
    View& child = *view;
    // superview_ is set and the peer parented before syncGeometry, which reads the superview's
    // flipping and height.
    child.superview_ = this;
    subviews_.push_back(std::move(view));
    child.peer_->setSuperviewPeer(peer_.get());
    child.peer_->setAcceptsFocus(child.acceptsFirstResponder());
    child.peer_->setOpaque(child.isOpaque());
    child.syncGeometry();
    child.peer_->setVisible(!child.hidden_);
}

void View::syncGeometry() {
    const bool superFlipped = superview_ && superview_->isFlipped();
    // With no superview its own height is passed but unused, since the rectangle starts at the
    // origin.
    const float superHeight = superview_ ? superview_->frame_.size.height : frame_.size.height;
    peer_->setGeometry(superview_ ? topLeftRectForFrame(frame_, superFlipped, superHeight) : Rect{{0, 0}, frame_.size});
}

void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    const Rect old = frame_;
    frame_ = frame;
    syncGeometry();
    // Children autoresize only when the size changed; a pure move leaves them as they are.
    if (!(old.size == frame.size)) {
        for (const auto& child : subviews_) child->resizeWithOldSuperviewSize(old.size);
        // Below an unflipped view the widgets hang from the top edge, which moved.
        if (!isFlipped())
            for (const auto& child : subviews_) child->syncGeometry();
    }
    // Cursor rectangles are invalidated on moves as well as resizes.
    cursorRectsValid_ = false;
    frameDidChange();
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
    // Relies on superview_ being set, as it is for every child setFrame reaches.
    const Size newSize = superview_->frame_.size;
    // One axis: the lower margin, the size and the upper margin, each flexible
    // or not; the flexible ones share the change in proportion to their sizes.
    const auto share = [](float oldTotal, float newTotal, float& position, float& length, bool lowFlexible,
                          bool sizeFlexible, bool highFlexible) {
        // The upper margin is what remains of the old total after the position and the length.
        const float parts[3] = {position, length, oldTotal - position - length};
        const bool flexible[3] = {lowFlexible, sizeFlexible, highFlexible};
        int count = 0;
        float total = 0;
        for (int i = 0; i < 3; ++i) {
            if (!flexible[i]) continue;
            ++count;
            total += std::max(parts[i], 0.0f);
        }
        if (count == 0) return;
        const float change = newTotal - oldTotal;
        float grow[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // Negative parts count as zero; with no size among the flexible parts the change
            // splits evenly. Example: width 100 to 150, x 20, width 60, width and upper margin
            // flexible: total 80, the width grows 37.5 and the upper margin 12.5.
            if (flexible[i]) grow[i] = total > 0 ? change * std::max(parts[i], 0.0f) / total : change / count;
        }
        position += grow[0];
        // The upper margin's share is not stored: it follows from position and length. The length
        // never goes below zero.
        length = std::max(length + grow[1], 0.0f);
    };
    Rect frame = frame_;
    const unsigned m = autoresizingMask_;
    share(oldSize.width, newSize.width, frame.origin.x, frame.size.width, m & MinXMargin, m & WidthSizable,
          m & MaxXMargin);
    share(oldSize.height, newSize.height, frame.origin.y, frame.size.height, m & MinYMargin, m & HeightSizable,
          m & MaxYMargin);
    // setFrame then resizes this view's own children in turn.
    if (!(frame == frame_)) setFrame(frame);
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    peer_->setVisible(!hidden);
}

void View::setNeedsDisplay(bool needed) {
    // false is ignored; nothing cancels a pending redraw.
    if (needed) peer_->setNeedsDisplay();
}

Point View::toSuperview(Point p) const {
    const bool superFlipped = superview_ && superview_->isFlipped();
    if (isFlipped() == superFlipped) return {frame_.origin.x + p.x, frame_.origin.y + p.y};
    // Orientations differ: y is mirrored within the frame. Example: origin y 10, height 40, point
    // y 5 gives 45.
    return {frame_.origin.x + p.x, frame_.maxY() - p.y};
}

Point View::fromSuperview(Point p) const {
    const bool superFlipped = superview_ && superview_->isFlipped();
    if (isFlipped() == superFlipped) return {p.x - frame_.origin.x, p.y - frame_.origin.y};
    return {p.x - frame_.origin.x, frame_.maxY() - p.y};
}

Point View::toWindow(Point p) const {
    // Applies every view's conversion up to and including the root, ending in the space the root's
    // frame is given in.
    for (const View* v = this; v; v = v->superview_) p = v->toSuperview(p);
    return p;
}

Point View::fromWindow(Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    // Converts from the root downward, the reverse of toWindow.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

Point View::convertPointFromView(Point point, const View* from) const {
    // A null view means the point is already in window coordinates.
    return fromWindow(from ? from->toWindow(point) : point);
}

Point View::convertPointToView(Point point, const View* to) const {
    const Point inWindow = toWindow(point);
    return to ? to->fromWindow(inWindow) : inWindow;
}

Rect View::convertRectFromView(const Rect& rect, const View* from) const {
    const Point a = convertPointFromView(rect.origin, from);
    const Point b = convertPointFromView({rect.maxX(), rect.maxY()}, from);
    // Only two corners are converted; min and abs keep the rectangle upright when a flip swaps
    // them.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::mouseDown(const Event& event) {
    // Unhandled clicks bubble to the superview.
    if (superview_) superview_->mouseDown(event);
}

void View::mouseDragged(const Event& event) {
    if (superview_) superview_->mouseDragged(event);
}

void View::mouseUp(const Event& event) {
    if (superview_) superview_->mouseUp(event);
}

void View::mouseEntered(const Event&) {}

void View::mouseExited(const Event&) {}

int View::addTrackingRect(const Rect& rect, bool assumeInside) {
    // Tags increase from the last one handed out and are never reused.
    trackingRects_.push_back({++lastTrackingTag_, rect, assumeInside});
    return lastTrackingTag_;
}

void View::removeTrackingRect(int tag) {
    // An unknown tag removes nothing.
    std::erase_if(trackingRects_, [tag](const TrackingRect& t) { return t.tag == tag; });
}

void View::mouseMovedTo(Point point, const Event& event) { trackMouse(point, event); }

// Leaving the view counts as outside every rectangle, so each entered one gets mouseExited.
void View::mouseLeft(const Event& event) { trackMouse(std::nullopt, event); }

void View::trackMouse(std::optional<Point> point, const Event& event) {
    // Entering or leaving one rectangle may add or remove others: walk a copy
    // of the tags and look each one up again.
    std::vector<int> tags;
    for (const auto& t : trackingRects_) tags.push_back(t.tag);
    for (int tag : tags) {
        auto it = std::find_if(trackingRects_.begin(), trackingRects_.end(),
                               [tag](const TrackingRect& t) { return t.tag == tag; });
        if (it == trackingRects_.end()) continue;
        const bool inside = point && it->rect.contains(*point);
        // Only a change between inside and outside sends an event.
        if (inside == it->inside) continue;
        it->inside = inside;
        inside ? mouseEntered(event) : mouseExited(event);
    }
}

void View::keyDown(const Event& event) {
    if (superview_) superview_->keyDown(event);
}

void View::keyUp(const Event& event) {
    if (superview_) superview_->keyUp(event);
}

bool View::performKeyEquivalent(char16_t key, unsigned modifierFlags) {
    // The first visible subview in adoption order that handles the key wins; the view itself
    // handles none.
    for (const auto& view : subviews_)
        if (!view->isHidden() && view->performKeyEquivalent(key, modifierFlags)) return true;
    return false;
}

// Later rectangles win where they overlap, since cursorAt searches from the back.
void View::addCursorRect(const Rect& rect, const Cursor& cursor) { cursorRects_.push_back({rect, cursor}); }

void View::invalidateCursorRects() { cursorRectsValid_ = false; }

std::optional<Cursor> View::cursorAt(Point point) {
    // After invalidation the list is emptied and rebuilt once, by resetCursorRects calling
    // addCursorRect.
    if (!cursorRectsValid_) {
        cursorRects_.clear();
        cursorRectsValid_ = true;
        resetCursorRects();
    }
    for (auto it = cursorRects_.rbegin(); it != cursorRects_.rend(); ++it)
        if (it->rect.contains(point)) return it->cursor;
    return std::nullopt;
}

void View::registerForDraggedFilenames() {
    acceptsFileDrags_ = true;
    // Both the flag and the widget must know, so that drops reach the view.
    peer_->setAcceptsFileDrops(true);
}

// By default the view refuses every drag; performDragOperation below answers false too.
unsigned View::draggingEntered(const DraggingInfo&) { return DragOperationNone; }

void View::draggingExited(const DraggingInfo&) {}

bool View::performDragOperation(const DraggingInfo&) { return false; }

void View::concludeDragOperation(const DraggingInfo&) {}

}  // namespace appkit
