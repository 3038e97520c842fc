/*
 * Tests for LUTGraphView, which takes each curve as a property dictionary through addGraph. The
 * view widens its axis ranges and tick counts from the curve keys and points, then draws into a
 * RecordingGraphicsContext so the tests can read strokes, fills and strings in drawing order. The
 * fixture holds one 500 by 365 view and one recorder. draw() clears the recorder first, so each
 * check sees only the latest frame. resetArrays drops the curves but keeps the ranges and tick
 * counts, so later curves start from what earlier ones widened. The last test puts a view in a
 * real window and reads pixels.
 */
#include "TarnControlPanel/windows/lutgraphview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "appkit/recordinggraphicscontext.h"
#include "appkit/window.h"
#include "platform/appkit/appkittest.h"
#include "support/graphpoints.h"

using namespace appkit;

namespace {

// The points (i, f(i)) for i = 0 to 1023, as the LUT window feeds its curves.
template <typename F>
PropertyArray table(F f) {
    // x runs over 0 to 1023 as floats, so a 1024-entry table never reaches the default 1024 end of
    // the axis by itself.
    PropertyArray out;
    for (int i = 0; i < 1024; ++i) out.emplace_back(appkit::Point{float(i), f(i)});
    return out;
}

// Checks both coordinates of every path element. It is used to show that tick counts below two
// still give finite stroke geometry.
bool finite(const BezierPath& path) {
    for (const auto& e : path.elements())
        if (!std::isfinite(e.point.x) || !std::isfinite(e.point.y)) return false;
    return true;
}

}  // namespace

class LUTGraphViewTest : public AppkitTest {
protected:
    // A view of 500 by 365: axes of 410 by 300 from (40, 30).
    LUTGraphView view{appkit::Rect{0, 0, 500, 365}};
    // Records each drawing call in order, typed by kind, so all<T>() returns one kind of call in
    // the order drawn.
    RecordingGraphicsContext gc;

    void draw() {
        // Without the clear, records from earlier draws would stay ahead of the new ones and shift
        // every index the tests use.
        gc.clear();
        view.drawRect(gc, view.bounds());
    }
    // The tick labels: the x axis's first, then the y axis's.
    std::vector<std::string> tickLabels() {
        // A separate recorder, so only drawAxis's strings are returned, x axis first. Nothing from
        // the fixture's gc is mixed in.
        RecordingGraphicsContext axis;
        view.drawAxis(axis);
        return texts(axis.all<recorded::DrawString>());
    }
};

// The curve 1023 - i stays inside 0 to 1023 on both axes, so no range is widened past the 1024
// floor.
TEST_F(LUTGraphViewTest, CurvesWithinTheFloorKeepTheRangeAndItsNineTicks) {
    view.addGraph({{"GraphData", table([](int i) { return float(1023 - i); })}});
    draw();
    EXPECT_EQ(view.origin(), (appkit::Point{40, 30}));
    EXPECT_EQ(view.xLength(), 410);
    EXPECT_EQ(view.yLength(), 300);
    EXPECT_EQ(view.minX(), 0);
    EXPECT_EQ(view.maxX(), 1024);
    EXPECT_EQ(view.maxY(), 1024);
    // Nine ticks make eight intervals over 0 to 1024, so the labels step by 1024 / 8 = 128.
    const std::vector<std::string> axis = {"0", "128", "256", "384", "512", "640", "768", "896", "1024"};
    std::vector<std::string> both = axis;
    // Both axes share the range and the tick count, so the y labels repeat the x labels after
    // them.
    both.insert(both.end(), axis.begin(), axis.end());
    EXPECT_EQ(tickLabels(), both);

    // The first label sits centred under the first tick, the last y label left of its tick.
    const auto labels = gc.all<recorded::DrawString>();
    const appkit::Size zero = labels[0].text.size();
    // Centred on the origin's x of 40: the text's left edge sits half its width to the left.
    EXPECT_FLOAT_EQ(labels[0].point.x, 40 - zero.width / 2);
    // The text's top ends 3 points below the x axis at y = 30.
    EXPECT_FLOAT_EQ(labels[0].point.y, 30 - 3 - zero.height);
    // Index 17 is the last of the 18 tick labels: the y axis's "1024", at the axis top, 30 + 300 =
    // 330.
    const appkit::Size top = labels[17].text.size();
    // The right edge of the text sits 3 + 5 points left of the axis at x = 40, and the text is
    // centred on the tick vertically.
    EXPECT_FLOAT_EQ(labels[17].point.x, 40 - 3 - top.width - 5);
    EXPECT_FLOAT_EQ(labels[17].point.y, 330 - top.height / 2);
    EXPECT_EQ(labels[0].text.attributesAt(0).fontSize, 10);
}

