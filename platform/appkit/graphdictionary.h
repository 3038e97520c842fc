// What the programs' line graphs share: reading a graph dictionary (a curve's
// points, colour, legend, reference lines), rounding a range up, the K and M
// tick labels, and the coloured text table a graph writes into a text view.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appkit/attributedstring.h"
#include "appkit/bezierpath.h"
#include "appkit/color.h"
#include "appkit/geometry.h"
#include "appkit/propertyvalue.h"

namespace appkit {

class GraphicsContext;
class TextView;

using GraphDictionary = PropertyDict;

namespace graph {

std::optional<Color> colorOf(const GraphDictionary& graph, std::string_view key);
std::optional<std::string> stringOf(const GraphDictionary& graph, std::string_view key);
// The curve's points; entries that are not points are passed over.
std::vector<Point> pointsOf(const GraphDictionary& graph);
// The numbers of an array entry; entries that are not numbers are passed over.
std::vector<float> numbersOf(const GraphDictionary& graph, std::string_view key);
// A tick count the step can divide by: fewer than two count as two.
int32_t usableTickCount(const PropertyValue& value);

// The next round value above v, in single precision: 600 gives 700, 95
// gives 100, 100 gives 110, 0.05 gives 0.1.
float roundUp(float v);
// Decimal thresholds with binary units: 12,000 is "11.7K".
std::string axisLabelText(float v);
// The foreground colour (black for none) in the system font of 10.
TextAttributes standardTextAttributes(std::optional<Color> color);

// Where a graph's plot area lies and what its axes span.
struct AxisLayout {
    Point origin;
    float xLength = 0;
    float yLength = 0;
    int32_t xTicks = 2;
    int32_t yTicks = 2;
    float minX = 0;
    float maxX = 100;
    float minY = 0;
    float maxY = 100;
};

// A point in view coordinates: scaled unshifted, so that with a zero
// minimum 0 lies at the origin and the maximum at the end of the axis.
Point scalePoint(const AxisLayout& layout, Point point);
// One extreme of the ranges over a graph: its own bound (the key) where it
// widens the range, else its points from the second on (not the first).
void widenBound(float& bound, bool isMinimum, const GraphDictionary& graph, std::string_view key,
                float Point::*coordinate);
// The path through the curve's scaled points. Where more than four points
// in a row fall in one pixel column, as a long test's transactions do, it
// keeps the first, lowest, highest and last of them, in their order: the
// line covers the same pixels with at most four points a column.
BezierPath curvePath(const std::vector<Point>& points, const AxisLayout& layout);
// The curve as that one path in its colour (black when it has none), which
// stays set; a curve of fewer than two points draws nothing.
void drawCurve(GraphicsContext& gc, const GraphDictionary& graph, const AxisLayout& layout);

// Both arrow-headed axes and their ticks as one path stroked in the colour,
// with each tick's label (the step is the maximum over the intervals, not
// the span): centred under the x ticks, right-aligned left of the y ticks.
void drawAxes(GraphicsContext& gc, const AxisLayout& layout, const Color& color,
              const std::function<AttributedString(float)>& label);
// The legends of the graphs that have one, stacked down from y at x: a short
// line and the text, each in the graph's colour.
void drawLegend(GraphicsContext& gc, const std::vector<GraphDictionary>& graphs, float x, float y);
// Every graph's horizontal and vertical reference lines, drawn even outside
// the plotted range.
void drawReferenceLines(GraphicsContext& gc, const std::vector<GraphDictionary>& graphs, const AxisLayout& layout);

// Rewrites the text view with the graphs as a table: the first graph's
// title and axis labels, a heading of legends, then one row per point of
// the first graph with its x and every graph's y, each in its colour. A
// graph shorter than the first leaves blank cells. The text is built whole
// and put in at once, so the time grows with the number of points only.
void writeTable(TextView& view, const std::vector<GraphDictionary>& graphs);

}  // namespace graph

}  // namespace appkit
