/*
 * Records a path as MoveTo, LineTo, CurveTo and ClosePath elements. current_ holds the current
 * point and is unset until the first move; subpathStart_ holds where a close returns. Line and arc
 * calls with no current point begin a subpath instead, and relative moves then count from the
 * origin. Arcs become cubic curves of at most a quarter turn each.
 */
#include "appkit/bezierpath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace appkit {

BezierPath BezierPath::rect(const Rect& r) {
    BezierPath path;
    // Runs from the origin through the other three corners, then closes back to it.
    path.moveTo(r.origin);
    path.lineTo({r.maxX(), r.minY()});
    path.lineTo({r.maxX(), r.maxY()});
    path.lineTo({r.minX(), r.maxY()});
    path.closePath();
    return path;
}

void BezierPath::moveTo(Point p) {
    elements_.push_back({ElementType::MoveTo, p, {}, {}});
    current_ = p;
    subpathStart_ = p;
}

void BezierPath::lineTo(Point p) {
    if (!current_) {
        moveTo(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, p, {}, {}});
    current_ = p;
}

void BezierPath::curveTo(Point end, Point control1, Point control2) {
    elements_.push_back({ElementType::CurveTo, end, control1, control2});
    current_ = end;
}

void BezierPath::relativeMoveTo(Point delta) {
    const Point base = current_.value_or(Point{});
    moveTo({base.x + delta.x, base.y + delta.y});
}

void BezierPath::relativeLineTo(Point delta) {
    const Point base = current_.value_or(Point{});
    lineTo({base.x + delta.x, base.y + delta.y});
}

void BezierPath::closePath() {
    if (!current_) return;
    elements_.push_back({ElementType::ClosePath, subpathStart_, {}, {}});
    current_ = subpathStart_;
}

void BezierPath::arcFromPointToPoint(Point corner, Point to, float radius) {
    if (!current_) {
        moveTo(corner);
        return;
    }
    const double ux = double(current_->x) - corner.x, uy = double(current_->y) - corner.y;
    const double vx = double(to.x) - corner.x, vy = double(to.y) - corner.y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double cross = ux * vy - uy * vx;
    // NaN radii fail the comparison and fall back to the straight line too.
    if (!(radius > 0) || lu == 0 || lv == 0 || std::abs(cross) <= 1e-9 * lu * lv) {
        lineTo(corner);
        return;
    }
    // Example: current (10,0), corner (0,0), to (0,10), radius 2. The legs meet at a right angle,
    // and the tangent points lie 2 from the corner, at (2,0) and (0,2). The centre lies √8 along
    // the bisector, at (2,2), and the arc runs from angle -π/2 by a quarter turn to π. The path
    // ends at the second tangent point, not at `to`.
    const double angle = std::atan2(std::abs(cross), ux * vx + uy * vy);  // between the two legs
    const double tangentDistance = radius / std::tan(angle / 2);
    const double centerDistance = radius / std::sin(angle / 2);
    const double bx = ux / lu + vx / lv, by = uy / lu + vy / lv;
    const double lb = std::hypot(bx, by);
    const double cx = corner.x + bx / lb * centerDistance, cy = corner.y + by / lb * centerDistance;
    const double t1x = corner.x + ux / lu * tangentDistance, t1y = corner.y + uy / lu * tangentDistance;
    const double t2x = corner.x + vx / lv * tangentDistance, t2y = corner.y + vy / lv * tangentDistance;

    const Point arcStart{float(t1x), float(t1y)};
    // Skips a zero-length line when the path already stands on the arc's start.
    if (!(arcStart == *current_)) lineTo(arcStart);
    const double a0 = std::atan2(t1y - cy, t1x - cx);
    double sweep = std::atan2(t2y - cy, t2x - cx) - a0;
    // The arc always takes the short way round, less than half a turn.
    if (sweep > std::numbers::pi) sweep -= 2 * std::numbers::pi;
    if (sweep < -std::numbers::pi) sweep += 2 * std::numbers::pi;
    appendArc({float(cx), float(cy)}, radius, a0, a0 + sweep);
}

void BezierPath::appendArc(Point center, double radius, double a0, double a1) {
    const double sweep = a1 - a0;
    // The small tolerance keeps an exact quarter turn to one piece despite rounding; a sweep of
    // 3π/4 takes two pieces.
    const int pieces = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // The control distance of a cubic that follows a circular arc: about 0.552 of the radius for a
    // quarter turn. A negative step makes k negative, which turns the controls the other way.
    const double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    const auto at = [&](double a) { return Point{float(center.x + radius * std::cos(a)), float(center.y + radius * std::sin(a))}; };
    for (int i = 0; i < pieces; ++i) {
        const double from = a0 + step * i, till = from + step;
        const Point start = at(from), end = at(till);
        // The controls lie along the tangents, which at angle a point along (-sin a, cos a).
        const Point c1{float(start.x - k * std::sin(from)), float(start.y + k * std::cos(from))};
        const Point c2{float(end.x + k * std::sin(till)), float(end.y - k * std::cos(till))};
        curveTo(end, c1, c2);
    }
}

}  // namespace appkit
