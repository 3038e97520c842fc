// An up-, down- or cross-converter on an input or output path: a trapezoid
// or rectangle with two small pictures, the source format's on the left and
// the result's on the right, each in its path's colour. The controller
// hides it (transparent: it draws nothing and takes no click) while its
// path does not convert.
#pragma once

#include "TarnControlPanel/diagram/hwwidget.h"

enum ConverterType : int {
    kDownConvert = 0,   // to a narrower or equally wide format, not both HD
    kUpConvert = 1,     // to a wider format, not both HD
    k720To1080 = 2,     // to a wider format, both HD
    k1080To720 = 3,     // to a narrower or equally wide format, both HD
};

enum ConverterDirection : int {
    kConverterOnOutput = 0,
    kConverterOnInput = 1,
};

class HWConverterWidget : public HWWidget {
public:
    explicit HWConverterWidget(const appkit::Rect& frame);

    static appkit::Size getPreferredSize() { return {70, 50}; }
    static appkit::Point getCenterOffset() { return {0, 32}; }

    // Sets the caption with the type; a type outside the four is taken as
    // a down-converter.
    void setConverterType(int type);
    int converterType() const { return m_type; }
    void setConverterDirection(int direction) { m_direction = direction; }
    int converterDirection() const { return m_direction; }
    // The class whose colour the primary format's picture takes.
    void setPrimaryColorType(int type) { m_primaryConversionType = type; }
    int primaryColorType() const { return m_primaryConversionType; }

    void setTransparent(bool transparent);
    bool isTransparent() const { return m_bTransparent; }

    appkit::Point positionForInput(int index) const override;
    appkit::Point positionForOutput(int index) const override;
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;

protected:
    bool acceptsClicks() const override { return !m_bTransparent; }

private:
    void drawSymbols(appkit::GraphicsContext& gc) const;

    int m_type = kDownConvert;
    int m_direction = kConverterOnOutput;
    int m_primaryConversionType = 0;
    bool m_bTransparent = false;
};
