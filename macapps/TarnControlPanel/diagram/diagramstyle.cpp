/*
 * Maps a format class or state to the diagram's colours, shadows and text attributes. Each
 * function builds its value on every call from the constants in the anonymous namespace. A class
 * it does not know falls back to a default colour and never fails.
 */
#include "TarnControlPanel/diagram/diagramstyle.h"

#include <iterator>

namespace {

using appkit::Color;

constexpr Color kDarkBlue{0, 0, 0.5f, 1};
constexpr Color kDarkRed{0.5f, 0, 0, 1};

// Lighter than the dark green of the format captions, which must read on
// the light green boxes.
constexpr Color kLineGreen{0, 0.5f, 0, 1};

// Indexed directly by the ConversionFormatType value, so the entries must stay in the order
// primary, secondary, mismatch, pan mode.
constexpr Color kBodyColors[] = {
    {0.75f, 0.75f, 1.0f, 1},  // primary
    {0.7f, 0.9f, 0.7f, 1},    // secondary
    {1.0f, 0.75f, 0.75f, 1},  // mismatch
    {0.6f, 0.6f, 0.8f, 1},    // pan mode
};

}  // namespace

// Pan mode (3), primary (0) and any value outside the enum all fall through to dark blue.
Color LineColor(int type) {
    if (type == kFormatTypeSecondary) return kLineGreen;
    if (type == kFormatTypeMismatch) return kDarkRed;
    return kDarkBlue;
}

Color WidgetBodyColor(int type) {
    // A class outside 0 to 3, such as -1 or 7, fails the range check and gets the mismatch fill,
    // light red, so the array is never read out of range.
    return type >= 0 && type < int(std::size(kBodyColors)) ? kBodyColors[type] : kBodyColors[kFormatTypeMismatch];
}

Color WidgetOutlineColor(bool hilite) { return hilite ? Color::calibrated(0, 0, 1, 1) : Color::blackColor(); }

appkit::Shadow WidgetShadow() { return appkit::Shadow{{4, -4}, 1, Color::calibrated(0, 0, 0, 0.5f)}; }

std::optional<appkit::Shadow> InterconnectShadow() { return std::nullopt; }

appkit::TextAttributes WidgetLabelAttributes() { return appkit::TextAttributes::systemFont(10, Color::blackColor()); }

Color LightGleamColor() { return Color::calibrated(1, 1, 1, 0.5f); }

Color DarkGleamColor() { return Color::calibrated(0, 0, 0, 0.5f); }

// The two format constants differ, so at most one of the checks changes the colour.
appkit::TextAttributes RoutingLabelAttributes(int type) {
    Color color = Color::blackColor();
    if (type == kRoutingFormatYUV) color = kDarkBlue;
    if (type == kRoutingFormatRGB) color = kDarkRed;
    appkit::TextAttributes attributes = appkit::TextAttributes::systemFont(13, color);
    // The stop makes text after a tab start at x 110, which lines it up in a column.
    attributes.leftTabStops = std::vector<float>{110};
    return attributes;
}

appkit::TextAttributes ContextMenuItemAttributes() { return appkit::TextAttributes::systemFont(11); }
