/*
 * Reads graph dictionaries and turns them into drawing and a text table. The readers give nothing
 * for a missing key or a value of the wrong kind, so callers supply defaults such as black.
 * Helpers round axis bounds, widen them from the data and scale points into an AxisLayout.
 * drawAxes, drawCurve, drawLegend and drawReferenceLines stroke into a GraphicsContext, while
 * writeTable replaces a text view's contents with one row per point of the first curve.
 */
#include "appkit/graphdictionary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "appkit/bezierpath.h"
#include "appkit/graphicscontext.h"
#include "appkit/textview.h"

namespace appkit::graph {

namespace {

// How far the axes run on past their last tick, and the tick half length.
constexpr float kAxisOverrun = 15;
constexpr float kTick = 3;

// snprintf cuts anything longer than 63 characters; the text becomes a std::string before the
// buffer goes.
std::string format(const char* pattern, float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, double(value));
    return buffer;
}

// One cell of a graph's table, as printf's "%04.1f      " (zero-filled to
// four) or "%3.1f      " prints it. to_chars rounds exactly as printf does,
// without the formatted-output machinery that took a third of a long
// table's time.
class TableCell {
public:
    // Returns a view into the cell's own buffer, valid only until the next print. A number that
    // to_chars cannot write counts as empty, leaving only padding. At width 4 with zero fill, 3.5
    // gives "03.5"; at width 3 without it, 2 gives "2.0"; each cell then ends with six spaces.
    std::string_view print(float value, size_t width, bool zeroFilled) {
        char number[64];
        const auto [end, error] = std::to_chars(number, number + sizeof number, double(value), std::chars_format::fixed, 1);
        const size_t length = error == std::errc() ? size_t(end - number) : 0;
        const size_t padding = width > length ? width - length : 0;
        // printf fills with zeros after the sign, and never a nan or an inf.
        const bool zeros = zeroFilled && std::isfinite(value);
        // The sign goes ahead of the zeros, so -3 at width 6 gives "-003.0".
        const size_t sign = zeros && length > 0 && number[0] == '-' ? 1 : 0;
        char* out = text_;
        out = std::copy(number, number + sign, out);
        out = std::fill_n(out, padding, zeros ? '0' : ' ');
        out = std::copy(number + sign, number + length, out);
        out = std::fill_n(out, kGap, ' ');
        return {text_, size_t(out - text_)};
    }

    static constexpr size_t kGap = 6;
    // Room for the longest number the buffer takes, the padding of the widths used and the gap.
    static constexpr size_t kLongest = 64 + 8 + kGap;

private:
    char text_[kLongest];
};

}  // namespace

std::optional<Color> colorOf(const GraphDictionary& graph, std::string_view key) {
    if (const PropertyValue* value = find(graph, key))
        if (const auto* color = std::get_if<Color>(value)) return *color;
    return std::nullopt;
}

std::optional<std::string> stringOf(const GraphDictionary& graph, std::string_view key) {
    if (const PropertyValue* value = find(graph, key))
        if (const auto* text = std::get_if<std::string>(value)) return *text;
    return std::nullopt;
}

// Elements of GraphData that are not points are skipped, so the result may be shorter than the
// array.
std::vector<Point> pointsOf(const GraphDictionary& graph) {
    std::vector<Point> points;
    if (const PropertyValue* value = find(graph, "GraphData"))
        if (const auto* array = std::get_if<PropertyArray>(value)) {
            points.reserve(array->size());
            for (const PropertyValue& element : *array)
                if (const auto* point = std::get_if<Point>(&element)) points.push_back(*point);
        }
    return points;
}

std::vector<float> numbersOf(const GraphDictionary& graph, std::string_view key) {
    std::vector<float> numbers;
    if (const PropertyValue* value = find(graph, key))
        if (const auto* array = std::get_if<PropertyArray>(value))
            for (const PropertyValue& element : *array)
                if (element.isNumber()) numbers.push_back(floatValue(element));
    return numbers;
}

// A count of zero, one or a negative number all read as 2.
int32_t usableTickCount(const PropertyValue& value) { return std::max(intValue(value), 2); }

