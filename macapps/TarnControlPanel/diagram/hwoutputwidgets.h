// The boxes on the diagram's right: the SDI outputs, triangles pointing
// right, and the analog output, an arrow, each with its name and the
// format it sends out.
#pragma once

#include "TarnControlPanel/diagram/hwwidget.h"

class HWDigitalOutputWidget : public HWWidget {
public:
    explicit HWDigitalOutputWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {110, 50}; }
    static appkit::Point getCenterOffset() { return {0, 32}; }

    // "SDI Out" for index 0 or less, else "SDI Out <index>".
    void setIndex(int32_t index) override;
    appkit::Point positionForInput(int index) const override;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
};

class HWAnalogOutputWidget : public HWWidget {
public:
    explicit HWAnalogOutputWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {110, 56}; }
    static appkit::Point getCenterOffset() { return {0, 38}; }

    // Takes the red down to 0.85, setting the arrow apart from the boxes
    // of the same class.
    void setWidgetBodyColor(appkit::Color color) override;
    appkit::Point positionForInput(int index) const override;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
};
