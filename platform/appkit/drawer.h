// A drawer: a panel that slides out from an edge of its window and holds a
// content view. Opening and closing each pass through their middle state
// for at least one turn of the event loop, so that callers see the four
// states in order; the content shows only while the drawer is open.
#pragma once

#include <memory>

#include "appkit/geometry.h"
#include "appkit/view.h"
#include "appkit/window.h"

namespace appkit {

enum class RectEdge { MinX, MinY, MaxX, MaxY };

class Drawer {
public:
    enum State : int { Closed = 0, Opening = 1, Open = 2, Closing = 3 };

    Drawer(Size contentSize, RectEdge preferredEdge);
    ~Drawer();
    Drawer(const Drawer&) = delete;
    Drawer& operator=(const Drawer&) = delete;

    // The panel is part of the window: the window system's title bar the
    // panel gets names the window, whatever it is named later.
    void setParentWindow(Window* parent) {
        parent_ = parent;
        panel_->setParentWindow(parent);
    }
    Window* parentWindow() const { return parent_; }
    View& contentView() { return panel_->contentView(); }
    Size contentSize() const { return contentSize_; }
    RectEdge edge() const { return edge_; }

    int state() const { return state_; }
    // Nothing without a parent window, or when already open or opening.
    void open();
    void close();
    // Closes an open or opening drawer, opens a closed or closing one.
    void toggle();

    // The panel the content lives in, placed against the parent's edge.
    Window& panel() { return *panel_; }

private:
    void place();
    void settle(State from, State to);

    Size contentSize_;
    RectEdge edge_;
    Window* parent_ = nullptr;
    std::unique_ptr<Window> panel_;
    State state_ = Closed;
    // Work posted to the event loop finds the drawer gone through this.
    std::shared_ptr<Drawer*> self_;
};

}  // namespace appkit
