// What a view needs of the windowing backend: a native widget placed, shown
// and repainted as the view says. Each backend widget kind (the drawing view
// here, the controls built on it) supplies its own peer.
#pragma once

#include <memory>

#include "appkit/geometry.h"

namespace appkit {

class View;

class ViewPeer {
public:
    virtual ~ViewPeer() = default;

    // Places the widget inside the superview's widget (null: on its own).
    virtual void setSuperviewPeer(ViewPeer* superview) = 0;
    // The widget's rectangle in its parent, top-left origin.
    virtual void setGeometry(const Rect& topLeftRect) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setNeedsDisplay() = 0;
    // An opaque view paints every pixel, so what lies below need not be painted.
    virtual void setOpaque(bool opaque) = 0;
    virtual void setAcceptsFileDrops(bool accepts) = 0;
    virtual void setAcceptsFocus(bool accepts) = 0;
    virtual void takeFocus() = 0;
    // A disabled widget takes no input.
    virtual void setEnabled(bool enabled) = 0;
    // The view's own state changed (a control's title, value or items): the
    // widget shows it anew.
    virtual void syncFromView() {}
};

// The backend's peer for a plain drawing view: it paints through drawRect
// and hands mouse, key and drag events to the view.
std::unique_ptr<ViewPeer> makeViewPeer(View& view);

}  // namespace appkit
