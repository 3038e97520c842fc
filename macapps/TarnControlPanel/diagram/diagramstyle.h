// The colours, shadows and text attributes of the block diagram, shared with
// the setting tabs, the diagram's context menus and the routing window. Each
// call builds a new value; the format captions' attributes are in
// formatlabel.h.
#pragma once

#include <optional>

#include "TarnControlPanel/diagram/formatlabel.h"
#include "appkit/attributedstring.h"
#include "appkit/color.h"
#include "appkit/graphicscontext.h"

// The label class of the routing window: the YUV side and the RGB side.
enum RoutingFormatType : int {
    kRoutingFormatYUV = 0,
    kRoutingFormatRGB = 1,
};

// A connection line: dark blue for 0 and 3, dark green for 1, dark red for 2.
appkit::Color LineColor(int type);
// A box's fill: light blue, light green, light red, greyish blue for 0 to 3.
appkit::Color WidgetBodyColor(int type);
// Blue while the mouse is over the box, else black.
appkit::Color WidgetOutlineColor(bool hilite);
appkit::Shadow WidgetShadow();
// Connection lines have no shadow.
std::optional<appkit::Shadow> InterconnectShadow();
appkit::TextAttributes WidgetLabelAttributes();
appkit::Color LightGleamColor();
appkit::Color DarkGleamColor();
// The system font of 13 with one left tab stop at 110: dark blue for the
// YUV side, dark red for the RGB side, black for anything else.
appkit::TextAttributes RoutingLabelAttributes(int type);
appkit::TextAttributes ContextMenuItemAttributes();
