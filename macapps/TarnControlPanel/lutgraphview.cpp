/*
 * Draws a set of curves, each described by a property dictionary, as a line graph with axes,
 * ticks, labels, a legend and optional horizontal and vertical guide lines, and can also write the
 * same data as a coloured table into a text view. Callers reset and add graphs, then each redraw
 * recomputes the plot area from the bounds, widens the value ranges from the curves, and draws in
 * layers from background to guide lines. The first graph supplies the shared settings: background,
 * axis and label colours, tick counts, titles and axis labels.
 */
#include "TarnControlPanel/lutgraphview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "appkit/bezierpath.h"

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
// How far the axes run on past their last tick, and the tick half length.
constexpr float kAxisOverrun = 15;
constexpr float kTick = 3;

// Answers null when the key is absent; the typed helpers below then also answer nothing when the
// value has another type.
const PropertyValue* entry(const GraphDictionary& graph, std::string_view key) { return appkit::find(graph, key); }

std::optional<Color> colorOf(const GraphDictionary& graph, std::string_view key) {
    if (const PropertyValue* value = entry(graph, key))
        if (const auto* color = std::get_if<Color>(value)) return *color;
    return std::nullopt;
}

std::optional<std::string> stringOf(const GraphDictionary& graph, std::string_view key) {
    if (const PropertyValue* value = entry(graph, key))
        if (const auto* text = std::get_if<std::string>(value)) return *text;
    return std::nullopt;
}

// The curve's points; entries that are not points are passed over.
std::vector<Point> pointsOf(const GraphDictionary& graph) {
    std::vector<Point> points;
    if (const PropertyValue* value = entry(graph, "GraphData"))
        if (const auto* array = std::get_if<PropertyArray>(value))
            for (const PropertyValue& element : *array)
                if (const auto* point = std::get_if<Point>(&element)) points.push_back(*point);
    return points;
}

// The numbers of an array entry; entries that are not numbers are passed over.
std::vector<float> numbersOf(const GraphDictionary& graph, std::string_view key) {
    std::vector<float> numbers;
    if (const PropertyValue* value = entry(graph, key))
        if (const auto* array = std::get_if<PropertyArray>(value))
            for (const PropertyValue& element : *array)
                if (element.isNumber()) numbers.push_back(appkit::floatValue(element));
    return numbers;
}

std::string format(const char* pattern, float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, double(value));
    return buffer;
}

// One bound of a range: the curve's explicit value when it has one, else its
// points from the second on; either replaces the bound only if it widens it.
void widen(float& bound, bool isMinimum, const GraphDictionary& graph, std::string_view key,
           const std::vector<Point>& points, float Point::*coordinate) {
    // The same lambda serves both bounds: a smaller value widens a minimum, a larger one a
    // maximum.
    const auto wider = [&](float candidate) { return isMinimum ? candidate < bound : candidate > bound; };
    if (const PropertyValue* explicitValue = entry(graph, key)) {
        // An explicit entry is taken as a number whatever the points say, and stops the scan of
        // the points for this bound.
        const float candidate = appkit::floatValue(*explicitValue);
        if (wider(candidate)) bound = candidate;
        return;
    }
    for (size_t i = 1; i < points.size(); ++i)
        if (wider(points[i].*coordinate)) bound = points[i].*coordinate;
}

// A tick count the step can divide by.
int32_t usableTickCount(const PropertyValue& value) { return std::max(appkit::intValue(value), 2); }

}  // namespace

LUTGraphView::LUTGraphView(const appkit::Rect& frame) : View(frame) { m_arrays.reserve(10); }

void LUTGraphView::resetArrays() { m_arrays.clear(); }

void LUTGraphView::addGraph(GraphDictionary graph) { m_arrays.push_back(std::move(graph)); }

appkit::TextAttributes LUTGraphView::standardTextAttributesWithColor(std::optional<Color> color) {
    return appkit::TextAttributes::systemFont(10, color.value_or(Color::blackColor()));
}

Color LUTGraphView::firstGraphColor(std::string_view key) const {
    const GraphDictionary* first = firstGraph();
    return (first ? colorOf(*first, key) : std::nullopt).value_or(Color::blackColor());
}

