/*
 * Intersects rectangles and turns y-up coordinates into Qt's y-down ones. A flip is its own
 * inverse, so one flip serves both directions.
 */
#include "appkit/geometry.h"

#include <algorithm>

namespace appkit {

Rect Rect::intersection(const Rect& other) const {
    const float x0 = std::max(minX(), other.minX());
    const float y0 = std::max(minY(), other.minY());
    const float x1 = std::min(maxX(), other.maxX());
    const float y1 = std::min(maxY(), other.maxY());
    // Rectangles that only touch or miss give the zero rectangle. (0,0,10,10) with (5,5,10,10)
    // gives (5,5,5,5); with (10,0,5,5) it gives nothing.
    if (!(x1 > x0 && y1 > y0)) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect flipRect(const Rect& r, float containerHeight) {
    // With container height 100, a rectangle at y 10 of height 20 has its top edge at 30, which
    // becomes y 70.
    return {r.origin.x, containerHeight - r.maxY(), r.size.width, r.size.height};
}

Point flipPoint(Point p, float containerHeight) { return {p.x, containerHeight - p.y}; }

Rect topLeftRectForFrame(const Rect& frame, bool superviewFlipped, float superviewHeight) {
    return superviewFlipped ? frame : flipRect(frame, superviewHeight);
}

Point viewPointFromTopLeft(Point qtPoint, bool viewFlipped, float viewHeight) {
    return viewFlipped ? qtPoint : flipPoint(qtPoint, viewHeight);
}

Point topLeftPointFromView(Point viewPoint, bool viewFlipped, float viewHeight) {
    return viewFlipped ? viewPoint : flipPoint(viewPoint, viewHeight);
}

}  // namespace appkit