// Rounds to the next multiple of a tenth of the covering power of ten, always strictly above v.
// For example, 37 gives 40, 40 gives 50, 100 gives 110 and 0 gives 0.1.
float roundUp(float v) {
    // factor ends as 10^k, the first power of ten not below v; the step is 10^(k-1).
    float factor = 1;
    while (factor < v) factor *= 10;
    const float step = factor / 10;
    return (std::trunc(v / step) + 1) * step;
}

// Labels keep to about four characters. From 10000 up, values are divided by 1024 or 1048576 and
// marked K or M, so 20000 gives "19.5K" and 2000000 gives "1.9M".
std::string axisLabelText(float v) {
    if (v == 0) return "0";
    if (v < 1) return format("%1.2f", v);
    if (v < 10) return format("%1.1f", v);
    if (v < 100) return format("%2.0f", v);
    if (v < 1000) return format("%3.0f", v);
    if (v < 10000) return format("%4.0f", v);
    if (v < 100000) return format("%2.1fK", v / 1024);
    if (v < 1000000) return format("%3.0fK", v / 1024);
    if (v < 10000000) return format("%1.1fM", v / 1048576);
    if (v < 100000000) return format("%2.1fM", v / 1048576);
    return format("%3.0fM", v / 1048576);
}

TextAttributes standardTextAttributes(std::optional<Color> color) {
    return TextAttributes::systemFont(10, color.value_or(Color::blackColor()));
}

// Each coordinate is scaled by the axis length over the span of its bounds and added to the
// origin, so the span must not be zero. With xLength 200 and bounds 0 to 50, x 10 lands 40 right
// of the origin.
Point scalePoint(const AxisLayout& a, Point p) {
    return {a.origin.x + p.x * a.xLength / (a.maxX - a.minX), a.origin.y + p.y * a.yLength / (a.maxY - a.minY)};
}

// Widens a bound that already holds a value; coordinate picks the axis, as &Point::y. When the key
// is present, its value is the only candidate and the data is not read.
void widenBound(float& bound, bool isMinimum, const GraphDictionary& graph, std::string_view key,
                float Point::*coordinate) {
    const auto wider = [&](float candidate) { return isMinimum ? candidate < bound : candidate > bound; };
    if (const PropertyValue* explicitValue = find(graph, key)) {
        if (const float candidate = floatValue(*explicitValue); wider(candidate)) bound = candidate;
        return;
    }
    // Read in place: every drawing takes the four extremes of every curve.
    const PropertyValue* data = find(graph, "GraphData");
    const auto* array = data ? std::get_if<PropertyArray>(data) : nullptr;
    if (!array) return;
    bool first = true;
    for (const PropertyValue& element : *array) {
        const auto* point = std::get_if<Point>(&element);
        if (!point) continue;
        if (!first && wider(point->*coordinate)) bound = point->*coordinate;
        first = false;
    }
}

// Scaled points are grouped by pixel column (the floor of x), and the whole curve stays one
// connected subpath. A column of up to four points keeps them all. A longer one keeps its first
// point, its lowest and highest moved to the column's middle in the order they occur, and its
// last. So ten points at x 12.3 become four, the middle two at x 12.5.
BezierPath curvePath(const std::vector<Point>& points, const AxisLayout& layout) {
    BezierPath path;
    if (points.empty()) return path;
    std::vector<Point> scaled(points.size());
    std::transform(points.begin(), points.end(), scaled.begin(), [&](Point p) { return scalePoint(layout, p); });
    const auto column = [](Point p) { return std::floor(p.x); };
    const auto add = [&](Point p) { path.isEmpty() ? path.moveTo(p) : path.lineTo(p); };
    for (size_t first = 0; first < scaled.size();) {
        size_t end = first + 1;
        while (end < scaled.size() && column(scaled[end]) == column(scaled[first])) ++end;
        if (end - first <= 4) {
            for (size_t i = first; i < end; ++i) add(scaled[i]);
        } else {
            const auto lower = [](Point a, Point b) { return a.y < b.y; };
            const auto low = size_t(std::min_element(scaled.begin() + first, scaled.begin() + end, lower) - scaled.begin());
            const auto high = size_t(std::max_element(scaled.begin() + first, scaled.begin() + end, lower) - scaled.begin());
            const size_t last = end - 1;
            add(scaled[first]);
            // The lowest and highest joined by a line down the column's
            // middle, which covers its pixels as wholly as the many lines
            // between them.
            const float middle = column(scaled[first]) + 0.5f;
            add({middle, scaled[std::min(low, high)].y});
            add({middle, scaled[std::max(low, high)].y});
            add(scaled[last]);
        }
        first = end;
    }
    return path;
}

