// A titled window holding one content view. Frames are in screen
// coordinates, y up from the bottom of the screen; the frame is the content
// rectangle (the layer draws no title bar of its own).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "appkit/geometry.h"
#include "appkit/view.h"

namespace appkit {

class Window;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    // The zoom button: the frame the window would take.
    virtual bool windowShouldZoom(Window&, const Rect& /*newFrame*/) { return true; }
    // The user drags the window's size: the size to take instead.
    virtual Size windowWillResize(Window&, Size proposed) { return proposed; }
    virtual void windowDidBecomeMain(Window&) {}
    virtual void windowDidResignMain(Window&) {}
};

class Window {
public:
    explicit Window(const Rect& contentRect);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setTitle(const std::string& title);
    std::string title() const;

    Rect frame() const;
    // Applied at once; `display` repaints now, `animate` is taken as no.
    void setFrame(const Rect& frame, bool display, bool animate = false);
    // Keeps the lower-left corner.
    void setContentSize(Size size);
    void setContentMinSize(Size size);
    void setContentMaxSize(Size size);
    View& contentView() { return *contentView_; }

    void setDelegate(WindowDelegate* delegate);
    WindowDelegate* delegate() const;

    void makeKeyAndOrderFront();
    void orderOut();
    bool isVisible() const;
    bool isMainWindow() const;
    // The window whose document or controller the user works in; a sheet's
    // parent stays main while the sheet is up.
    static Window* mainWindow();

    // The close button: asks the delegate, then closes.
    void performClose();
    // Escape closes the window as its close button does: a window of
    // settings that take effect as they are made has no Cancel to press.
    void setClosesOnEscape(bool closes) { closesOnEscape_ = closes; }
    bool closesOnEscape() const { return closesOnEscape_; }
    // Closes without asking; the application may end with its last window.
    void close();
    // The zoom button: toggles between the standard frame and the user's.
    void performZoom();
    // The largest frame that stands wholly on the screen: its visible area
    // below this window's title and menu bar; empty without a screen.
    Rect standardFrame() const;
    // The application's main menu as a bar along the top edge, above the
    // content (the frame stays the content's rectangle).
    void setShowsMainMenu(bool shows);
    bool showsMainMenu() const;

    // Qt windows show no resize indicator, so hiding it is always satisfied.
    void setShowsResizeIndicator(bool shows);
    bool showsResizeIndicator() const;

    void invalidateCursorRectsForView(View& view) { view.invalidateCursorRects(); }
    // The view that receives key events, when it accepts them.
    void makeFirstResponder(View& view);

    // Shows `sheet` modal for this window until endSheet; ending does not
    // hide it (orderOut does).
    void beginSheet(Window& sheet);
    void endSheet(Window& sheet);
    Window* attachedSheet() const;
    Window* sheetParent() const;

    // A window that is part of another (a drawer's panel): the other stays
    // main while this one has the keys, as a click into a drawer leaves its
    // window main, and the part carries the other's title as it changes.
    // Forgotten when the parent goes.
    void setParentWindow(Window* parent);
    Window* parentWindow() const;

    // For the backend.
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<View> contentView_;
    bool closesOnEscape_ = false;
};

}  // namespace appkit
