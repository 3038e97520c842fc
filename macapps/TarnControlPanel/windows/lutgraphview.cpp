/*
 * Draws a graph of curves from scratch at every draw. drawRect works out the plot area from the
 * bounds less fixed margins and widens the stored ranges over each curve's bounds. It then paints
 * the background, axes, labels and legend, curves, and reference lines in that order, each later
 * step on top of the earlier ones. Layout and drawing are left to appkit::graph helpers, which get
 * a snapshot of the view's fields through axisLayout.
 */
#include "TarnControlPanel/windows/lutgraphview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "appkit/bezierpath.h"
#include "appkit/graphdictionary.h"

using appkit::AttributedString;
using appkit::BezierPath;
using appkit::Color;
using appkit::GraphicsContext;
using appkit::Point;
using appkit::PropertyArray;
using appkit::PropertyValue;
using appkit::Range;

namespace {

// The margins around the axes: left, right, bottom and top.
constexpr float kLeftMargin = 40;
constexpr float kRightMargin = 50;
constexpr float kBottomMargin = 30;
constexpr float kTopMargin = 35;

// The value stored under the key, or null when the curve lacks it.
const PropertyValue* entry(const GraphDictionary& graph, std::string_view key) { return appkit::find(graph, key); }


}  // namespace

using appkit::graph::colorOf;
using appkit::graph::stringOf;
using appkit::graph::usableTickCount;

// Reserving sets capacity only; any number of curves may be added.
LUTGraphView::LUTGraphView(const appkit::Rect& frame) : View(frame) { m_arrays.reserve(10); }

// Only the curves are dropped: ranges and tick counts keep their widened values.
void LUTGraphView::resetArrays() { m_arrays.clear(); }

// Appends only; this call does not draw.
void LUTGraphView::addGraph(GraphDictionary graph) { m_arrays.push_back(std::move(graph)); }

appkit::TextAttributes LUTGraphView::standardTextAttributesWithColor(std::optional<Color> color) {
    return appkit::graph::standardTextAttributes(color);
}

Color LUTGraphView::firstGraphColor(std::string_view key) const {
    const GraphDictionary* first = firstGraph();
    return (first ? colorOf(*first, key) : std::nullopt).value_or(Color::blackColor());
}

// With bounds of 400 by 300 the origin is (40, 30), the x axis 400 - 90 = 310 long and the y axis
// 300 - 65 = 235 long. Ranges and lengths must be set before any step reads axisLayout.
void LUTGraphView::drawRect(GraphicsContext& gc, const appkit::Rect&) {
    const appkit::Rect b = bounds();
    m_origin = {kLeftMargin, kBottomMargin};
    m_xLength = b.size.width - kLeftMargin - kRightMargin;
    m_yLength = b.size.height - kTopMargin - kBottomMargin;
    getMinMaxData();
    drawFrame(gc);
    drawAxis(gc);
    drawLabels(gc);
    drawAllGraphs(gc);
    drawHVLines(gc);
}

// Bounds are only ever widened, never narrowed, so a curve with a smaller range does not shrink
// the axes.
void LUTGraphView::getMinMaxData() {
    for (const GraphDictionary& graph : m_arrays) {
        appkit::graph::widenBound(m_minX, true, graph, "GraphXMin", &Point::x);
        appkit::graph::widenBound(m_maxX, false, graph, "GraphXMax", &Point::x);
        appkit::graph::widenBound(m_minY, true, graph, "GraphYMin", &Point::y);
        appkit::graph::widenBound(m_maxY, false, graph, "GraphYMax", &Point::y);
    }
    // A zero span would leave nothing to divide by when scaling; for example, min and max both 5
    // make the range 5 to 105.
    if (m_minX == m_maxX) m_maxX = m_minX + 100;
    if (m_minY == m_maxY) m_maxY = m_minY + 100;
    // Tick counts come from the first curve only; a missing key keeps the earlier count, 9 at
    // first.
    if (const GraphDictionary* first = firstGraph()) {
        // The step divides by the count less one: fewer than two ticks count as two.
        if (const PropertyValue* ticks = entry(*first, "GraphXTicks")) m_xTicks = usableTickCount(*ticks);
        if (const PropertyValue* ticks = entry(*first, "GraphYTicks")) m_yTicks = usableTickCount(*ticks);
    }
}