void drawCurve(GraphicsContext& gc, const GraphDictionary& graph, const AxisLayout& layout) {
    gc.setColor(colorOf(graph, "GraphColor").value_or(Color::blackColor()));
    const std::vector<Point> points = pointsOf(graph);
    // The color is set even for a curve of fewer than two points, which draws nothing.
    if (points.size() < 2) return;
    gc.stroke(curvePath(points, layout));
}

// Both axes, their ticks and their arrowheads go into one path, stroked in the axis color at the
// end, while a label from label() is drawn at each tick along the way. Each axis runs its length
// plus kAxisOverrun and ends in a chevron 5 long and 6 wide.
void drawAxes(GraphicsContext& gc, const AxisLayout& a, const Color& color,
              const std::function<AttributedString(float)>& label) {
    BezierPath path;
    path.moveTo(a.origin);
    path.relativeLineTo({a.xLength, 0});
    path.relativeLineTo({kAxisOverrun, 0});
    path.relativeMoveTo({-5, 3});
    path.relativeLineTo({5, -3});
    path.relativeLineTo({-5, -3});
    const float xIntervals = float(a.xTicks - 1);
    for (int32_t i = 0; i < a.xTicks; ++i) {
        // Ticks spread evenly with one at each end: five ticks over a length of 200 fall every 50.
        const float tx = a.origin.x + float(i) * a.xLength / xIntervals;
        path.moveTo({tx, a.origin.y + kTick});
        path.lineTo({tx, a.origin.y - kTick});
        const AttributedString text = label(a.minX + float(i) * a.maxX / xIntervals);
        const Size size = text.size();
        gc.drawString(text, {tx - size.width / 2, a.origin.y - kTick - size.height});
    }

    path.moveTo(a.origin);
    path.relativeLineTo({0, a.yLength});
    path.relativeLineTo({0, kAxisOverrun});
    path.relativeMoveTo({-3, -5});
    path.relativeLineTo({3, 5});
    path.relativeLineTo({3, -5});
    const float yIntervals = float(a.yTicks - 1);
    for (int32_t i = 0; i < a.yTicks; ++i) {
        const float ty = a.origin.y + float(i) * a.yLength / yIntervals;
        path.moveTo({a.origin.x + kTick, ty});
        path.lineTo({a.origin.x - kTick, ty});
        const AttributedString text = label(a.minY + float(i) * a.maxY / yIntervals);
        const Size size = text.size();
        // The label sits five units left of the tick's end, its right side there, centred on the
        // tick vertically.
        gc.drawString(text, {a.origin.x - kTick - size.width - 5, ty - size.height / 2});
    }
    gc.setColor(color);
    gc.stroke(path);
}

// Stacks the legends with y decreasing, each taking one text height. Each has a 10-unit sample
// line in the graph's color at the middle and the text 3 units after it. Graphs without a legend
// take no room.
void drawLegend(GraphicsContext& gc, const std::vector<GraphDictionary>& graphs, float x, float y) {
    for (const GraphDictionary& graph : graphs) {
        const auto legend = stringOf(graph, "GraphLegend");
        if (!legend) continue;
        const Color color = colorOf(graph, "GraphColor").value_or(Color::blackColor());
        const AttributedString text(*legend, standardTextAttributes(color));
        const Size size = text.size();
        y -= size.height / 2;
        BezierPath sample;
        sample.moveTo({x, y});
        sample.lineTo({x + 10, y});
        gc.setColor(color);
        gc.stroke(sample);
        y -= size.height / 2;
        gc.drawString(text, {x + 10 + 3, y});
    }
}