void LUTGraphView::drawRect(GraphicsContext& gc, const appkit::Rect&) {
    const appkit::Rect b = bounds();
    // The plot area is recomputed every draw, so a resized view gets axes that fit its new bounds.
    m_origin = {kLeftMargin, kBottomMargin};
    m_xLength = b.size.width - kLeftMargin - kRightMargin;
    m_yLength = b.size.height - kTopMargin - kBottomMargin;
    // The ranges and tick counts must be known before the axes, curves and guide lines are scaled
    // against them.
    getMinMaxData();
    drawFrame(gc);
    drawAxis(gc);
    drawLabels(gc);
    // The curves go over the axes, and the guide lines last, over everything.
    drawAllGraphs(gc);
    drawHVLines(gc);
}

void LUTGraphView::getMinMaxData() {
    for (const GraphDictionary& graph : m_arrays) {
        const std::vector<Point> points = pointsOf(graph);
        widen(m_minX, true, graph, "GraphXMin", points, &Point::x);
        widen(m_maxX, false, graph, "GraphXMax", points, &Point::x);
        widen(m_minY, true, graph, "GraphYMin", points, &Point::y);
        widen(m_maxY, false, graph, "GraphYMax", points, &Point::y);
    }
    // An empty range would divide by zero in scaleData, so it is opened to 100 units.
    if (m_minX == m_maxX) m_maxX = m_minX + 100;
    if (m_minY == m_maxY) m_maxY = m_minY + 100;
    if (const GraphDictionary* first = firstGraph()) {
        // The step divides by the count less one: fewer than two ticks count as two.
        if (const PropertyValue* ticks = entry(*first, "GraphXTicks")) m_xTicks = usableTickCount(*ticks);
        if (const PropertyValue* ticks = entry(*first, "GraphYTicks")) m_yTicks = usableTickCount(*ticks);
    }
}

void LUTGraphView::drawFrame(GraphicsContext& gc) {
    gc.saveGraphicsState();
    const GraphDictionary* first = firstGraph();
    gc.setColor((first ? colorOf(*first, "GraphBkgdColor") : std::nullopt).value_or(Color::whiteColor()));
    gc.fillRect(bounds());
    gc.restoreGraphicsState();
}

void LUTGraphView::drawAxis(GraphicsContext& gc) {
    gc.saveGraphicsState();
    BezierPath path;

    path.moveTo(m_origin);
    // The axis runs its full length and then the overrun; the two strokes after the move draw an
    // arrowhead at the end.
    path.relativeLineTo({m_xLength, 0});
    path.relativeLineTo({kAxisOverrun, 0});
    path.relativeMoveTo({-5, 3});
    path.relativeLineTo({5, -3});
    path.relativeLineTo({-5, -3});
    const float xIntervals = float(m_xTicks - 1);
    for (int32_t i = 0; i < m_xTicks; ++i) {
        // Ticks are evenly spaced: with a length of 300 and 4 ticks they sit at 0, 100, 200 and
        // 300 along the axis.
        const float tx = m_origin.x + float(i) * m_xLength / xIntervals;
        path.moveTo({tx, m_origin.y + kTick});
        path.lineTo({tx, m_origin.y - kTick});
        // The step is the maximum over the intervals, not the span.
        const AttributedString label = getAxisLabel(m_minX + float(i) * m_maxX / xIntervals);
        const appkit::Size size = label.size();
        // Each x label is centred under its tick, just below the tick's lower end.
        gc.drawString(label, {tx - size.width / 2, m_origin.y - kTick - size.height});
    }

    path.moveTo(m_origin);
    path.relativeLineTo({0, m_yLength});
    path.relativeLineTo({0, kAxisOverrun});
    path.relativeMoveTo({-3, -5});
    path.relativeLineTo({3, 5});
    path.relativeLineTo({3, -5});
    const float yIntervals = float(m_yTicks - 1);
    for (int32_t i = 0; i < m_yTicks; ++i) {
        const float ty = m_origin.y + float(i) * m_yLength / yIntervals;
        path.moveTo({m_origin.x + kTick, ty});
        path.lineTo({m_origin.x - kTick, ty});
        const AttributedString label = getAxisLabel(m_minY + float(i) * m_maxY / yIntervals);
        const appkit::Size size = label.size();
        // Each y label is right-aligned 5 points left of its tick's end and centred on the tick
        // vertically.
        gc.drawString(label, {m_origin.x - kTick - size.width - 5, ty - size.height / 2});
    }

    // All axes and ticks are one path, stroked once in the first graph's axis colour, black when
    // it has none.
    gc.setColor(firstGraphColor("GraphAxisColor"));
    gc.stroke(path);
    gc.restoreGraphicsState();
}

