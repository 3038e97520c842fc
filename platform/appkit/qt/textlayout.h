// Attributed text laid out by Qt, the same way for measuring and drawing:
// no wrapping, a line per line break, runs in their own size and colour.
#pragma once

#include <QTextLayout>

#include "appkit/attributedstring.h"

namespace appkit::qt {

// Lays the text out in `layout` with its top-left corner at (0, 0) and
// answers the extent (zero for empty text).
Size layOutText(QTextLayout& layout, const AttributedString& text);

}  // namespace appkit::qt
