// The drawing of a diagram box as data: the body outline with its rounded
// corners, the two gleam strokes at rest and pressed, the black connector
// stubs and where each caption goes. Points are in the box's own
// coordinates, y up; a point may follow the box's width or height, so that
// a stretched frame buffer keeps its margins.
#pragma once

#include <span>
#include <string_view>

#include "appkit/bezierpath.h"
#include "appkit/geometry.h"

// (x + xScale * width, y + yScale * height).
struct WidgetPoint {
    float x = 0;
    float y = 0;
    float xScale = 0;
    float yScale = 0;
};

constexpr WidgetPoint FromTop(float x, float dy) { return {x, -dy, 0, 1}; }
constexpr WidgetPoint FromRight(float dx, float y) { return {-dx, y, 1, 0}; }
constexpr WidgetPoint FromTopRight(float dx, float dy) { return {-dx, -dy, 1, 1}; }

appkit::Point Resolve(const WidgetPoint& point, appkit::Size size);

// A closed outline: from the start, through each corner in turn as a
// tangent arc of the radius towards the next corner (the last one towards
// the start).
struct BodyShape {
    WidgetPoint start;
    int cornerCount = 0;
    WidgetPoint corners[5];
    float radius = 0;
};

appkit::BezierPath BodyPath(const BodyShape& body, appkit::Size size);

// One step of an open stroke: a move, a line, or a line towards `point` that
// turns through it as a tangent arc of the radius towards `toward`.
enum class StepKind { Move, Line, Arc };

struct PathStep {
    StepKind kind;
    WidgetPoint point;
    WidgetPoint toward{};
};

constexpr PathStep MoveTo(WidgetPoint p) { return {StepKind::Move, p}; }
constexpr PathStep LineTo(WidgetPoint p) { return {StepKind::Line, p}; }
constexpr PathStep ArcVia(WidgetPoint corner, WidgetPoint toward) { return {StepKind::Arc, corner, toward}; }

struct StrokeShape {
    int stepCount = 0;
    PathStep steps[4];
};

appkit::BezierPath StrokePath(const StrokeShape& stroke, float radius, appkit::Size size);

// The light stroke along the lit edges and the dark one along the shaded
// ones; pressed, they trade places.
struct Gleams {
    StrokeShape light;
    StrokeShape dark;
};

struct Segment {
    appkit::Point from;
    appkit::Point to;
};

// How a caption of measured width w is placed at `at`.
enum class CaptionRule {
    Left,        // x = at.x
    Centred,     // x = at.x - w / 2
    RightAlign,  // x = at.x - min(w, at.x): right-aligned, never left of 0
    KeepInside,  // x = at.x, or limit - w when at.x + w reaches the limit
};

struct CaptionSpot {
    std::string_view key;
    CaptionRule rule;
    WidgetPoint at;
    float limit = 0;
};

appkit::Point CaptionOrigin(const CaptionSpot& spot, float textWidth, appkit::Size size);

struct WidgetShape {
    BodyShape body;
    float gleamRadius = 0;
    Gleams rest;
    Gleams pressed;
    std::span<const Segment> connectors;
    std::span<const CaptionSpot> captions;
};