// Each check here builds on the ranges left by the one before, because neither resetArrays nor a
// new curve narrows them.
TEST_F(LUTGraphViewTest, RangesOnlyWidenAndSkipTheFirstPoint) {
    // A single point is neither drawn nor counted; the first point of a curve is not examined.
    view.addGraph({{"GraphData", points({{5000, 5000}})}});
    // The first point (-50, 3000) is skipped, so minX stays 0 and maxY stays 1024. The point (10,
    // 10) is already inside both ranges.
    view.addGraph({{"GraphData", points({{-50, 3000}, {10, 10}})}});
    draw();
    EXPECT_EQ(view.minX(), 0);
    EXPECT_EQ(view.maxY(), 1024);
    // The single-point curve adds no stroke, so one stroke for the axes plus one for the two-point
    // curve.
    EXPECT_EQ(gc.all<recorded::Stroke>().size(), 2u);  // the axes and the two-point curve

    // The curves go but the ranges stay, which is what the next two checks rely on.
    view.resetArrays();
    // The second point (2000, 10) widens maxX from 1024 to 2000.
    view.addGraph({{"GraphData", points({{0, 0}, {2000, 10}})}});
    draw();
    EXPECT_EQ(view.maxX(), 2000);
    view.resetArrays();
    // The identity table ends at x = 1023, below the kept 2000, so maxX does not shrink.
    view.addGraph({{"GraphData", table([](int i) { return float(i); })}});
    draw();
    EXPECT_EQ(view.maxX(), 2000);  // wide for good

    // An explicit maximum counts only where it widens, and the points are then not looked at.
    view.addGraph({{"GraphYMax", 500.0f}, {"GraphData", points({{0, 0}, {1, 1500}})}});
    draw();
    // 500 is below the current 1024, and the point at y = 1500 is ignored because the key is
    // present, so maxY stays 1024.
    EXPECT_EQ(view.maxY(), 1024);
    view.addGraph({{"GraphYMax", 5000.0f}});
    draw();
    EXPECT_EQ(view.maxY(), 5000);
    // -10 is below 0, so minX widens. NaN compares false against the minimum, so minY keeps 0.
    view.addGraph({{"GraphXMin", -10.0f}, {"GraphYMin", std::nanf("")}});
    draw();
    EXPECT_EQ(view.minX(), -10);
    EXPECT_EQ(view.minY(), 0);  // NaN widens nothing
}

TEST_F(LUTGraphViewTest, TickLabelsByMagnitude) {
    struct Case {
        float value;
        const char* text;
    };
    // K and M are powers of 1024. 20480 / 1024 = 20 gives "20.0K". 150000 / 1024 ≈ 146.5 gives
    // "146K". 5242880 / 1048576 = 5 gives "5.0M". 1.048576e9 / 1048576 = 1000 gives "1000M".
    // Values below 1 and negatives get two decimals.
    const Case cases[] = {
        {0, "0"},        {0.5f, "0.50"},       {-3, "-3.00"},    {2.5f, "2.5"},      {42, "42"},
        {999, "999"},    {1024, "1024"},       {20480, "20.0K"}, {150000, "146K"},   {5242880, "5.0M"},
        {52428800, "50.0M"}, {1.048576e9f, "1000M"},
    };
    for (const auto& c : cases) EXPECT_EQ(view.getAxisLabel(c.value).string(), c.text) << c.value;

    // Later labels take the colour from the GraphLabelColor key of an added curve.
    const Color grey = Color::calibrated(0.7f, 0.7f, 0.7f, 1);
    view.addGraph({{"GraphLabelColor", grey}});
    EXPECT_EQ(view.getAxisLabel(1).attributesAt(0).foregroundColor, grey);
}

