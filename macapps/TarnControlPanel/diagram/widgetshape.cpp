/*
 * Turns the data shapes of a diagram box into concrete geometry for a given box size. Every
 * function first resolves its WidgetPoints through Resolve, so the same shape follows a stretched
 * box; BodyPath and StrokePath build Bezier outlines, and CaptionOrigin places a measured caption.
 */
#include "TarnControlPanel/diagram/widgetshape.h"

#include <algorithm>

appkit::Point Resolve(const WidgetPoint& point, appkit::Size size) {
    // Example: FromTopRight(10, 5) in a 200 x 100 box is (-10 + 200, -5 + 100) = (190, 95).
    return {point.x + point.xScale * size.width, point.y + point.yScale * size.height};
}

appkit::BezierPath BodyPath(const BodyShape& body, appkit::Size size) {
    appkit::BezierPath path;
    const appkit::Point start = Resolve(body.start, size);
    path.moveTo(start);
    for (int i = 0; i < body.cornerCount; ++i) {
        // Each arc needs the point after its corner; the last corner turns towards the start, so
        // the outline closes through a rounded corner.
        const appkit::Point toward = i + 1 < body.cornerCount ? Resolve(body.corners[i + 1], size) : start;
        path.arcFromPointToPoint(Resolve(body.corners[i], size), toward, body.radius);
    }
    path.closePath();
    return path;
}

appkit::BezierPath StrokePath(const StrokeShape& stroke, float radius, appkit::Size size) {
    appkit::BezierPath path;
    for (int i = 0; i < stroke.stepCount; ++i) {
        const PathStep& step = stroke.steps[i];
        const appkit::Point point = Resolve(step.point, size);
        switch (step.kind) {
            case StepKind::Move: path.moveTo(point); break;
            case StepKind::Line: path.lineTo(point); break;
            case StepKind::Arc: path.arcFromPointToPoint(point, Resolve(step.toward, size), radius); break;
        }
    }
    return path;
}

appkit::Point CaptionOrigin(const CaptionSpot& spot, float textWidth, appkit::Size size) {
    const appkit::Point at = Resolve(spot.at, size);
    switch (spot.rule) {
        case CaptionRule::Left: return at;
        case CaptionRule::Centred: return {at.x - textWidth / 2, at.y};
        // With at.x = 30 and a width of 50 the caption starts at 0, not at -20.
        case CaptionRule::RightAlign: return {at.x - std::min(textWidth, at.x), at.y};
        // Example: at.x = 80, width 30, limit 100 reaches 110, so the caption moves to 70 and ends
        // on the limit.
        case CaptionRule::KeepInside: return {at.x + textWidth >= spot.limit ? spot.limit - textWidth : at.x, at.y};
    }
    return at;
}
