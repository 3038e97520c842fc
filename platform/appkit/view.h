// A rectangle of a window that draws itself and takes mouse, key and drag
// events. A view's frame is in its superview's coordinates, y up unless the
// superview is flipped; its bounds always start at (0, 0). A superview owns
// its subviews.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "appkit/cursor.h"
#include "appkit/dragging.h"
#include "appkit/event.h"
#include "appkit/geometry.h"
#include "appkit/graphicscontext.h"
#include "appkit/object.h"
#include "appkit/viewpeer.h"

namespace appkit {

class Menu;
class Window;

class View : public Object {
public:
    // How a subview follows a change of its superview's size: the flexible
    // parts share the change in proportion to their sizes.
    enum AutoresizingMask : unsigned {
        NotSizable = 0,
        MinXMargin = 1,
        WidthSizable = 2,
        MaxXMargin = 4,
        MinYMargin = 8,
        HeightSizable = 16,
        MaxYMargin = 32,
    };

    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
    void setFrameSize(Size size) { setFrame({frame_.origin, size}); }
    Rect bounds() const { return {{0, 0}, frame_.size}; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    unsigned autoresizingMask() const { return autoresizingMask_; }

    // Adds a subview on top of the others and answers it.
    template <typename T>
    T& addSubview(std::unique_ptr<T> view) {
        T& added = *view;
        adopt(std::move(view));
        return added;
    }
    View* superview() const { return superview_; }
    std::vector<View*> subviews() const;
    Window* window() const;

    void setHidden(bool hidden);
    bool isHidden() const { return hidden_; }
    // Asks for drawRect at the next repaint.
    void setNeedsDisplay(bool needed = true);

    // Conversion between views of one window; a null view stands for the
    // window's own coordinates (those of its content view).
    Point convertPointFromView(Point point, const View* from) const;
    Point convertPointToView(Point point, const View* to) const;
    Rect convertRectFromView(const Rect& rect, const View* from) const;

    virtual bool isFlipped() const { return false; }
    virtual bool isOpaque() const { return false; }
    virtual void drawRect(GraphicsContext& context, const Rect& dirtyRect);
    // Called after every change of the frame (setting the same frame is none).
    virtual void frameDidChange() {}

    // Mouse events; by default a view hands them to its superview.
    virtual void mouseDown(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseUp(const Event& event);
    // Sent to the view when the mouse crosses one of its tracking rectangles.
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    // Answers a tag above 0.
    int addTrackingRect(const Rect& rect, bool assumeInside);
    void removeTrackingRect(int tag);

    // Key events reach the focused view that accepts them; by default a view
    // hands them to its superview.
    virtual bool acceptsFirstResponder() const { return false; }
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    // A key typed in the window is offered to every shown view before the
    // focused one sees it, so that a sheet's Return presses its default
    // button; true when a view acted. By default the subviews are asked.
    virtual bool performKeyEquivalent(char16_t key, unsigned modifierFlags);

    // Cursor rectangles are asked for again (resetCursorRects) the first time
    // they are needed after an invalidation or a frame change.
    virtual void resetCursorRects() {}
    void addCursorRect(const Rect& rect, const Cursor& cursor);
    void invalidateCursorRects();
    // The cursor over a point of the view, if a cursor rectangle covers it.
    std::optional<Cursor> cursorAt(Point point);

    // The menu a right click (or a click with Control held) opens over the
    // view; the view does not own it. Null: none.
    void setMenu(Menu* menu) { menu_ = menu; }
    Menu* menu() const { return menu_; }

    // File drags: a view that registered is offered drags of file names.
    void registerForDraggedFilenames();
    bool isRegisteredForDraggedFilenames() const { return acceptsFileDrags_; }
    virtual unsigned draggingEntered(const DraggingInfo& info);
    virtual void draggingExited(const DraggingInfo& info);
    virtual bool performDragOperation(const DraggingInfo& info);
    virtual void concludeDragOperation(const DraggingInfo& info);

    // For the backend: the peer, and the mouse seen moving inside the view
    // (own coordinates) or leaving it, which drives the tracking rectangles.
    ViewPeer& peer() { return *peer_; }
    void mouseMovedTo(Point point, const Event& event);
    void mouseLeft(const Event& event);

protected:
    // For views whose backend widget is of another kind.
    View(const Rect& frame, std::unique_ptr<ViewPeer> peer);

private:
    friend class Window;
    struct TrackingRect {
        int tag;
        Rect rect;
        bool inside;
    };
    struct CursorRect {
        Rect rect;
        Cursor cursor;
    };

    void adopt(std::unique_ptr<View> view);
    void syncGeometry();
    void resizeWithOldSuperviewSize(Size oldSize);
    // Sends entered and exited for the tracking rectangles the mouse crossed;
    // no point means the mouse left the view.
    void trackMouse(std::optional<Point> point, const Event& event);
    Point toSuperview(Point point) const;
    Point fromSuperview(Point point) const;
    Point toWindow(Point point) const;
    Point fromWindow(Point point) const;

    Rect frame_;
    unsigned autoresizingMask_ = NotSizable;
    bool hidden_ = false;
    bool acceptsFileDrags_ = false;
    View* superview_ = nullptr;
    Window* window_ = nullptr;  // set on a window's content view only
    std::vector<std::unique_ptr<View>> subviews_;
    std::vector<TrackingRect> trackingRects_;
    int lastTrackingTag_ = 0;
    std::vector<CursorRect> cursorRects_;
    bool cursorRectsValid_ = false;
    Menu* menu_ = nullptr;
    std::unique_ptr<ViewPeer> peer_;
};

}  // namespace appkit
