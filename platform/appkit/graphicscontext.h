// Where a view draws: one implementation paints through Qt, another records
// every operation for tests. Coordinates are the drawing view's own, y up
// unless the view is flipped.
#pragma once

#include <optional>

#include "appkit/attributedstring.h"
#include "appkit/bezierpath.h"
#include "appkit/color.h"
#include "appkit/geometry.h"
#include "appkit/image.h"

namespace appkit {

// The offset is in the window's unflipped space whatever the view: (4, -4)
// falls to the right and below.
struct Shadow {
    Size offset;
    float blurRadius = 0;
    Color color = Color::calibrated(0, 0, 0, 1.0f / 3.0f);
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

enum class CompositingOperation { SourceOver = 2 };

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;

    // Colour and shadow are graphics state; save and restore nest.
    virtual void saveGraphicsState() = 0;
    virtual void restoreGraphicsState() = 0;
    // The colour of later fills, strokes and rectangle fills.
    virtual void setColor(const Color& color) = 0;
    // No value removes the shadow.
    virtual void setShadow(const std::optional<Shadow>& shadow) = 0;

    // Fills with the non-zero winding rule.
    virtual void fill(const BezierPath& path) = 0;
    // Strokes with the path's line width, butt caps and mitred joins.
    virtual void stroke(const BezierPath& path) = 0;
    // Composites over what is there, so the clear colour leaves it unchanged.
    virtual void fillRect(const Rect& rect) = 0;
    // `point` is the text's lower-left corner (upper-left in a flipped view).
    virtual void drawString(const AttributedString& text, Point point) = 0;
    // Draws the part `from` of the image (image coordinates, clipped to the
    // image) with its corner at `point`, at the given opacity.
    virtual void drawImage(const Image& image, Point point, const Rect& from, CompositingOperation operation,
                           float fraction) = 0;
};

}  // namespace appkit