TEST_F(LUTGraphViewTest, TickCountsBelowTwoCountAsTwo) {
    // Each pass resets the curves, but the tick counts are read again from the first curve's keys.
    for (int ticks : {1, 0, -4}) {
        view.resetArrays();
        view.addGraph({{"GraphXTicks", ticks}, {"GraphYTicks", 5}});
        draw();
        EXPECT_EQ(view.xTicks(), 2) << ticks;
        EXPECT_EQ(view.yTicks(), 5);
        // Every stroke is checked, including the axes with their ticks, so a tick count clamped at
        // two must still give finite coordinates.
        for (const auto& stroke : gc.all<recorded::Stroke>()) EXPECT_TRUE(finite(stroke.path)) << ticks;
        const auto labels = tickLabels();
        // Two x labels, just the ends "0" and "1024", plus five y labels.
        ASSERT_EQ(labels.size(), 7u);
        EXPECT_EQ(labels[0], "0");
        EXPECT_EQ(labels[1], "1024");
    }
    // Without the keys the counts stay as the last first curve left them.
    view.resetArrays();
    view.addGraph({});
    draw();
    EXPECT_EQ(view.xTicks(), 2);
}

// Only the first curve carries the styling keys (background, axis and label colours, axis labels
// and title). The later curves give just a legend, a colour and data.
TEST_F(LUTGraphViewTest, TheFirstCurveIsDrawnLastAndListedFirst) {
    const Color red = Color::redColor(), green = Color::greenColor(), blue = Color::calibrated(0.3f, 0.3f, 1, 1);
    const Color background = Color::calibrated(0.2f, 0.2f, 0.2f, 1);
    const Color axisColor = Color::calibrated(0.7f, 0.7f, 0.7f, 1);
    view.addGraph({{"GraphLegend", "Red"},
                   {"GraphColor", red},
                   {"GraphBkgdColor", background},
                   {"GraphAxisColor", axisColor},
                   {"GraphLabelColor", axisColor},
                   {"GraphXLabel", "In"},
                   {"GraphYLabel", "Out"},
                   {"GraphTitle", "LUT Transfer Function - Bank 1"},
                   {"GraphData", points({{0, 0}, {1024, 512}})}});
    view.addGraph({{"GraphLegend", "Green"}, {"GraphColor", green}, {"GraphData", points({{0, 0}, {512, 1024}})}});
    const Color diagonal = Color::calibrated(0.3f, 0.3f, 0.3f, 1);
    view.addGraph({{"GraphColor", diagonal}, {"GraphData", points({{0, 0}, {1023, 1023}})}});
    view.addGraph({{"GraphLegend", "Blue"}, {"GraphColor", blue}, {"GraphData", points({{0, 0}, {1, 1}})}});
    draw();

    // The background is filled once over the whole bounds, before anything else.
    const auto fills = gc.all<recorded::FillRect>();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, view.bounds());
    EXPECT_EQ(fills[0].color, background);

    // Strokes: the axes, the three legend samples, then the curves last to first.
    const auto strokes = gc.all<recorded::Stroke>();
    // One stroke for the axes, three legend samples (the diagonal has no GraphLegend, so no
    // sample), then the four curves.
    ASSERT_EQ(strokes.size(), 1u + 3u + 4u);
    EXPECT_EQ(strokes[0].color, axisColor);
    EXPECT_EQ(strokes[1].color, red);
    EXPECT_EQ(strokes[2].color, green);
    // Curves are stroked from last to first, so the blue curve comes right after the legend
    // samples and the red curve is stroked last.
    EXPECT_EQ(strokes[3].color, blue);
    EXPECT_EQ(strokes[4].color, blue);
    EXPECT_EQ(strokes[7].color, red);
    // The first curve's end at (1024, 512) maps to the end of the x axis and half the y axis.
    EXPECT_EQ(strokes[7].path.elements().back().point, (appkit::Point{450, 180}));
    // The legend samples step down the view, 17% of the width in.
    EXPECT_EQ(strokes[1].path.elements().front().point.x, 0.17f * 500);
    // Each later legend entry starts lower, at a smaller y.
    EXPECT_GT(strokes[1].path.elements().front().point.y, strokes[2].path.elements().front().point.y);
    EXPECT_GT(strokes[2].path.elements().front().point.y, strokes[3].path.elements().front().point.y);

    // Texts after the tick labels: x label, y label, title, then the legend in order.
    const auto strings = texts(gc.all<recorded::DrawString>());
    // 18 tick labels, then the x label, y label and title, then the three legend names.
    ASSERT_EQ(strings.size(), 18u + 6u);
    EXPECT_EQ(std::vector<std::string>(strings.begin() + 18, strings.end()),
              (std::vector<std::string>{"In", "Out", "LUT Transfer Function - Bank 1", "Red", "Green", "Blue"}));
    const auto labels = gc.all<recorded::DrawString>();
    // Index 21 is the "Red" legend entry, drawn in its curve's colour rather than the label
    // colour.
    EXPECT_EQ(labels[21].text.attributesAt(0).foregroundColor, red);
    const appkit::Size title = labels[20].text.size();
    // The title is centred on the view's middle x of 250, with its top 5 points below the view's
    // top at 365.
    EXPECT_FLOAT_EQ(labels[20].point.x, 250 - title.width / 2);
    EXPECT_FLOAT_EQ(labels[20].point.y, 365 - (title.height + 5));
    // Every graphics-state save made while drawing was matched by a restore.
    EXPECT_EQ(gc.depth(), 0u);
}