void LUTGraphView::drawFrame(GraphicsContext& gc) {
    gc.saveGraphicsState();
    const GraphDictionary* first = firstGraph();
    // The background fills the whole bounds, margins included, and is white unless the first curve
    // sets a colour.
    gc.setColor((first ? colorOf(*first, "GraphBkgdColor") : std::nullopt).value_or(Color::whiteColor()));
    gc.fillRect(bounds());
    gc.restoreGraphicsState();
}

appkit::graph::AxisLayout LUTGraphView::axisLayout() const {
    // A copy of the current layout; the helpers do not see later changes.
    return {m_origin, m_xLength, m_yLength, m_xTicks, m_yTicks, m_minX, m_maxX, m_minY, m_maxY};
}

void LUTGraphView::drawAxis(GraphicsContext& gc) {
    gc.saveGraphicsState();
    // The axis colour defaults to black, and each tick value is turned into text by getAxisLabel.
    appkit::graph::drawAxes(gc, axisLayout(), firstGraphColor("GraphAxisColor"), [this](float v) { return getAxisLabel(v); });
    gc.restoreGraphicsState();
}

AttributedString LUTGraphView::getAxisLabel(float v) const {
    return AttributedString(appkit::graph::axisLabelText(v),
                            standardTextAttributesWithColor(firstGraphColor("GraphLabelColor")));
}

// Draws nothing without a curve. The x label sits 15 in from the right edge, centred on the x
// axis's height. The y label is centred over the y axis 5 below the top, with the title centred
// across at that same height. The legend starts at 17% of the width, 20 below the top.
void LUTGraphView::drawLabels(GraphicsContext& gc) {
    const GraphDictionary* first = firstGraph();
    if (!first) return;
    gc.saveGraphicsState();
    const appkit::Rect b = bounds();
    const appkit::TextAttributes labelAttributes = standardTextAttributesWithColor(firstGraphColor("GraphLabelColor"));
    if (const auto xLabel = stringOf(*first, "GraphXLabel")) {
        const AttributedString text(*xLabel, labelAttributes);
        const appkit::Size size = text.size();
        gc.drawString(text, {b.origin.x + b.size.width - (size.width + 15), m_origin.y - size.height / 2});
    }
    if (const auto yLabel = stringOf(*first, "GraphYLabel")) {
        const AttributedString text(*yLabel, labelAttributes);
        const appkit::Size size = text.size();
        gc.drawString(text, {m_origin.x - size.width / 2, b.origin.y + b.size.height - (size.height + 5)});
    }
    if (const auto title = stringOf(*first, "GraphTitle")) {
        const AttributedString text(*title, labelAttributes);
        const appkit::Size size = text.size();
        gc.drawString(text, {b.origin.x + b.size.width / 2 - size.width / 2,
                             b.origin.y + b.size.height - (size.height + 5)});
    }

    // The legend, top down in the order of the curves; curves without one take no room.
    appkit::graph::drawLegend(gc, m_arrays, 0.17f * b.size.width, b.origin.y + b.size.height - 20);
    gc.restoreGraphicsState();
}

void LUTGraphView::drawAllGraphs(GraphicsContext& gc) {
    // Last to first, so that the first curve ends on top.
    for (auto it = m_arrays.rbegin(); it != m_arrays.rend(); ++it) drawOneGraph(gc, *it);
}

void LUTGraphView::drawOneGraph(GraphicsContext& gc, const GraphDictionary& graph) {
    // Scales the curve's points through the same layout the axes used.
    appkit::graph::drawCurve(gc, graph, axisLayout());
}

// Uses the layout from the last draw, since drawRect is where the origin and lengths are set.
Point LUTGraphView::scaleData(Point p) const { return appkit::graph::scalePoint(axisLayout(), p); }

void LUTGraphView::drawHVLines(GraphicsContext& gc) {
    gc.saveGraphicsState();
    // Reference lines come from every curve and are drawn over the curves.
    appkit::graph::drawReferenceLines(gc, m_arrays, axisLayout());
    gc.restoreGraphicsState();
}

float LUTGraphView::roundUp(float v) { return appkit::graph::roundUp(v); }

void LUTGraphView::updateTextView() {
    // Writes the table of all curves into the text view, and does nothing when no text view is
    // set.
    if (m_textView) appkit::graph::writeTable(*m_textView, m_arrays);
}