AttributedString LUTGraphView::getAxisLabel(float v) const {
    // Decimal thresholds with binary units, as the system labels them.
    std::string text;
    if (v == 0) {
        text = "0";
    } else if (v < 1) {
        // Negative values also land here, since they are below 1.
        text = format("%1.2f", v);
    } else if (v < 10) {
        text = format("%1.1f", v);
    } else if (v < 100) {
        text = format("%2.0f", v);
    } else if (v < 1000) {
        text = format("%3.0f", v);
    } else if (v < 10000) {
        text = format("%4.0f", v);
    } else if (v < 100000) {
        // Example: 50000 / 1024 = 48.83 gives "48.8K"; 2500000 / 1048576 = 2.38 gives "2.4M"
        // further down.
        text = format("%2.1fK", v / 1024);
    } else if (v < 1000000) {
        text = format("%3.0fK", v / 1024);
    } else if (v < 10000000) {
        text = format("%1.1fM", v / 1048576);
    } else if (v < 100000000) {
        text = format("%2.1fM", v / 1048576);
    } else {
        text = format("%3.0fM", v / 1048576);
    }
    return AttributedString(text, standardTextAttributesWithColor(firstGraphColor("GraphLabelColor")));
}

void LUTGraphView::drawLabels(GraphicsContext& gc) {
    const GraphDictionary* first = firstGraph();
    // Without any graph there is nothing to label and no legend to draw.
    if (!first) return;
    gc.saveGraphicsState();
    const appkit::Rect b = bounds();
    const appkit::TextAttributes labelAttributes = standardTextAttributesWithColor(firstGraphColor("GraphLabelColor"));
    if (const auto xLabel = stringOf(*first, "GraphXLabel")) {
        const AttributedString text(*xLabel, labelAttributes);
        const appkit::Size size = text.size();
        // The x label sits at the right edge, 15 points in, centred on the x axis.
        gc.drawString(text, {b.origin.x + b.size.width - (size.width + 15), m_origin.y - size.height / 2});
    }
    if (const auto yLabel = stringOf(*first, "GraphYLabel")) {
        const AttributedString text(*yLabel, labelAttributes);
        const appkit::Size size = text.size();
        // The y label and the title share the top row, 5 points below the top edge.
        gc.drawString(text, {m_origin.x - size.width / 2, b.origin.y + b.size.height - (size.height + 5)});
    }
    if (const auto title = stringOf(*first, "GraphTitle")) {
        const AttributedString text(*title, labelAttributes);
        const appkit::Size size = text.size();
        gc.drawString(text, {b.origin.x + b.size.width / 2 - size.width / 2,
                             b.origin.y + b.size.height - (size.height + 5)});
    }

    // The legend, top down in the order of the curves; curves without one take no room.
    const float x = 0.17f * b.size.width;
    float y = b.origin.y + b.size.height - 20;
    for (const GraphDictionary& graph : m_arrays) {
        const auto legend = stringOf(graph, "GraphLegend");
        if (!legend) continue;
        const Color color = colorOf(graph, "GraphColor").value_or(Color::blackColor());
        const AttributedString text(*legend, standardTextAttributesWithColor(color));
        const appkit::Size size = text.size();
        // Each entry takes one text height: the sample line is drawn halfway down, and the text's
        // origin is at the bottom of the entry.
        y -= size.height / 2;
        BezierPath sample;
        sample.moveTo({x, y});
        sample.lineTo({x + 10, y});
        gc.setColor(color);
        gc.stroke(sample);
        y -= size.height / 2;
        gc.drawString(text, {x + 10 + 3, y});
    }
    gc.restoreGraphicsState();
}

void LUTGraphView::drawAllGraphs(GraphicsContext& gc) {
    // Last to first, so that the first curve ends on top.
    for (auto it = m_arrays.rbegin(); it != m_arrays.rend(); ++it) drawOneGraph(gc, *it);
}

void LUTGraphView::drawOneGraph(GraphicsContext& gc, const GraphDictionary& graph) {
    gc.setColor(colorOf(graph, "GraphColor").value_or(Color::blackColor()));
    const std::vector<Point> points = pointsOf(graph);
    // A single point cannot form a line, so such a curve draws nothing, though its colour is
    // already set.
    if (points.size() < 2) return;
    BezierPath path;
    path.moveTo(scaleData(points.front()));
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(scaleData(points[i]));
    gc.stroke(path);
}

Point LUTGraphView::scaleData(Point p) const {
    // The coordinate is scaled unshifted; with the clients' zero minimum that
    // puts 0 at the origin and the maximum at the end of the axis.
    return {m_origin.x + p.x * m_xLength / (m_maxX - m_minX), m_origin.y + p.y * m_yLength / (m_maxY - m_minY)};
}

