/*
 * Drives the disk test's graph view through recorded drawing, its tick and label tables, its text
 * table and pictures grabbed from real windows. A fixture draws the view into a recording context,
 * so each test reads back the fills, strokes and strings that one drawing produced. Later tests
 * put the table in a text view, type, drag and copy in a window to see what a user gets, and
 * compare a thinned long curve with the path through every point pixel by pixel. The pictures are
 * written out as test artifacts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "TarnSystemTest/diskthumpgraph.h"
#include "appkit/bezierpath.h"
#include "appkit/graphicscontext.h"
#include "appkit/image.h"
#include "appkit/recordinggraphicscontext.h"
#include "appkit/window.h"
#include "platform/appkit/appkittest.h"
#include "support/graphpoints.h"

using namespace appkit;

namespace {

// Two colours that no axis or frame uses, so a stroke in one of them belongs to the curve drawn
// with it.
const Color kGreen = Color::calibrated(0, 0.5f, 0, 1);
const Color kBlue = Color::calibrated(0, 0, 0.8f, 1);

}  // namespace

class GraphTest : public AppkitTest {
protected:
    // 500 by 355: a plot area of 410 by 300 from (40, 20).
    DiskThumpGraph view{appkit::Rect{0, 0, 500, 355}};
    // Records each drawing call instead of painting, so tests can count strokes and read strings
    // and colours.
    RecordingGraphicsContext gc;

    void draw() {
        // Clearing first keeps records of an earlier drawing out of the checks.
        gc.clear();
        view.drawRect(gc, view.bounds());
    }
    std::vector<std::string> tickLabels() {
        // A context of its own holds only the axis's strings, not titles, legends or labels drawn
        // elsewhere.
        RecordingGraphicsContext axis;
        view.drawAxis(axis);
        return texts(axis.all<recorded::DrawString>());
    }
};

TEST(GraphFigures, RoundUpAndTickLabelsOverTheirTables) {
    // A value that is already round still moves up a step, as 400 goes to 500 and 100 to 110.
    const std::pair<float, float> rounds[] = {{600, 700}, {400, 500}, {95, 100}, {100, 110},
                                              {123.4f, 200}, {57.3f, 60}, {0.05f, 0.1f}};
    for (const auto& [v, r] : rounds) EXPECT_FLOAT_EQ(DiskThumpGraph::roundUp(v), r) << v;
    // K and M are powers of 1024: 12000 / 1024 is 11.72, shown as 11.7K, and 5000000 / 1048576 is
    // 4.77, shown as 4.8M; below 1 there are two decimals, below 10 one, and whole numbers above
    // that.
    const std::pair<float, const char*> labels[] = {
        {0, "0"},         {0.5f, "0.50"},      {5, "5.0"},           {50, "50"},          {500, "500"},
        {5000, "5000"},   {12000, "11.7K"},    {500000, "488K"},     {5000000, "4.8M"},   {50000000, "47.7M"},
        {500000000, "477M"}};
    for (const auto& [v, text] : labels) EXPECT_EQ(DiskThumpGraph::getAxisLabel(v).string(), text) << v;
}

TEST_F(GraphTest, NoGraphsGiveAxesFromZeroToAHundred) {
    draw();
    EXPECT_EQ(view.origin(), (appkit::Point{40, 20}));
    EXPECT_EQ(view.maxX(), 100);
    EXPECT_EQ(view.maxY(), 100);
    const auto fills = gc.all<recorded::FillRect>();
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.front().color, Color::whiteColor());
    const auto labels = tickLabels();
    // The x labels come first, so index 6 is the last of the seven and index 9 the third of the
    // five y labels, 0, 25, 50.
    ASSERT_EQ(labels.size(), 7u + 5u) << "the initial ticks, 7 and 5";
    EXPECT_EQ(labels.front(), "0");
    EXPECT_EQ(labels[6], "100");
    EXPECT_EQ(labels[7 + 2], "50");
}

TEST_F(GraphTest, RangesStartFromNothingAtEveryDrawing) {
    view.addGraph({{"GraphData", points({{0, 0}, {2000, 90}})}, {"GraphXTicks", int64_t{10}}});
    draw();
    // The largest x, 2000, rounds up to 3000 and the largest y, 90, to 100.
    EXPECT_FLOAT_EQ(view.maxX(), 3000);
    EXPECT_FLOAT_EQ(view.maxY(), 100);
    EXPECT_EQ(view.xTicks(), 10);
    view.resetArrays();
    view.addGraph({{"GraphData", points({{0, 0}, {5, 3}})}});
    draw();
    // After resetArrays the new curve's 5 and 3 round up to 6 and 4: the range is worked out anew
    // from the curves at each drawing.
    EXPECT_FLOAT_EQ(view.maxX(), 6) << "a smaller graph narrows the range again";
    EXPECT_FLOAT_EQ(view.maxY(), 4);
    // resetArrays leaves the tick count from the earlier graph in place, since the new one sets
    // none.
    EXPECT_EQ(view.xTicks(), 10) << "ticks stay until replaced";
}

TEST_F(GraphTest, EdgeCurves) {
    // All points at 0: both maxima become 100.
    view.addGraph({{"GraphData", points({{0, 0}, {0, 0}, {0, 0}})}});
    draw();
    EXPECT_EQ(view.maxX(), 100);
    EXPECT_EQ(view.maxY(), 100);
    // The first point does not widen the range.
    view.resetArrays();
    view.addGraph({{"GraphData", points({{0, 500}, {10, 40}, {20, 50}})}});
    draw();
    // Only 40 and 50 count, so the maximum 50 rounds up to 60 and the first point's 500 is
    // ignored.
    EXPECT_FLOAT_EQ(view.maxY(), 60);
    // Tick counts below 2 count as 2.
    view.resetArrays();
    view.addGraph({{"GraphData", points({{0, 0}, {10, 40}})}, {"GraphXTicks", int64_t{1}}, {"GraphYTicks", int64_t{0}}});
    draw();
    EXPECT_EQ(view.xTicks(), 2);
    EXPECT_EQ(view.yTicks(), 2);
    // Two x and two y ticks give four labels.
    EXPECT_EQ(tickLabels().size(), 4u);
}

// The x label stands at the right edge above the axis, where neither the
// axis nor its arrowhead runs through it.
TEST_F(GraphTest, TheXLabelIsClearOfTheAxisAndItsArrow) {
    view.addGraph({{"GraphData", points({{0, 0}, {10, 40}})}, {"GraphXLabel", std::string("Frame")}});
    draw();
    bool found = false;
    for (const auto& label : gc.all<recorded::DrawString>()) {
        if (label.text.string() != "Frame") continue;
        found = true;
        const appkit::Size size = label.text.size();
        EXPECT_LE(label.point.x + size.width, view.bounds().size.width) << "inside the view";
        // Three units above the x axis clears the arrowhead drawn there.
        EXPECT_GT(label.point.y, view.origin().y + 3) << "above the arrowhead";
        EXPECT_LE(label.point.y + size.height, view.bounds().size.height);
    }
    EXPECT_TRUE(found);

    // As a window shows it, among the tests' pictures.
    Window window(view.bounds());
    auto& shown = window.contentView().addSubview(std::make_unique<DiskThumpGraph>(view.bounds()));
    shown.addGraph({{"GraphData", points({{0, 0}, {10, 40}})}, {"GraphXLabel", std::string("Frame")}});
    window.makeKeyAndOrderFront();
    test::processEvents();
    EXPECT_TRUE(test::grabPng(window, test::artifactPath("systemtest-graph-x-label.png")));
}

TEST_F(GraphTest, OnePointCurveHasALegendButNoLine) {
    view.addGraph({{"GraphData", points({{5, 5}})}, {"GraphLegend", std::string("Read")}, {"GraphColor", kGreen}});
    draw();
    for (const auto& stroke : gc.all<recorded::Stroke>()) {
        if (stroke.color == kGreen) {
            // A path of two elements is one move and one line: the legend's sample, with no line
            // for the curve's single point.
            EXPECT_EQ(stroke.path.elements().size(), 2u) << "only the legend's sample line";
        }
    }
    const auto strings = texts(gc.all<recorded::DrawString>());
    EXPECT_NE(std::find(strings.begin(), strings.end(), std::string("Read")), strings.end());
}

TEST_F(GraphTest, ReferenceLinesEvenOutsideTheRange) {
    const Color yellow = Color::calibrated(0.95f, 0.95f, 0, 1);
    view.addGraph({{"GraphData", points({{0, 0}, {10, 10}})},
                   {"GraphHLines", PropertyArray{500.0f}},
                   {"GraphHLineColor", yellow}});
    draw();
    bool found = false;
    for (const auto& stroke : gc.all<recorded::Stroke>()) {
        if (stroke.color == yellow) {
            found = true;
            // The line at 500 is drawn even though the y range ends near 10, so it lies above the
            // view's height of 355.
            EXPECT_GT(stroke.path.elements().front().point.y, 355) << "drawn above the view";
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(GraphTest, TextTableFormatsAndColours) {
    Window window({{0, 0}, {400, 300}});
    auto& text = window.contentView().addSubview(std::make_unique<TextView>(appkit::Rect{0, 0, 400, 300}));
    view.setTextView(&text);
    view.addGraph({{"GraphData", points({{2.5f, 10}, {683.4375f, 20.25f}})},
                   {"GraphColor", kGreen},
                   {"GraphLegend", std::string("Read")},
                   {"GraphTitle", std::string("Frame Size Sweep")},
                   {"GraphXLabel", std::string("KB")},
                   {"GraphYLabel", std::string("MB/sec")}});
    view.addGraph({{"GraphData", points({{2.5f, 5}})}, {"GraphColor", kBlue}, {"GraphLegend", std::string("Write")}});
    view.updateTextView();
    // The x column prints as %04.1f, so 2.5 is 02.5, and y as %3.1f, so 20.25 is 20.2; the Write
    // curve has no point at 683.4375, so its cell is blank.
    EXPECT_EQ(text.string(),
              "\n         Frame Size Sweep\n  KB     MB/sec\n           Read      Write      \n"
              "02.5      10.0      5.0      \n"
              "683.4      20.2               \n");
    EXPECT_FALSE(text.isEditable());
    const std::string all = text.string();
    const size_t read = all.find("10.0");
    // The first 10.0 is the Read cell, and the first 5.0 followed by spaces and a newline is the
    // Write cell; 02.5 holds no such match.
    const size_t write = all.find("5.0      \n");
    EXPECT_EQ(text.textStorage().attributesAt(read).foregroundColor, kGreen);
    EXPECT_EQ(text.textStorage().attributesAt(write).foregroundColor, kBlue);
    // Text outside the curves' cells, such as the opening newline, stays black.
    EXPECT_EQ(text.textStorage().attributesAt(0).foregroundColor, Color::blackColor());
}

// The table's cells read as printf's patterns print them, at rounding
// ties, signs, large values and values that are no numbers.
TEST_F(GraphTest, TableCellsPrintAsPrintfDoes) {
    const float values[] = {0,      -0.0f,   2.5f,    0.05f,    0.25f,     0.35f,   9.95f,
                            99.95f, -1.25f,  -0.04f,  683.4375f, 1.0e10f, 3.0e38f, 1.0e-40f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    PropertyArray curve;
    std::string rows;
    char cell[128];
    for (float v : values) {
        curve.emplace_back(appkit::Point{v, v});
        // The expected rows come from snprintf with the table's own patterns, so ties, negative
        // zero, huge, tiny, infinite and NaN values must print just as printf prints them.
        std::snprintf(cell, sizeof cell, "%04.1f      %3.1f      \n", double(v), double(v));
        rows += cell;
    }
    Window window({{0, 0}, {400, 300}});
    auto& text = window.contentView().addSubview(std::make_unique<TextView>(appkit::Rect{0, 0, 400, 300}));
    view.setTextView(&text);
    view.addGraph({{"GraphData", curve}});
    view.updateTextView();
    // With no title, axis labels or legends the table starts with a header line of eleven blanks
    // and no leading newline.
    EXPECT_EQ(text.string(), "           \n" + rows);
}

TEST_F(GraphTest, ALongTestsTableShowsItsFirstAndLastRows) {
    // The largest single test: 35,791 transactions a phase.
    constexpr int kRows = 35791;
    PropertyArray read, write;
    for (int i = 0; i < kRows; ++i) {
        // Each y repeats every 97 rows; the write values step by a quarter, giving ties such as
        // 300.25 that print as 300.2.
        read.emplace_back(appkit::Point{float(i), 400.0f + float(i % 97)});
        write.emplace_back(appkit::Point{float(i), 300.0f + float(i % 97) / 4});
    }
    Window window({{0, 0}, {400, 300}});
    auto& text = window.contentView().addSubview(std::make_unique<TextView>(appkit::Rect{0, 0, 400, 300}));
    view.setTextView(&text);
    view.addGraph({{"GraphData", read},
                   {"GraphColor", kGreen},
                   {"GraphLegend", std::string("Read")},
                   {"GraphTitle", std::string("I/O Transactions")},
                   {"GraphXLabel", std::string("Frame")},
                   {"GraphYLabel", std::string("MB/sec")}});
    view.addGraph({{"GraphData", write}, {"GraphColor", kBlue}, {"GraphLegend", std::string("Write")}});
    view.updateTextView();
    window.makeKeyAndOrderFront();
    window.makeFirstResponder(text);
    test::processEvents();

    const std::string all = text.string();
    const std::string head =
        "\n         I/O Transactions\n  Frame     MB/sec\n           Read      Write      \n"
        "00.0      400.0      300.0      \n"
        "01.0      401.0      300.2      \n"
        "02.0      402.0      300.5      \n";
    // Row 35790 is 94 past a multiple of 97, so Read is 400 + 94 = 494 and Write is 300 + 94 / 4 =
    // 323.5.
    const std::string last = "35790.0      494.0      323.5      \n";
    EXPECT_EQ(all.substr(0, head.size()), head);
    EXPECT_EQ(all.substr(all.size() - last.size()), last);
    // Four header newlines, the leading one and those ending the title, label and legend lines,
    // plus one per row.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kRows + 4);
    const size_t lastRow = all.size() - last.size();
    // The x cell "35790.0" and its six blanks take 13 characters, so offset 14 lies in the Read
    // value; Read's 5 characters and six blanks end at 24, so offset 25 lies in the Write value.
    EXPECT_EQ(text.textStorage().attributesAt(lastRow + 14).foregroundColor, kGreen);
    EXPECT_EQ(text.textStorage().attributesAt(lastRow + 25).foregroundColor, kBlue);

    // What the window shows at the table's end, selected from the top left
    // to the foot (the view's y runs up) and copied.
    test::typeKeys(window, std::u16string(1, EndFunctionKey));
    EXPECT_TRUE(test::grabPng(window, test::artifactPath("systemtest-long-table.png")));
    // The view's y grows upward, so the drag from y 290 to y 5 runs from the top left to the
    // bottom right of what is shown.
    test::drag(text, {10, 290}, {370, 5});
    test::typeKeys(window, u"c", CommandKeyMask);
    const std::string shown = test::clipboardString();
    ASSERT_GT(shown.size(), 3 * last.size());
    // After the End key the visible part is the text's tail, so the copy must equal the text's
    // last characters and hold its final three rows.
    EXPECT_EQ(all.substr(all.size() - shown.size()), shown);
    EXPECT_NE(shown.find("35788.0      492.0      323.0      \n35789.0      493.0      323.2      \n" + last),
              std::string::npos)
        << shown;
    window.orderOut();
}

namespace {

// One path stroked in black on white, as a curve is drawn.
class PathView : public View {
public:
    PathView(const appkit::Rect& frame, BezierPath path) : View(frame), path_(std::move(path)) {}
    // Opaque with a white fill, so the grabbed picture holds only this path on white.
    bool isOpaque() const override { return true; }
    void drawRect(GraphicsContext& gc, const appkit::Rect&) override {
        gc.setColor(Color::whiteColor());
        gc.fillRect(bounds());
        gc.setColor(Color::blackColor());
        gc.stroke(path_);
    }

private:
    BezierPath path_;
};

std::shared_ptr<Image> picture(View& view, const std::string& name) {
    const std::string path = test::artifactPath(name);
    // Null when the grab fails, which the test catches with one assertion on both pictures.
    return test::grabPng(view, path) ? Image::fromFile(path) : nullptr;
}

}  // namespace

TEST(GraphCurve, ALongCurveIsDrawnThroughFourPointsAColumnWithTheSamePixels) {
    test::ensureApplication();
    // 35,791 transactions of rates that jump about, 87 to a pixel column,
    // with a slow rise and a few dropouts, as a long test's are.
    std::vector<appkit::Point> rates;
    for (int i = 0; i < 35791; ++i)
        rates.push_back({float(i), 200 + float(i) / 400 + float((i * 7919) % 61) - (i % 5000 == 17 ? 150 : 0)});
    // The path through every point.
    const auto everyPoint = [](const std::vector<appkit::Point>& points, const appkit::graph::AxisLayout& layout) {
        BezierPath path;
        path.moveTo(appkit::graph::scalePoint(layout, points.front()));
        for (size_t i = 1; i < points.size(); ++i) path.lineTo(appkit::graph::scalePoint(layout, points[i]));
        return path;
    };
    // The plot area is 410 by 300 from (40, 20), x running to 40000 and y to 400.
    const appkit::graph::AxisLayout layout{{40, 20}, 410, 300, 10, 5, 0, 40000, 0, 400};
    const BezierPath exact = everyPoint(rates, layout);
    const BezierPath drawn = appkit::graph::curvePath(rates, layout);
    // 35791 points over 410 pixels for 40000 units span 35791 × 410 / 40000 ≈ 366.9, so 367
    // columns, at most four path elements each.
    EXPECT_LE(drawn.elements().size(), 4u * 367);  // the columns the curve spans

    // A few points a column are kept as they are.
    const std::vector<appkit::Point> sparse(rates.begin(), rates.begin() + 200);
    const appkit::graph::AxisLayout wide{{40, 20}, 410, 300, 10, 5, 0, 200, 0, 400};
    // 200 points over a range of 200 give about two pixels a point, so the thinned path must equal
    // the exact one.
    EXPECT_EQ(appkit::graph::curvePath(sparse, wide), everyPoint(sparse, wide));

    Window window({{0, 0}, {500, 355}});
    auto& exactView = window.contentView().addSubview(std::make_unique<PathView>(appkit::Rect{0, 0, 500, 355}, exact));
    auto& drawnView = window.contentView().addSubview(std::make_unique<PathView>(appkit::Rect{0, 0, 500, 355}, drawn));
    window.makeKeyAndOrderFront();
    test::processEvents();
    const auto want = picture(exactView, "systemtest-curve-exact.png");
    const auto got = picture(drawnView, "systemtest-curve-drawn.png");
    ASSERT_TRUE(want && got);
    const Bitmap& a = want->bitmap();
    const Bitmap& b = got->bitmap();
    ASSERT_EQ(a.data.size(), b.data.size());
    // Grey levels of one channel: the lines are black on white.
    const auto level = [](const Bitmap& m, int x, int y) {
        // Coordinates are clamped at the edges, and only the first byte of each 4-byte pixel is
        // read, enough for black on white.
        x = std::clamp(x, 0, m.pixelsWide - 1), y = std::clamp(y, 0, m.pixelsHigh - 1);
        return int(m.data[size_t(y) * size_t(m.bytesPerRow) + size_t(x) * 4]);
    };
    // Overlapping lines darken the edge pixels they share, so the edges of
    // the exact drawing are compared with those of the drawn one only in
    // what they cover: the same pixels inside, nothing more than a pixel outside.
    size_t inside = 0, insideDiffer = 0, outsideInked = 0, exactInked = 0, drawnInked = 0;
    for (int y = 0; y < a.pixelsHigh; ++y) {
        for (int x = 0; x < a.pixelsWide; ++x) {
            bool near = false, within = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // near holds when any of the nine pixels around is inked in the exact picture,
                    // within when all nine are.
                    near |= level(a, x + dx, y + dy) < 255;
                    within &= level(a, x + dx, y + dy) < 255;
                }
            exactInked += level(a, x, y) < 255;
            drawnInked += level(b, x, y) < 255;
            // A drawn pixel inked where the exact picture has no ink a pixel around is ink in the
            // wrong place.
            if (!near && level(b, x, y) < 255) ++outsideInked;
            // Fully black pixels deep inside the exact lines must be black in the drawn picture as
            // well.
            if (within && level(a, x, y) == 0) {
                ++inside;
                insideDiffer += level(b, x, y) != 0;
            }
        }
    }
    EXPECT_GT(inside, 10000u);
    EXPECT_EQ(insideDiffer, 0u);
    EXPECT_EQ(outsideInked, 0u);
    // Total ink may differ by 2 %, which the shared edges of overlapping lines allow.
    EXPECT_NEAR(double(drawnInked), double(exactInked), 0.02 * double(exactInked));
    window.orderOut();
}
