/*
 * Turns a format caption into attributed text. The caption's class picks the colour, and the size
 * 10 system font stays the same for every class.
 */
#include "TarnControlPanel/diagram/formatlabel.h"

appkit::TextAttributes FormatLabelAttributes(int type) {
    // Dark red is the starting value, so mismatch and any unknown class keep it.
    appkit::Color color = appkit::Color::calibrated(0.5f, 0, 0, 1);
    if (type == kFormatTypePrimary || type == kFormatTypePanMode) color = appkit::Color::calibrated(0, 0, 0.5f, 1);
    if (type == kFormatTypeSecondary) color = appkit::Color::calibrated(0, 0.25f, 0, 1);
    return appkit::TextAttributes::systemFont(10, color);
}

appkit::AttributedString AttributedCaption(const FormatCaption& caption) {
    return appkit::AttributedString(caption.text, FormatLabelAttributes(caption.type));
}