void LUTGraphView::drawHVLines(GraphicsContext& gc) {
    gc.saveGraphicsState();
    for (const GraphDictionary& graph : m_arrays) {
        if (entry(graph, "GraphHLines")) {
            gc.setColor(colorOf(graph, "GraphHLineColor").value_or(Color::blackColor()));
            BezierPath lines;
            for (float v : numbersOf(graph, "GraphHLines")) {
                // The guide values go through the same unshifted scaling as the curves, so a line
                // sits at the same place as a curve point of that value.
                lines.moveTo({m_origin.x - kTick, m_origin.y + v * m_yLength / (m_maxY - m_minY)});
                // Each horizontal line starts at the tick's left end and runs to the end of the
                // axis, not into the overrun.
                lines.relativeLineTo({m_xLength + kTick, 0});
            }
            gc.stroke(lines);
        }
        if (entry(graph, "GraphVLines")) {
            gc.setColor(colorOf(graph, "GraphVLineColor").value_or(Color::blackColor()));
            BezierPath lines;
            for (float v : numbersOf(graph, "GraphVLines")) {
                lines.moveTo({m_origin.x + v * m_xLength / (m_maxX - m_minX), m_origin.y - kTick});
                lines.relativeLineTo({0, m_yLength + kTick});
            }
            gc.stroke(lines);
        }
    }
    gc.restoreGraphicsState();
}

float LUTGraphView::roundUp(float v) {
    // factor ends as 10^k, the first power of ten not below v; the step is 10^(k-1).
    float factor = 1;
    while (factor < v) factor *= 10;
    // Example: 250 takes factor 1000 and step 100, giving (2 + 1) * 100 = 300; 100 stops at factor
    // 100 and gives 110; 0 gives 0.1.
    const float step = factor / 10;
    return (std::trunc(v / step) + 1) * step;
}

void LUTGraphView::updateTextView() {
    const GraphDictionary* first = firstGraph();
    // The view is left as it was when none is attached or there are no graphs.
    if (!m_textView || !first) return;
    appkit::TextView& view = *m_textView;
    // The view is made editable only while its text is replaced, and locked again at the end.
    view.setEditable(true);
    view.selectAll();
    view.deleteSelection();

    // Each piece goes in black and is then coloured over exactly its own characters.
    const auto insert = [&](const std::string& piece, std::optional<Color> color) {
        const size_t pos = view.length();
        view.insertText(AttributedString(piece, standardTextAttributesWithColor(std::nullopt)));
        if (color) view.setTextColor(*color, Range{pos, view.length() - pos});
    };
    const Color black = Color::blackColor();
    // The header holds the title, then the x and y labels, then one row of legends, each in its
    // curve's colour.
    if (const auto title = stringOf(*first, "GraphTitle")) insert("\n" + std::string(9, ' ') + *title + "\n", black);
    if (const auto xLabel = stringOf(*first, "GraphXLabel")) insert("  " + *xLabel, black);
    if (const auto yLabel = stringOf(*first, "GraphYLabel")) insert(std::string(5, ' ') + *yLabel + "\n", black);
    // These spaces line the legends up over the value columns, past the x column.
    insert(std::string(11, ' '), std::nullopt);
    for (const GraphDictionary& graph : m_arrays)
        if (const auto legend = stringOf(graph, "GraphLegend"))
            insert(*legend + std::string(6, ' '), colorOf(graph, "GraphColor").value_or(black));
    insert("\n", std::nullopt);

    // The rows follow the first curve: its x values head the rows, and the table has as many rows
    // as it has points.
    if (entry(*first, "GraphData")) {
        std::vector<std::vector<Point>> curves;
        for (const GraphDictionary& graph : m_arrays) curves.push_back(pointsOf(graph));
        for (size_t j = 0; j < curves.front().size(); ++j) {
            // Each row starts with the first curve's x value, then one y value per curve in that
            // curve's colour.
            insert(format("%04.1f      ", curves.front()[j].x), black);
            for (size_t k = 0; k < curves.size(); ++k) {
                const Color color = colorOf(m_arrays[k], "GraphColor").value_or(black);
                // A curve shorter than the first leaves its remaining cells blank.
                insert(j < curves[k].size() ? format("%3.1f      ", curves[k][j].y) : std::string(9, ' '), color);
            }
            insert("\n", std::nullopt);
        }
    }

    view.setEditable(false);
    // The view is scrolled back to the top so the new text starts from its header.
    view.scrollPoint({0, 0});
    view.setNeedsDisplay();
}
