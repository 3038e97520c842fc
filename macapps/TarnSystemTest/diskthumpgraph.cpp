/*
 * Draws the disk test's results as line graphs and mirrors the same data into an optional text
 * view as a table. The controller fills the view by calling resetArrays and then addGraph once per
 * curve; each drawRect recomputes the plot area from the bounds, scans every dictionary for the
 * axis range, and then paints in a fixed order. One AxisLayout value, rebuilt from the member
 * fields, is shared by the axes, curves, reference lines and scaleData, so they all map points the
 * same way. Titles, axis labels and tick counts come from the first dictionary only.
 */
#include "TarnSystemTest/diskthumpgraph.h"

#include "appkit/bezierpath.h"
#include "appkit/graphicscontext.h"

using appkit::AttributedString;
using appkit::Color;
using appkit::GraphDictionary;
using appkit::GraphicsContext;
using appkit::Point;
using appkit::graph::colorOf;
using appkit::graph::stringOf;

namespace {

// Space in points between the view's edge and the plot area; drawRect subtracts them from the
// bounds, so a 600 by 400 view plots in 510 by 345 points with the origin at (40, 20).
constexpr float kLeftMargin = 40;
constexpr float kRightMargin = 50;
constexpr float kBottomMargin = 20;
constexpr float kTopMargin = 35;
// Above the axis, clear of its arrowhead's upper barb (3 points).
constexpr float kLabelClearance = 4;


}  // namespace

// Room for ten dictionaries is reserved up front; more still fit, the vector just grows.
DiskThumpGraph::DiskThumpGraph(const appkit::Rect& frame) : View(frame) { m_arrays.reserve(10); }

void DiskThumpGraph::resetArrays() { m_arrays.clear(); }

void DiskThumpGraph::addGraph(GraphDictionary graph) { m_arrays.push_back(std::move(graph)); }

// Without a text view this does nothing; the table is rewritten from all current dictionaries on
// each call.
void DiskThumpGraph::updateTextView() {
    if (m_textView) appkit::graph::writeTable(*m_textView, m_arrays);
}

// Built fresh from the members on every call, so it only reflects this drawing's range once
// getMinMaxData has run.
appkit::graph::AxisLayout DiskThumpGraph::axisLayout() const {
    return {m_origin, m_xLength, m_yLength, m_xTicks, m_yTicks, m_minX, m_maxX, m_minY, m_maxY};
}

// Order matters: drawFrame fills the whole bounds white and must come first, and the reference
// lines are drawn last so they lie on top of the curves.
void DiskThumpGraph::drawRect(GraphicsContext& gc, const appkit::Rect&) {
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

void DiskThumpGraph::getMinMaxData() {
    // Every drawing starts from nothing: a sweep's range follows its points.
    m_minX = m_maxX = m_minY = m_maxY = 0;
    for (const GraphDictionary& graph : m_arrays) {
        appkit::graph::widenBound(m_minX, true, graph, "GraphXMin", &Point::x);
        appkit::graph::widenBound(m_maxX, false, graph, "GraphXMax", &Point::x);
        appkit::graph::widenBound(m_minY, true, graph, "GraphYMin", &Point::y);
        appkit::graph::widenBound(m_maxY, false, graph, "GraphYMax", &Point::y);
    }
    // With no graphs, or a flat range such as min 0 and max 0, the axis gets a span of 100 so
    // scaling never divides by zero; otherwise the top is passed through roundUp.
    m_maxX = m_minX != m_maxX ? roundUp(m_maxX) : m_minX + 100;
    m_maxY = m_minY != m_maxY ? roundUp(m_maxY) : m_minY + 100;
    if (!m_arrays.empty()) {
        const GraphDictionary& first = m_arrays.front();
        // Tick counts come from the first dictionary only; if it lacks the key, the count from an
        // earlier drawing (7 and 5 at first) stays.
        if (const auto* ticks = appkit::find(first, "GraphXTicks")) m_xTicks = appkit::graph::usableTickCount(*ticks);
        if (const auto* ticks = appkit::find(first, "GraphYTicks")) m_yTicks = appkit::graph::usableTickCount(*ticks);
    }
}

void DiskThumpGraph::drawFrame(GraphicsContext& gc) {
    gc.saveGraphicsState();
    gc.setColor(Color::whiteColor());
    gc.fillRect(bounds());
    gc.setColor(Color::grayColor());
    gc.stroke(appkit::BezierPath::rect(bounds()));
    gc.restoreGraphicsState();
}

void DiskThumpGraph::drawAxis(GraphicsContext& gc) {
    gc.saveGraphicsState();
    appkit::graph::drawAxes(gc, axisLayout(), Color::blackColor(), getAxisLabel);
    gc.restoreGraphicsState();
}

AttributedString DiskThumpGraph::getAxisLabel(float value) {
    return AttributedString(appkit::graph::axisLabelText(value), standardTextAttributesWithColor(std::nullopt));
}

void DiskThumpGraph::drawLabels(GraphicsContext& gc) {
    // Titles and the legend need at least one dictionary; with none, only the frame and axes show.
    if (m_arrays.empty()) return;
    gc.saveGraphicsState();
    const appkit::Rect b = bounds();
    const GraphDictionary& first = m_arrays.front();
    if (const auto xLabel = stringOf(first, "GraphXLabel")) {
        const AttributedString text(*xLabel);
        const appkit::Size size = text.size();
        // At the right edge, standing on the x axis: centred on it, the axis's
        // arrow would run through the label's first letters.
        gc.drawString(text, {b.origin.x + b.size.width - (size.width + 5), m_origin.y + kLabelClearance});
    }
    if (const auto yLabel = stringOf(first, "GraphYLabel")) {
        const AttributedString text(*yLabel);
        const appkit::Size size = text.size();
        // The y label is centred on the y axis's x position, 5 points below the top edge.
        gc.drawString(text, {m_origin.x - size.width / 2, b.origin.y + b.size.height - (size.height + 5)});
    }
    if (const auto title = stringOf(first, "GraphTitle")) {
        const AttributedString text(*title);
        const appkit::Size size = text.size();
        gc.drawString(text, {b.origin.x + b.size.width / 2 - size.width / 2, b.origin.y + b.size.height - (size.height + 5)});
    }
    // The legend starts three quarters of the way across and 10 points below the top.
    appkit::graph::drawLegend(gc, m_arrays, 0.75f * b.size.width, b.origin.y + b.size.height - 10);
    gc.restoreGraphicsState();
}

void DiskThumpGraph::drawAllGraphs(GraphicsContext& gc) {
    for (const GraphDictionary& graph : m_arrays) drawOneGraph(gc, graph);
}

void DiskThumpGraph::drawOneGraph(GraphicsContext& gc, const GraphDictionary& graph) {
    appkit::graph::drawCurve(gc, graph, axisLayout());
}

Point DiskThumpGraph::scaleData(Point p) const { return appkit::graph::scalePoint(axisLayout(), p); }

void DiskThumpGraph::drawHVLines(GraphicsContext& gc) {
    gc.saveGraphicsState();
    appkit::graph::drawReferenceLines(gc, m_arrays, axisLayout());
    gc.restoreGraphicsState();
}
