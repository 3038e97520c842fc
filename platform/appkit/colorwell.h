// A colour well: a swatch of a colour that the user changes through the
// colour chooser; the action is sent with each colour chosen.
#pragma once

#include "appkit/control.h"

namespace appkit {

class ColorWell : public Control {
public:
    // White.
    explicit ColorWell(const Rect& frame);

    void setColor(const Color& color);
    const Color& color() const { return color_; }

    // The user chose a colour.
    void userChose(const Color& color);

    PropertyValue objectValue() const override { return color_; }
    void setObjectValue(const PropertyValue& value) override;

private:
    Color color_ = Color::whiteColor();
};

std::unique_ptr<ViewPeer> makeColorWellPeer(ColorWell& well);

}  // namespace appkit
