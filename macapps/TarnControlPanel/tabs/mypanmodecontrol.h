// The 2K Crop tab's picture of pan mode: the 2K frame to scale, with the
// window the card sends out drawn over it. The user drags the window with
// the mouse; Shift held at the start of a drag keeps it to one axis. The
// control sends its action on every step of a drag and at its end.
#pragma once

#include "appkit/color.h"
#include "appkit/control.h"
#include "appkit/cursor.h"

class MyPanModeControl : public appkit::Control {
public:
    explicit MyPanModeControl(const appkit::Rect& frame);

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return false; }

    // The frame's size and the window's; a change re-fits the offset.
    void setFrameGeometries(appkit::Size primary, appkit::Size secondary);
    // Ignored while a drag is in progress, so that a poll never moves the
    // window from under the mouse.
    void setOffset(appkit::Point offset);
    // The window's top-left corner in frame pixels, inside the frame.
    appkit::Point offset() const;
    appkit::Point constrainOffset(appkit::Point offset) const;
    // Where the frame and the window are drawn, in the view's (flipped)
    // coordinates.
    void controlRectPrimary(appkit::Rect* primary, appkit::Rect* secondary) const;

    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
    void mouseDown(const appkit::Event& event) override;
    void mouseDragged(const appkit::Event& event) override;
    void mouseUp(const appkit::Event& event) override;
    void resetCursorRects() override;

    bool isDragging() const { return m_bDragging; }

private:
    enum ConstrainType : int32_t { kNotDecided = 0, kFree = 1, kHorizontal = 2, kVertical = 3 };

    appkit::Point m_offset;
    appkit::Size m_primarySize{2048, 1556};
    appkit::Size m_secondarySize{0, 0};
    appkit::Color m_primaryColor = appkit::Color::blackColor();
    appkit::Color m_secondaryColor = appkit::Color::greenColor();
    appkit::Color m_disableColor = appkit::Color::lightGrayColor();
    appkit::Cursor m_cursor = appkit::Cursor::closedHandCursor();
    bool m_bDragging = false;
    int32_t m_constrainType = kNotDecided;
};
