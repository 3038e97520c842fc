// A path of straight and cubic segments with a line width, built the way the
// programs build theirs: absolute and relative moves and lines, the tangent
// arc between two lines, rectangles and closing.
#pragma once

#include <optional>
#include <vector>

#include "appkit/geometry.h"

namespace appkit {

class BezierPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
    struct Element {
        ElementType type;
        Point point;     // the end point (the subpath's start for ClosePath)
        Point control1;  // CurveTo only
        Point control2;  // CurveTo only
        friend bool operator==(const Element&, const Element&) = default;
    };

    static BezierPath rect(const Rect& r);

    void moveTo(Point p);
    // Without a current point a segment starts a new subpath at its end point.
    void lineTo(Point p);
    void relativeMoveTo(Point delta);
    void relativeLineTo(Point delta);
    // A line from the current point towards `corner`, then the arc of the
    // given radius tangent to the lines current point-corner and
    // corner-`to`, ending on the second line. Collinear points or a radius
    // that is not positive give the straight line to the corner.
    void arcFromPointToPoint(Point corner, Point to, float radius);
    void closePath();

    void setLineWidth(float width) { lineWidth_ = width; }
    float lineWidth() const { return lineWidth_; }

    const std::vector<Element>& elements() const { return elements_; }
    std::optional<Point> currentPoint() const { return current_; }
    bool isEmpty() const { return elements_.empty(); }

    friend bool operator==(const BezierPath&, const BezierPath&) = default;

private:
    void curveTo(Point end, Point control1, Point control2);
    // Arc around `center` from angle a0 to a1 (radians, counter-clockwise
    // positive), in cubic pieces of at most a quarter turn.
    void appendArc(Point center, double radius, double a0, double a1);

    std::vector<Element> elements_;
    std::optional<Point> current_;
    Point subpathStart_;
    float lineWidth_ = 1;
};

}  // namespace appkit
