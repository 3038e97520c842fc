// The colouring class of a signal path, a box or a format caption, and the
// text attributes of the format captions that follow it.
#pragma once

#include "appkit/attributedstring.h"

enum ConversionFormatType : int {
    kFormatTypePrimary = 0,    // at the frame buffer's format
    kFormatTypeSecondary = 1,  // at the secondary format, through a converter
    kFormatTypeMismatch = 2,   // fits neither, or cannot be converted here
    kFormatTypePanMode = 3,    // the 2K crop path
};

// The system font of 10: dark blue for 0 and 3, dark green for 1, dark red
// for 2 and anything else.
appkit::TextAttributes FormatLabelAttributes(int type);

// A caption's text and class, before it gets its attributes.
struct FormatCaption {
    std::string text;
    ConversionFormatType type = kFormatTypePrimary;
    friend bool operator==(const FormatCaption&, const FormatCaption&) = default;
};

appkit::AttributedString AttributedCaption(const FormatCaption& caption);
