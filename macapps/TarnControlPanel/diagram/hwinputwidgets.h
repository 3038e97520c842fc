// The boxes on the diagram's left: the SDI inputs and the reference input,
// triangles pointing right, and the analog input, an arrow. Each shows its
// name and the format it receives.
#pragma once

#include "TarnControlPanel/diagram/hwwidget.h"

class HWInputWidget : public HWWidget {
public:
    explicit HWInputWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {110, 50}; }
    static appkit::Point getCenterOffset() { return {0, 32}; }

    // "SDI In" for index 0 or less, else "SDI In <index>".
    void setIndex(int32_t index) override;
    appkit::Point positionForOutput(int index) const override;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
};

class HWGenlockWidget : public HWWidget {
public:
    explicit HWGenlockWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {110, 50}; }
    static appkit::Point getCenterOffset() { return {0, 32}; }

    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;
};

class HWAnalogInputWidget : public HWWidget {
public:
    explicit HWAnalogInputWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {110, 50}; }
    static appkit::Point getCenterOffset() { return {0, 31}; }

    // Always "Analog In".
    void setIndex(int32_t index) override;
    // Red against the green of the diagram's colours: a reddish colour
    // keeps its red and loses green and blue, any other loses red.
    void setWidgetBodyColor(appkit::Color color) override;
    // Whether every proc-amp control is at unity; away from it the outline
    // turns dark red.
    void setUnityFlag(bool unity);
    bool unityFlag() const { return m_bUnityFlag; }
    appkit::Point positionForOutput(int index) const override;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;

private:
    bool m_bUnityFlag = true;
};