// Lines are placed in data units. 256 and 512 map to y = 30 + 256 / 1024 × 300 = 105 and 30 + 150
// = 180.
TEST_F(LUTGraphViewTest, ReferenceLinesCrossTheAxes) {
    const Color yellow = Color::calibrated(0.95f, 0.95f, 0, 1);
    view.addGraph({{"GraphHLines", PropertyArray{256.0f, 512}}, {"GraphHLineColor", yellow}});
    view.addGraph({{"GraphVLines", PropertyArray{1024.0f}}});
    RecordingGraphicsContext lines;
    // drawRect runs first so the ranges and axis geometry are set before drawHVLines is recorded
    // alone.
    view.drawRect(gc, view.bounds());
    view.drawHVLines(lines);
    const auto strokes = lines.all<recorded::Stroke>();
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].color, yellow);
    const auto& h = strokes[0].path.elements();
    // Both horizontal lines share one stroke, two elements each, and run from 3 left of the y axis
    // (x = 37) to the axis end (x = 450).
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].point, (appkit::Point{37, 30 + 75}));
    EXPECT_EQ(h[1].point, (appkit::Point{450, 30 + 75}));
    EXPECT_EQ(h[2].point, (appkit::Point{37, 30 + 150}));
    // With no vertical colour key given, the vertical line is black. At x = 1024 it maps to 450
    // and runs from 3 below the x axis to the top at 330.
    EXPECT_EQ(strokes[1].color, Color::blackColor());
    EXPECT_EQ(strokes[1].path.elements()[0].point, (appkit::Point{450, 27}));
    EXPECT_EQ(strokes[1].path.elements()[1].point, (appkit::Point{450, 330}));
}

TEST_F(LUTGraphViewTest, TextTableMirrorsTheCurves) {
    // The text view needs a window to live in, so the table is written into a TextView that is a
    // real subview.
    Window window(appkit::Rect{0, 0, 400, 300});
    TextView& text = window.contentView().addSubview(std::make_unique<TextView>(appkit::Rect{0, 0, 400, 300}));
    view.setTextView(&text);
    view.updateTextView();  // no curves: the view is left as it was
    EXPECT_EQ(text.length(), 0u);

    const Color green = Color::calibrated(0, 0.5f, 0, 1), blue = Color::calibrated(0, 0, 0.8f, 1);
    // The first curve supplies the title and axis labels. Each curve's legend heads its own
    // column.
    view.addGraph({{"GraphTitle", "Frame Size Sweep"},
                   {"GraphXLabel", "KB"},
                   {"GraphYLabel", "MB/sec"},
                   {"GraphLegend", "Read"},
                   {"GraphColor", green},
                   {"GraphData", points({{0, 1}, {2.25f, 10}})}});
    // The second curve has only one point, so its column has one value.
    view.addGraph({{"GraphLegend", "Write"}, {"GraphColor", blue}, {"GraphData", points({{0, 2}})}});
    view.updateTextView();

    // Each cell is padded with six spaces, and the x column prints 0 and 2.25 as "00.0" and
    // "02.2". A missing value is nine spaces wide, the width of a filled cell.
    const std::string six(6, ' ');
    const std::string expected = "\n" + std::string(9, ' ') + "Frame Size Sweep\n" + "  KB" + std::string(5, ' ') +
                                 "MB/sec\n" + std::string(11, ' ') + "Read" + six + "Write" + six + "\n" +
                                 "00.0" + six + "1.0" + six + "2.0" + six + "\n" +
                                 // The shorter second curve leaves its cell blank.
                                 "02.2" + six + "10.0" + six + std::string(9, ' ') + "\n";
    EXPECT_EQ(text.string(), expected);
    EXPECT_FALSE(text.isEditable());
    EXPECT_EQ(text.scrollOrigin(), (appkit::Point{0, 0}));
    const AttributedString& storage = text.textStorage();
    const size_t read = expected.find("Read");
    // Legend names and column values take their curve's colour. The x column stays black.
    EXPECT_EQ(storage.attributesAt(read).foregroundColor, green);
    EXPECT_EQ(storage.attributesAt(expected.find("Write")).foregroundColor, blue);
    EXPECT_EQ(storage.attributesAt(expected.find("2.0")).foregroundColor, blue);
    EXPECT_EQ(storage.attributesAt(expected.find("00.0")).foregroundColor, Color::blackColor());
    // The whole table uses a 10-point font.
    EXPECT_EQ(storage.attributesAt(0).fontSize, 10);

    // Rewritten, not appended to.
    view.updateTextView();
    EXPECT_EQ(text.string(), expected);
}

