/*
 * Keeps a drawer panel against one edge of its parent window and steps it through closed, opening,
 * open and closing. open and close set the middle state at once and post the final one to the
 * event loop. The posted work reaches the drawer through a shared pointer that the destructor
 * clears, and place sets the frame only when the open state arrives.
 */
#include "appkit/drawer.h"

#include <algorithm>

#include "appkit/application.h"

namespace appkit {

Drawer::Drawer(Size contentSize, RectEdge preferredEdge)
    : contentSize_(contentSize),
      edge_(preferredEdge),
      panel_(std::make_unique<Window>(Rect{{0, 0}, contentSize})),
      self_(std::make_shared<Drawer*>(this)) {}

Drawer::~Drawer() { *self_ = nullptr; }

// Side edges clamp the height to the parent's and line up the tops (y up); lower and upper edges
// clamp the width and line up the left edges. For a parent at (100,100,400,300) and content
// 200×500 at MaxX, the frame is (500,100,200,300).
void Drawer::place() {
    const Rect parent = parent_->frame();
    Rect frame{{0, 0}, contentSize_};
    switch (edge_) {
        case RectEdge::MaxX:
        case RectEdge::MinX:
            frame.size.height = std::min(contentSize_.height, parent.size.height);
            frame.origin.x = edge_ == RectEdge::MaxX ? parent.origin.x + parent.size.width : parent.origin.x - frame.size.width;
            frame.origin.y = parent.origin.y + parent.size.height - frame.size.height;
            break;
        case RectEdge::MinY:
        case RectEdge::MaxY:
            frame.size.width = std::min(contentSize_.width, parent.size.width);
            frame.origin.x = parent.origin.x;
            frame.origin.y = edge_ == RectEdge::MinY ? parent.origin.y - frame.size.height : parent.origin.y + parent.size.height;
            break;
    }
    panel_->setFrame(frame, false);
}

// The movement itself is instant; the middle state lasts until the event
// loop comes round.
void Drawer::settle(State from, State to) {
    state_ = from;
    Application::post([self = self_, from, to] {
        Drawer* drawer = *self;
        // The step is dropped when the drawer is gone or a later call moved the state on. Opening
        // while closing is one case: the state is then Opening, so the posted Closing-to-Closed
        // step does nothing.
        if (drawer == nullptr || drawer->state_ != from) return;
        drawer->state_ = to;
        if (to == Open) {
            drawer->place();
            drawer->panel_->makeKeyAndOrderFront();
            if (drawer->parent_ != nullptr) drawer->parent_->makeKeyAndOrderFront();
        }
    });
}

void Drawer::open() {
    if (parent_ == nullptr || state_ == Open || state_ == Opening) return;
    settle(Opening, Open);
}

void Drawer::close() {
    if (state_ == Closed || state_ == Closing) return;
    panel_->orderOut();
    settle(Closing, Closed);
}

void Drawer::toggle() {
    if (state_ == Open || state_ == Opening) {
        close();
    } else {
        open();
    }
}

}  // namespace appkit