void drawReferenceLines(GraphicsContext& gc, const std::vector<GraphDictionary>& graphs, const AxisLayout& a) {
    for (const GraphDictionary& graph : graphs) {
        if (find(graph, "GraphHLines")) {
            gc.setColor(colorOf(graph, "GraphHLineColor").value_or(Color::blackColor()));
            BezierPath lines;
            for (float v : numbersOf(graph, "GraphHLines")) {
                // Each line starts a tick's length before the y axis and ends where the x axis's
                // length ends.
                lines.moveTo({a.origin.x - kTick, a.origin.y + v * a.yLength / (a.maxY - a.minY)});
                lines.relativeLineTo({a.xLength + kTick, 0});
            }
            gc.stroke(lines);
        }
        if (find(graph, "GraphVLines")) {
            gc.setColor(colorOf(graph, "GraphVLineColor").value_or(Color::blackColor()));
            BezierPath lines;
            for (float v : numbersOf(graph, "GraphVLines")) {
                lines.moveTo({a.origin.x + v * a.xLength / (a.maxX - a.minX), a.origin.y - kTick});
                lines.relativeLineTo({0, a.yLength + kTick});
            }
            gc.stroke(lines);
        }
    }
}

// Writes the first graph's title and axis labels, then every legend in its color. Then comes a row
// per point of the first curve: its x zero-filled to four characters, then each curve's y at that
// index in that curve's color. A shorter curve's missing cells get nine spaces, the width of its
// narrowest printed cell.
void writeTable(TextView& view, const std::vector<GraphDictionary>& graphs) {
    if (graphs.empty()) return;
    const GraphDictionary& first = graphs.front();
    const Color black = Color::blackColor();
    const TextAttributes plain = standardTextAttributes(black);
    AttributedString table;
    if (const auto title = stringOf(first, "GraphTitle")) table.append("\n" + std::string(9, ' ') + *title + "\n", plain);
    if (const auto xLabel = stringOf(first, "GraphXLabel")) table.append("  " + *xLabel, plain);
    if (const auto yLabel = stringOf(first, "GraphYLabel")) table.append(std::string(5, ' ') + *yLabel + "\n", plain);
    table.append(std::string(11, ' '), plain);
    for (const GraphDictionary& graph : graphs)
        if (const auto legend = stringOf(graph, "GraphLegend"))
            table.append(*legend + std::string(6, ' '), standardTextAttributes(colorOf(graph, "GraphColor").value_or(black)));
    table.append("\n", plain);

    if (find(first, "GraphData")) {
        std::vector<std::vector<Point>> curves;
        std::vector<TextAttributes> styles;
        for (const GraphDictionary& graph : graphs) {
            curves.push_back(pointsOf(graph));
            styles.push_back(standardTextAttributes(colorOf(graph, "GraphColor").value_or(black)));
        }
        // Each cell printed in place: a long test's table has a hundred
        // thousand of them. Room for the longest cells is only address
        // space until the rows are written.
        const size_t rows = curves.front().size();
        // Each row appends the x cell, one cell per curve and the newline, which is curves plus
        // two pieces of at most kLongest characters each.
        table.reserve(table.length() + rows * ((curves.size() + 1) * TableCell::kLongest + 1), rows * (curves.size() + 2));
        TableCell cell;
        for (size_t j = 0; j < curves.front().size(); ++j) {
            table.append(cell.print(curves.front()[j].x, 4, true), plain);
            for (size_t k = 0; k < curves.size(); ++k) {
                table.append(j < curves[k].size() ? cell.print(curves[k][j].y, 3, false) : std::string_view("         "),
                             styles[k]);
            }
            table.append("\n", plain);
        }
    }

    // The view is editable only while its old text is swapped for the table; then it scrolls to
    // the top.
    view.setEditable(true);
    view.selectAll();
    view.deleteSelection();
    view.insertText(table);
    view.setEditable(false);
    view.scrollPoint({0, 0});
    view.setNeedsDisplay();
}

}  // namespace appkit::graph
