// Points, sizes and rectangles in the old platform's convention: 32-bit floats,
// y growing upwards unless a view says it is flipped. Qt counts y downwards;
// the conversions between the two live here and nowhere else.
#pragma once

namespace appkit {

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(Point, Point) = default;
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(Size, Size) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}

    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width * 0.5f; }
    float midY() const { return origin.y + size.height * 0.5f; }
    bool isEmpty() const { return !(size.width > 0 && size.height > 0); }

    // A point on the lower or left edge is inside, one on the upper or right
    // edge is not, as the platform tests a point against a rectangle.
    bool contains(Point p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    Rect insetBy(float dx, float dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect offsetBy(float dx, float dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // The empty rectangle at the origin when the two do not overlap.
    Rect intersection(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A rectangle of a container measured from the other edge: with the
// container's height h, a y-up rectangle becomes the y-down one and back.
Rect flipRect(const Rect& r, float containerHeight);
Point flipPoint(Point p, float containerHeight);

// Where a view's frame lies in its superview's Qt coordinates (top-left
// origin), given whether the superview is flipped and its height.
Rect topLeftRectForFrame(const Rect& frame, bool superviewFlipped, float superviewHeight);

// A point in a view's own coordinates (flipped or not) from the Qt position
// inside that view, and back.
Point viewPointFromTopLeft(Point qtPoint, bool viewFlipped, float viewHeight);
Point topLeftPointFromView(Point viewPoint, bool viewFlipped, float viewHeight);

}  // namespace appkit