// Each value moves up even when it is already round: 400 becomes 500, 100 becomes 110, and 5
// becomes 6.
TEST_F(LUTGraphViewTest, RoundUpMovesToTheNextStepOfTheLeadingDigit) {
    struct Case {
        float value;
        float rounded;
    };
    const Case cases[] = {{350, 400}, {400, 500}, {99, 100},     {100, 110},         {10, 11},
                          {5, 6},     {1023, 2000}, {123456, 200000}, {0.5f, 0.6f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(LUTGraphView::roundUp(c.value), c.rounded) << c.value;
}

TEST_F(LUTGraphViewTest, TheLutWindowsGraphOnScreen) {
    Window window(appkit::Rect{100, 100, 500, 365});
    // The window's content view takes ownership through addSubview, and the returned reference is
    // used from then on.
    auto owned = std::make_unique<LUTGraphView>(appkit::Rect{0, 0, 500, 365});
    LUTGraphView& graph = window.contentView().addSubview(std::move(owned));
    const Color grey = Color::calibrated(0.7f, 0.7f, 0.7f, 1);
    // The same curve set as the LUT window: a 0.45 power curve, the identity, a 2.2 power curve,
    // and a grey diagonal. Fixed maxima and nine ticks each way are set on the first curve.
    graph.addGraph({{"GraphLegend", "Red"},
                    {"GraphColor", Color::redColor()},
                    {"GraphBkgdColor", Color::calibrated(0.2f, 0.2f, 0.2f, 1)},
                    {"GraphAxisColor", grey},
                    {"GraphLabelColor", grey},
                    {"GraphXLabel", "In"},
                    {"GraphYLabel", "Out"},
                    {"GraphTitle", "LUT Transfer Function - Bank 0"},
                    {"GraphXTicks", 9},
                    {"GraphYTicks", 9},
                    {"GraphXMax", 1024.0f},
                    {"GraphYMax", 1024.0f},
                    {"GraphData", table([](int i) { return 1023 * std::pow(i / 1023.0f, 0.45f); })}});
    graph.addGraph({{"GraphLegend", "Green"},
                    {"GraphColor", Color::greenColor()},
                    {"GraphData", table([](int i) { return float(i); })}});
    graph.addGraph({{"GraphLegend", "Blue"},
                    {"GraphColor", Color::calibrated(0.3f, 0.3f, 1, 1)},
                    {"GraphData", table([](int i) { return 1023 * std::pow(i / 1023.0f, 2.2f); })}});
    graph.addGraph(
        {{"GraphColor", Color::calibrated(0.3f, 0.3f, 0.3f, 1)}, {"GraphData", points({{0, 0}, {1023, 1023}})}});
    // Ordering the window front and processing events lets it paint before pixels are read.
    window.makeKeyAndOrderFront();
    test::processEvents();

    EXPECT_TRUE(test::grabPng(window, test::artifactPath("lutgraphview.png")));
    // (495, 5) lies outside the axes' area, so it shows the 0.2 grey background.
    const Color corner = test::pixelAt(window, {495, 5});
    EXPECT_NEAR(corner.red, 0.2f, 0.02f);
    EXPECT_NEAR(corner.green, 0.2f, 0.02f);
    // The green identity curve crosses the middle of the plot: (512, 512) maps to (245, 180).
    const Color onCurve = test::pixelAt(window, {245, 180});
    EXPECT_GT(onCurve.green, 0.5f);
    EXPECT_LT(onCurve.red, 0.5f);
    window.orderOut();
}
