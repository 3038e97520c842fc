/*
 * A colour well keeps one colour and refreshes its widget on each set. Only a user's choice on an
 * enabled well sends the action.
 */
#include "appkit/colorwell.h"

namespace appkit {

ColorWell::ColorWell(const Rect& frame) : Control(frame, makeColorWellPeer(*this)) { stateChanged(); }

void ColorWell::setColor(const Color& color) {
    color_ = color;
    stateChanged();
}

void ColorWell::userChose(const Color& color) {
    if (!isEnabled()) return;
    setColor(color);
    sendAction();
}

void ColorWell::setObjectValue(const PropertyValue& value) {
    // A value that holds no Color is ignored, so the colour stays as it was.
    if (const auto* color = std::get_if<Color>(&value)) setColor(*color);
}

}  // namespace appkit
