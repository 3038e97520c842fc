// The frame buffer, the tall box in the middle of the diagram that every
// line meets, with the card's format and its status captions; and the
// pan-mode (2K crop) strip laid over its right margin on 2K boards. Both
// take their connection points from the frame-buffer icon's rectangle.
#pragma once

#include "TarnControlPanel/diagram/hwwidget.h"

class HWFrameBufferWidget : public HWWidget {
public:
    explicit HWFrameBufferWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {100, 141}; }
    static appkit::Point getCenterOffset() { return {50, 66}; }

    appkit::Point positionForInput(int index) const override;
    appkit::Point positionForOutput(int index) const override;
    // The body in the box's coordinates: where a bitstream may be dropped.
    appkit::Rect widgetRect() const;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
};

class HWPanModeWidget : public HWWidget {
public:
    explicit HWPanModeWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {20, 141}; }
    static appkit::Point getCenterOffset() { return {10, 66}; }

    appkit::Point positionForInput(int index) const override;
    appkit::Point positionForOutput(int index) const override;
    appkit::Rect widgetRect() const;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
};
