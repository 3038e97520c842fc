// The diagram's boxes and lines, drawn into a recording context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TarnControlPanel/diagram/blockdiagramview.h"
#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/diagram/hwconverterwidget.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "TarnControlPanel/diagram/hwoutputwidgets.h"
#include "appkit/recordinggraphicscontext.h"
#include "appkit/testharness.h"

namespace {

using appkit::BezierPath;
using appkit::Color;
using appkit::Point;
using appkit::Rect;
using appkit::RecordingGraphicsContext;
namespace recorded = appkit::recorded;

// The outline colour every widget kind strokes at rest, checked as the first stroke of each draw.
const Color kBlack = Color::blackColor();
// Half-transparent white and black are the two gleam strokes that follow the outline; pressing a
// widget moves the gleams but never changes these colours.
const Color kLight = Color::calibrated(1, 1, 1, 0.5f);
const Color kDark = Color::calibrated(0, 0, 0, 0.5f);

// The widget's class, for a failure's message.
const char* ClassOf(const HWWidget& widget) { return typeid(widget).name(); }

// Fixture for drawing widgets outside any window; the suite-wide setup makes sure an application
// object exists before any widget is built, and the derived mouse and line fixtures inherit that
// setup.
class DiagramWidgets : public ::testing::Test {
protected:
    static void SetUpTestSuite() { appkit::test::ensureApplication(); }

    // Records one full draw of a widget and returns the recorder by value, so a test can query its
    // fills, strokes and strings after the widget has finished drawing.
    template <typename W>
    static RecordingGraphicsContext Draw(W& widget) {
        RecordingGraphicsContext gc;
        // Passing the widget's own bounds as the dirty rect makes it draw everything, so operation
        // counts are complete.
        widget.drawRect(gc, widget.bounds());
        return gc;
    }
};

// A closed outline through the corners as the platform draws it: tangent
// arcs through each corner towards the next, the last towards the start.
BezierPath Rounded(Point start, std::vector<Point> corners, float radius) {
    BezierPath path;
    path.moveTo(start);
    for (size_t i = 0; i < corners.size(); ++i) {
        // The last corner's arc aims back at `start`, so the closing segment meets the first point
        // smoothly. For example, Rounded({72, 32}, {{72, 16}, {104, 32}, {72, 48}}, 2) moves to
        // (72, 32), arcs at (72, 16) towards (104, 32), arcs at (104, 32) towards (72, 48), arcs
        // at (72, 48) towards (72, 32), then closes: a three-cornered body with radius-2 corners.
        path.arcFromPointToPoint(corners[i], i + 1 < corners.size() ? corners[i + 1] : start, radius);
    }
    path.closePath();
    return path;
}

// An open stroke from `start` through arcs at the corners to `end`.
BezierPath Polyline(Point start, std::vector<Point> corners, Point end, float radius) {
    BezierPath path;
    path.moveTo(start);
    for (size_t i = 0; i < corners.size(); ++i) {
        // As in Rounded, each arc aims at the following corner; the last one aims at `end` instead
        // of the start.
        path.arcFromPointToPoint(corners[i], i + 1 < corners.size() ? corners[i + 1] : end, radius);
    }
    // With no corners the path is just a move and this line, two elements, which is the shape the
    // connector stubs and straight gleams take.
    path.lineTo(end);
    return path;
}

// Compares element sequences exactly, so point order, arc placement and element kinds must all
// match; line width and colour are not part of the comparison and are checked separately.
bool SamePath(const BezierPath& a, const BezierPath& b) { return a.elements() == b.elements(); }

// Each kind should draw exactly one shadowed fill, then an unshadowed black outline of the same
// path, two gleams and one width-2 stub per connector.
TEST_F(DiagramWidgets, EachKindFillsItsBodyWithShadowThenStrokesOutlineGleamsAndConnector) {
    struct Case {
        std::unique_ptr<HWWidget> widget;
        BezierPath body;
        std::vector<std::pair<Point, Point>> connectors;
    };
    Case cases[] = {
        {std::make_unique<HWInputWidget>(Rect{0, 0, 110, 50}), Rounded({72, 32}, {{72, 16}, {104, 32}, {72, 48}}, 2),
         {{{72, 32}, {62, 32}}}},
        {std::make_unique<HWGenlockWidget>(Rect{0, 0, 110, 50}),
         Rounded({72, 32}, {{72, 16}, {104, 32}, {72, 48}}, 2),
         {{{72, 32}, {62, 32}}, {{102, 32}, {112, 32}}}},
        {std::make_unique<HWAnalogInputWidget>(Rect{0, 0, 110, 50}),
         Rounded({72, 31}, {{72, 16}, {86, 16.4f}, {104, 31}, {86, 45.6f}, {72, 46}}, 2), {{{72, 31}, {62, 31}}}},
        {std::make_unique<HWDigitalOutputWidget>(Rect{0, 0, 110, 50}),
         Rounded({5, 32}, {{5, 16}, {37, 32}, {5, 48}}, 2), {{{35, 32}, {45, 32}}}},
        {std::make_unique<HWAnalogOutputWidget>(Rect{0, 0, 110, 56}),
         Rounded({5, 38}, {{5, 23}, {19, 23.4f}, {37, 38}, {19, 52.6f}, {5, 53}}, 2), {{{35, 38}, {45, 38}}}},
        // Stretched: the corners follow the frame.
        {std::make_unique<HWFrameBufferWidget>(Rect{0, 0, 100, 284}),
         Rounded({50, 16}, {{87.5f, 16}, {87.5f, 259}, {12.5f, 259}, {12.5f, 16}}, 8), {}},
        {std::make_unique<HWPanModeWidget>(Rect{0, 0, 20, 141}),
         Rounded({-4, 16}, {{12, 16}, {12, 116}, {-20, 116}, {-20, 16}}, 6), {}},
    };
    // Every case gets the same requested colour, but the fill is compared with bodyColor(),
    // because some kinds adjust the colour they are given.
    for (Case& c : cases) {
        c.widget->setWidgetBodyColor(Color::calibrated(0.75f, 0.75f, 1, 1));
        const RecordingGraphicsContext gc = Draw(*c.widget);
        const auto fills = gc.all<recorded::Fill>();
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_TRUE(SamePath(fills[0].path, c.body)) << ClassOf(*c.widget);
        // The shadow sits only on the fill: offset (4, -4), blur 1, half-transparent black.
        EXPECT_EQ(fills[0].shadow, (appkit::Shadow{{4, -4}, 1, Color::calibrated(0, 0, 0, 0.5f)}));
        EXPECT_EQ(fills[0].color, c.widget->bodyColor());

        const auto strokes = gc.all<recorded::Stroke>();
        // Genlock has two stubs, one on each side, from (72, 32) left to 62 and from (102, 32)
        // right to 112; the frame buffer and pan mode have none, so they stroke just three paths.
        ASSERT_EQ(strokes.size(), 3 + c.connectors.size());
        EXPECT_TRUE(SamePath(strokes[0].path, c.body));
        EXPECT_EQ(strokes[0].path.lineWidth(), 1);
        EXPECT_EQ(strokes[0].color, kBlack);
        EXPECT_FALSE(strokes[0].shadow);
        EXPECT_EQ(strokes[1].color, kLight);
        EXPECT_EQ(strokes[2].color, kDark);
        for (size_t i = 0; i < c.connectors.size(); ++i) {
            const BezierPath& stub = strokes[3 + i].path;
            EXPECT_EQ(stub.lineWidth(), 2);
            EXPECT_EQ(strokes[3 + i].color, kBlack);
            // A stub is a plain two-element segment, with no arcs.
            ASSERT_EQ(stub.elements().size(), 2u);
            EXPECT_EQ(stub.elements()[0].point, c.connectors[i].first);
            EXPECT_EQ(stub.elements()[1].point, c.connectors[i].second);
        }
        // The recorder's depth returns to zero, so whatever state the draw pushed for the shadowed
        // fill it also popped.
        EXPECT_EQ(gc.depth(), 0u);
    }
}

// The gleams are compared as whole paths at rest and while pressed. For the input at rest, the
// light stroke runs down the cornered edge at x 73.5 to the tip (100, 32), and the dark one runs
// straight from (73, 18) to (100, 31). Pressed, the light stroke takes the straight run from
// (73.5, 19), and the dark one takes the cornered route one point further out: x 73, corner y 46,
// tip y 33.
TEST_F(DiagramWidgets, GleamsTradePlacesWhilePressed) {
    struct Case {
        std::unique_ptr<HWWidget> widget;
        BezierPath restLight, restDark, pressedLight, pressedDark;
    };
    const float w = 100, h = 141;  // the frame buffer: a = 15, b = w - 13.5
    // With w = 100, b is 86.5. h = 141 is the unstretched frame-buffer height, 100 for the icon
    // plus the 41 the body leaves outside it: 16 above and 25 below.
    const float a = 15, b = w - 13.5f;
    Case cases[] = {
        {std::make_unique<HWInputWidget>(Rect{0, 0, 110, 50}), Polyline({73.5f, 19}, {{73.5f, 45}}, {100, 32}, 2),
         Polyline({73, 18}, {}, {100, 31}, 2), Polyline({73.5f, 19}, {}, {100, 32}, 2),
         Polyline({73, 18}, {{73, 46}}, {100, 33}, 2)},
        {std::make_unique<HWDigitalOutputWidget>(Rect{0, 0, 110, 50}), Polyline({6.5f, 19}, {{6.5f, 45}}, {33, 32}, 2),
         Polyline({6, 18}, {}, {33, 31}, 2), Polyline({6.5f, 19}, {}, {33, 32}, 2),
         Polyline({6, 18}, {{6, 46}}, {33, 33}, 2)},
        {std::make_unique<HWAnalogInputWidget>(Rect{0, 0, 110, 50}),
         Polyline({73.5f, 18.5f}, {{73.5f, 44}, {86, 43}}, {101, 31}, 2),
         Polyline({73, 17.5f}, {{86, 17.5f}}, {101, 30}, 2), Polyline({73.5f, 18.5f}, {{86, 18.5f}}, {101, 31}, 2),
         Polyline({73, 17.5f}, {{73, 45}, {86, 44}}, {101, 32}, 2)},
        {std::make_unique<HWAnalogOutputWidget>(Rect{0, 0, 110, 56}),
         Polyline({6.5f, 25.5f}, {{6.5f, 51}, {19, 50}}, {34, 38}, 2), Polyline({6, 24.5f}, {{19, 24.5f}}, {34, 37}, 2),
         Polyline({6.5f, 25.5f}, {{19, 25.5f}}, {34, 38}, 2), Polyline({6, 24.5f}, {{6, 52}, {19, 51}}, {34, 39}, 2)},
        {std::make_unique<HWFrameBufferWidget>(Rect{0, 0, w, h}), Polyline({a, 19}, {{a, h - 27}}, {b - 2, h - 27}, 8),
         Polyline({a + 2, 17}, {{b, 17}}, {b, h - 29}, 8),
         Polyline({a + 2, 18}, {{b - 0.5f, 18}}, {b - 0.5f, h - 29}, 8), [&] {
             // Its arc turns towards (b, h - 26), but the stroke ends at (b - 2, h - 27).
             BezierPath p;
             p.moveTo({a - 1, 19});
             // Built by hand because Polyline always aims the last arc at the end point, and here
             // the aim and the end differ.
             p.arcFromPointToPoint({a - 1, h - 26}, {b, h - 26}, 8);
             p.lineTo({b - 2, h - 27});
             return p;
         }()},
    };
    for (Case& c : cases) {
        // Only strokes 1 and 2, the gleams, are compared here; the widget starts unpressed.
        const auto rest = Draw(*c.widget).all<recorded::Stroke>();
        EXPECT_TRUE(SamePath(rest[1].path, c.restLight)) << ClassOf(*c.widget);
        EXPECT_TRUE(SamePath(rest[2].path, c.restDark)) << ClassOf(*c.widget);
        c.widget->highlight(true);
        const RecordingGraphicsContext gc = Draw(*c.widget);
        const auto pressed = gc.all<recorded::Stroke>();
        EXPECT_TRUE(SamePath(pressed[1].path, c.pressedLight)) << ClassOf(*c.widget);
        EXPECT_TRUE(SamePath(pressed[2].path, c.pressedDark)) << ClassOf(*c.widget);
        EXPECT_EQ(pressed[1].color, kLight);
        EXPECT_EQ(pressed[2].color, kDark);
        // Pressed, the fill changes from bodyColor() to selectColor().
        EXPECT_EQ(gc.all<recorded::Fill>()[0].color, c.widget->selectColor());
    }
}

// Unlike the other kinds, the converter fills a grey body, then fills and strokes two format
// pictures, strokes the two gleams, and strokes its outline last. Down Convert narrows from a tall
// left edge (16 to 48) to a shorter right edge (20 to 44), with a big picture then a small one. Up
// Convert is the mirror image, and the two resolution cases are plain rectangles.
TEST_F(DiagramWidgets, TheConverterDrawsItsPicturesThenGleamsThenOutline) {
    HWConverterWidget converter(Rect{0, 0, 70, 50});
    struct Case {
        int type;
        const char* caption;
        BezierPath body;
        Rect left, right;
        float captionX;
    };
    const Case cases[] = {
        {kDownConvert, "Down Convert", Rounded({14, 32}, {{14, 16}, {56, 20}, {56, 44}, {14, 48}}, 3),
         {20, 28, 21, 12}, {35, 24, 12, 9}, 0},
        {kUpConvert, "Up Convert", Rounded({14, 32}, {{14, 20}, {56, 16}, {56, 48}, {14, 44}}, 3), {21, 24, 12, 9},
         {28, 28, 21, 12}, 8},
        {k720To1080, "720 to 1080", Rounded({14, 32}, {{14, 18}, {56, 18}, {56, 46}, {14, 46}}, 3),
         {21, 24, 19, 11}, {28, 29, 22, 12}, 8},
        {k1080To720, "1080 to 720", Rounded({14, 32}, {{14, 18}, {56, 18}, {56, 46}, {14, 46}}, 3),
         {20, 28, 22, 12}, {31, 23, 19, 11}, 8},
    };
    for (const Case& c : cases) {
        converter.setConverterType(c.type);
        ASSERT_NE(converter.label("WidgetLabel"), nullptr);
        EXPECT_EQ(converter.label("WidgetLabel")->string(), c.caption);
        // Direction and colour type are set again on every pass, so each case starts from the
        // input side with the primary format.
        converter.setConverterDirection(kConverterOnInput);
        converter.setPrimaryColorType(kFormatTypePrimary);
        const RecordingGraphicsContext gc = Draw(converter);
        const auto fills = gc.all<recorded::Fill>();
        const auto strokes = gc.all<recorded::Stroke>();
        ASSERT_EQ(fills.size(), 3u);
        // The fills are the body and two pictures. The five strokes are the two picture outlines,
        // the two gleams and the body outline.
        ASSERT_EQ(strokes.size(), 5u);
        // The grey of every draw, whatever it was given.
        EXPECT_EQ(fills[0].color, Color::calibrated(0.85f, 0.85f, 0.85f, 1));
        EXPECT_TRUE(SamePath(fills[0].path, c.body)) << c.caption;
        // On an input the source is the secondary format (green), the result the primary.
        EXPECT_TRUE(SamePath(fills[1].path, BezierPath::rect(c.left)));
        EXPECT_EQ(fills[1].color, WidgetBodyColor(kFormatTypeSecondary));
        EXPECT_TRUE(SamePath(fills[2].path, BezierPath::rect(c.right)));
        EXPECT_EQ(fills[2].color, WidgetBodyColor(kFormatTypePrimary));
        EXPECT_FALSE(fills[1].shadow);
        EXPECT_TRUE(SamePath(strokes[0].path, BezierPath::rect(c.left)));
        EXPECT_EQ(strokes[0].color, kBlack);
        EXPECT_EQ(strokes[2].color, kLight);
        EXPECT_EQ(strokes[3].color, kDark);
        EXPECT_TRUE(SamePath(strokes[4].path, c.body));
        const auto strings = gc.all<recorded::DrawString>();
        ASSERT_EQ(strings.size(), 1u);
        // The caption is drawn at y 0; its x is 0 for Down Convert and 8 for the other three
        // captions.
        EXPECT_EQ(strings[0].point, (Point{c.captionX, 0}));
    }
    // On an output the sides change over, and pressed colours darken.
    converter.setConverterDirection(kConverterOnOutput);
    converter.setPrimaryColorType(kFormatTypePanMode);
    converter.highlight(true);
    const auto fills = Draw(converter).all<recorded::Fill>();
    const Color pan = WidgetBodyColor(kFormatTypePanMode), converted = WidgetBodyColor(kFormatTypeSecondary);
    EXPECT_EQ(fills[1].color, Color::calibrated(pan.red * 0.9f, pan.green * 0.9f, pan.blue * 0.9f, 1));
    EXPECT_EQ(fills[2].color, Color::calibrated(converted.red * 0.9f, converted.green * 0.9f, converted.blue * 0.9f, 1));
}

TEST_F(DiagramWidgets, ColourAdjustmentsAndTheSelectColour) {
    const Color lightRed = Color::calibrated(1.0f, 0.75f, 0.75f, 1);
    const Color lightGreen = Color::calibrated(0.7f, 0.9f, 0.7f, 1);
    HWInputWidget input(Rect{0, 0, 110, 50});
    input.setWidgetBodyColor(lightRed);
    // selectColor scales each channel by 0.9: (1, 0.75, 0.75) gives (0.9, 0.675, 0.675), with
    // alpha 1. These checks use EXPECT_NEAR because float products need not equal the literals
    // exactly.
    const Color select = input.selectColor();
    EXPECT_NEAR(select.red, 0.9f, 1e-6);
    EXPECT_NEAR(select.green, 0.675f, 1e-6);
    EXPECT_NEAR(select.blue, 0.675f, 1e-6);
    EXPECT_EQ(select.alpha, 1);

    HWAnalogOutputWidget analogOut(Rect{0, 0, 110, 56});
    analogOut.setWidgetBodyColor(lightRed);
    // Given light red, the analog output keeps green and blue and draws red at 0.85.
    EXPECT_EQ(analogOut.bodyColor(), Color::calibrated(0.85f, 0.75f, 0.75f, 1));

    HWAnalogInputWidget analogIn(Rect{0, 0, 110, 50});
    analogIn.setWidgetBodyColor(lightRed);
    // Given light red, the analog input keeps red and scales green and blue by 0.88, so 0.75
    // becomes 0.66. Given light green (0.7, 0.9, 0.7), it scales only red by 0.85, giving 0.595.
    EXPECT_EQ(analogIn.bodyColor(), Color::calibrated(1.0f, 0.75f * 0.88f, 0.75f * 0.88f, 1));
    EXPECT_NEAR(analogIn.bodyColor().green, 0.66f, 1e-6);
    analogIn.setWidgetBodyColor(lightGreen);
    EXPECT_EQ(analogIn.bodyColor(), Color::calibrated(0.7f * 0.85f, 0.9f, 0.7f, 1));
    EXPECT_NEAR(analogIn.bodyColor().red, 0.595f, 1e-6);

    // The constructors' own colours go through the same adjustments.
    EXPECT_EQ(HWAnalogOutputWidget(Rect{0, 0, 110, 56}).bodyColor(), Color::calibrated(0.9f * 0.85f, 0.9f, 0.4f, 1));
    // Traced through, the defaults are (0.765, 0.9, 0.4) for the analog output and (0.6375, 0.75,
    // 1) for the analog input.
    EXPECT_EQ(HWAnalogInputWidget(Rect{0, 0, 110, 50}).bodyColor(), Color::calibrated(0.75f * 0.85f, 0.75f, 1, 1));
}

// Before any index is set, the names are "Input", "Output" and "Analog Input".
TEST_F(DiagramWidgets, NamesFollowTheIndex) {
    HWInputWidget input(Rect{0, 0, 110, 50});
    HWDigitalOutputWidget output(Rect{0, 0, 110, 50});
    HWAnalogInputWidget analog(Rect{0, 0, 110, 50});
    EXPECT_EQ(input.label("WidgetLabel")->string(), "Input");
    EXPECT_EQ(output.label("WidgetLabel")->string(), "Output");
    EXPECT_EQ(analog.label("WidgetLabel")->string(), "Analog Input");
    // For an input, indexes 0 and -1 both give the unnumbered "SDI In" and 2 gives "SDI In 2",
    // while index() still returns exactly the value that was set.
    const std::pair<int, const char*> inputs[] = {{0, "SDI In"}, {-1, "SDI In"}, {2, "SDI In 2"}};
    for (const auto& [index, name] : inputs) {
        input.setIndex(index);
        EXPECT_EQ(input.label("WidgetLabel")->string(), name);
        EXPECT_EQ(input.index(), index);
    }
    output.setIndex(1);
    // For an output, index 1 is already numbered.
    EXPECT_EQ(output.label("WidgetLabel")->string(), "SDI Out 1");
    analog.setIndex(2);
    // The analog input's name takes no number; it only shortens to "Analog In".
    EXPECT_EQ(analog.label("WidgetLabel")->string(), "Analog In");
    // A key that was never set yields a null label rather than an empty one.
    EXPECT_EQ(input.label("Format"), nullptr);
}

TEST_F(DiagramWidgets, CaptionsArePlacedFromTheirMeasuredWidth) {
    // Finds where the caption stored under `key` was drawn. It dereferences the label, so the key
    // must exist. After reporting a failure it returns a default point so the test can continue.
    const auto at = [](HWWidget& widget, const char* key) {
        const RecordingGraphicsContext gc = Draw(widget);
        for (const auto& s : gc.all<recorded::DrawString>()) {
            if (s.text == *widget.label(key)) return s.point;
        }
        ADD_FAILURE() << key;
        return Point{};
    };
    const appkit::TextAttributes font = WidgetLabelAttributes();
    HWInputWidget input(Rect{0, 0, 110, 50});
    const appkit::AttributedString narrow("1080i25", font);
    const appkit::AttributedString wide("A caption far wider than the room", font);
    const appkit::AttributedString wideName("A name far wider than its room", font);
    // These bounds depend on font metrics; they make sure each caption actually takes the
    // right-align branch or the too-wide branch checked below.
    ASSERT_LT(narrow.size().width, 58);
    ASSERT_GT(wide.size().width, 62);
    ASSERT_GT(wideName.size().width, 58);
    input.setLabel(narrow, "InputFormat");
    // An input's format caption is right-aligned to end at x 62, on line y 35.
    EXPECT_EQ(at(input, "InputFormat"), (Point{62 - narrow.size().width, 35}));
    // Too wide to right-align at 58 or 62: from 0, never left of it.
    input.setLabel(wideName, "WidgetLabel");
    input.setLabel(wide, "InputFormat");
    EXPECT_EQ(at(input, "WidgetLabel"), (Point{0, 16}));
    EXPECT_EQ(at(input, "InputFormat"), (Point{0, 35}));

    HWDigitalOutputWidget output(Rect{0, 0, 110, 50});
    output.setLabel(narrow, "OutputFormat");
    // An output's format caption starts at x 45 when it fits. When it doesn't, it is moved left so
    // that it ends at the widget's right edge, 110.
    EXPECT_EQ(at(output, "OutputFormat"), (Point{45, 35}));
    output.setLabel(wide, "OutputFormat");
    EXPECT_EQ(at(output, "OutputFormat"), (Point{110 - wide.size().width, 35}));
    // A 70-point caption ends at 110, from 40.
    const CaptionSpot spot{"OutputFormat", CaptionRule::KeepInside, {45, 35}, 110};
    // A 70-point caption starting at 45 would end at 115, past the limit of 110, so KeepInside
    // moves it left to 110 - 70 = 40.
    EXPECT_EQ(CaptionOrigin(spot, 70, {110, 50}), (Point{40, 35}));

    // The frame buffer centres on 50 even when stretched.
    HWFrameBufferWidget fb(Rect{0, 0, 100, 284});
    fb.setLabel(narrow, "Format");
    // The format caption is centred on x 50 and sits 24 above the frame's bottom: 284 - 24 = 260.
    EXPECT_EQ(at(fb, "Format"), (Point{50 - narrow.size().width / 2, 284 - 24}));
    EXPECT_EQ(at(fb, "WidgetLabel").y, 0);
    // An empty caption draws nothing.
    fb.setLabel(appkit::AttributedString("", font), "Format");
    // After the empty caption is set, no zero-length string appears among the drawn strings.
    for (const auto& s : Draw(fb).all<recorded::DrawString>()) EXPECT_NE(s.text.length(), 0u);
}

TEST_F(DiagramWidgets, ConnectionPointsAndTheFrameBufferBody) {
    HWFrameBufferWidget fb(Rect{0, 0, 100, 141});
    // The 75 x 100 icon puts the points on the body's edges.
    EXPECT_EQ(fb.positionForInput(0), (Point{12.5f, 66}));
    EXPECT_EQ(fb.positionForOutput(5), (Point{87.5f, 66}));
    EXPECT_EQ(fb.widgetRect(), (Rect{12.5f, 16, 75, 100}));
    fb.setFrame({250, 12, 100, 284});
    // Stretched to 284, only the body's height grows: 284 - 41 = 243.
    EXPECT_EQ(fb.widgetRect(), (Rect{12.5f, 16, 75, 243}));
    HWPanModeWidget pan(Rect{0, 0, 20, 141});
    EXPECT_EQ(pan.positionForInput(0), (Point{-20, 66}));
    // The pan-mode body, 32 wide, reaches 20 points to the left of the widget's own frame, and its
    // input sits on that outer edge.
    EXPECT_EQ(pan.widgetRect(), (Rect{-20, 16, 32, 100}));

    // The input's output point (102, 32) is 2 points in from the body's tip at 104. Its own input
    // point is (0, 25), the middle of its left side.
    EXPECT_EQ(HWInputWidget(Rect{0, 0, 110, 50}).positionForOutput(0), (Point{102, 32}));
    EXPECT_EQ(HWInputWidget(Rect{0, 0, 110, 50}).positionForInput(0), (Point{0, 25}));
    // Genlock's output point is the middle of its frame's right side, not the end of its drawn
    // stub.
    EXPECT_EQ(HWGenlockWidget(Rect{0, 0, 110, 50}).positionForOutput(0), (Point{110, 25}));
    EXPECT_EQ(HWAnalogInputWidget(Rect{0, 0, 110, 50}).positionForOutput(0), (Point{102, 31}));
    EXPECT_EQ(HWDigitalOutputWidget(Rect{0, 0, 110, 50}).positionForInput(0), (Point{5, 32}));
    EXPECT_EQ(HWAnalogOutputWidget(Rect{0, 0, 110, 56}).positionForInput(0), (Point{5, 38}));
    // The converter's points lie on its body's left and right edges, 14 and 56, at y 32.
    EXPECT_EQ(HWConverterWidget(Rect{0, 0, 70, 50}).positionForInput(0), (Point{14, 32}));
    EXPECT_EQ(HWConverterWidget(Rect{0, 0, 70, 50}).positionForOutput(0), (Point{56, 32}));
}

// Boxes in a window, for the mouse.
class DiagramMouse : public DiagramWidgets {
protected:
    // Making the window key and front lets the simulated mouse moves and clicks reach its widgets.
    DiagramMouse() : window(Rect{100, 100, 300, 100}) { window.makeKeyAndOrderFront(); }
    template <typename W>
    W& add(Rect frame) {
        // The content view takes ownership of the widget; the fixture keeps only a reference,
        // which stays valid as long as the window does.
        W& widget = window.contentView().addSubview(std::make_unique<W>(frame));
        // Every action records the sender's tag, so the tests can count clicks and see which
        // widget sent them.
        widget.setAction([this](appkit::Object& sender) { clicked.push_back(sender.tag()); });
        // Tracking must be on for mouse moves to light a widget.
        widget.setMouseTracking(true);
        return widget;
    }
    appkit::Window window;
    std::vector<int> clicked;
};

TEST_F(DiagramMouse, TheOutlineTurnsBlueUnderTheMouseAndDarkRedAwayFromUnity) {
    auto& input = add<HWInputWidget>({0, 0, 110, 50});
    auto& analog = add<HWAnalogInputWidget>({120, 0, 110, 50});
    EXPECT_EQ(Draw(analog).all<recorded::Stroke>()[0].color, kBlack);
    analog.setUnityFlag(false);
    // With the unity flag cleared, the analog input's outline turns dark red (0.7, 0, 0).
    EXPECT_EQ(Draw(analog).all<recorded::Stroke>()[0].color, Color::calibrated(0.7f, 0, 0, 1));

    appkit::test::moveMouse(window.contentView(), {80, 30});
    EXPECT_TRUE(input.isHilite());
    EXPECT_EQ(Draw(input).all<recorded::Stroke>()[0].color, Color::calibrated(0, 0, 1, 1));
    // The point (200, 30) lies inside the analog input's frame (120 to 230), so the light moves
    // from the input to the analog input.
    appkit::test::moveMouse(window.contentView(), {200, 30});
    EXPECT_FALSE(input.isHilite());
    EXPECT_TRUE(analog.isHilite());
    // Lit, the analog input is blue whatever its proc amp.
    EXPECT_EQ(Draw(analog).all<recorded::Stroke>()[0].color, Color::calibrated(0, 0, 1, 1));
}

TEST_F(DiagramMouse, AnEmptyFrameTracksNothingAndTheFrameBufferTracksItsIcon) {
    auto& input = add<HWInputWidget>({0, 0, 110, 50});
    appkit::test::moveMouse(window.contentView(), {80, 30});
    ASSERT_TRUE(input.isHilite());
    // The rectangle that would report the exit goes with the frame.
    input.setFrame({0, 0, 0, 0});
    EXPECT_FALSE(input.isHilite());
    appkit::test::moveMouse(window.contentView(), {200, 30});
    appkit::test::moveMouse(window.contentView(), {0, 0});
    EXPECT_FALSE(input.isHilite());

    // Over the frame buffer but outside its icon: not lit.
    auto& fb = add<HWFrameBufferWidget>({150, 0, 100, 141});
    // The frame buffer's icon spans x 162.5 to 237.5 and y 16 to 116 in the window. The point
    // (155, 5) is inside the frame but outside the icon; (200, 50) is inside both.
    appkit::test::moveMouse(window.contentView(), {155, 5});
    EXPECT_FALSE(fb.isHilite());
    appkit::test::moveMouse(window.contentView(), {200, 50});
    EXPECT_TRUE(fb.isHilite());
}

TEST_F(DiagramMouse, AClickSendsTheTagAndAHiddenConverterTakesNone) {
    auto& output = add<HWDigitalOutputWidget>({0, 0, 110, 50});
    output.setTag(2);
    auto& converter = add<HWConverterWidget>({150, 0, 70, 50});
    appkit::test::click(window.contentView(), {20, 30});
    EXPECT_EQ(clicked, std::vector<int>{2});
    // After the mouse is released, the widget is no longer drawn as pressed.
    EXPECT_FALSE(output.isHighlighted());

    // A transparent converter ignores clicks and draws nothing at all.
    converter.setTransparent(true);
    appkit::test::click(window.contentView(), {180, 30});
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_TRUE(Draw(converter).operations().empty());
    converter.setTransparent(false);
    appkit::test::click(window.contentView(), {180, 30});
    EXPECT_EQ(clicked.size(), 2u);

    // Released outside: no action.
    appkit::test::drag(window.contentView(), {20, 30}, {20, 90});
    EXPECT_EQ(clicked.size(), 2u);
}

TEST(DiagramStyle, TheColourAndAttributeTables) {
    struct Case {
        int type;
        Color line, body;
        Color caption;
    };
    // Types 1 and 2 have the same body colours as the light green and light red used in the colour
    // tests, and type 0's body is the colour the first drawing test sets. Type 1's caption (0,
    // 0.25, 0) is darker than its line colour.
    const Case cases[] = {
        {0, {0, 0, 0.5f, 1}, {0.75f, 0.75f, 1.0f, 1}, {0, 0, 0.5f, 1}},
        {1, {0, 0.5f, 0, 1}, {0.7f, 0.9f, 0.7f, 1}, {0, 0.25f, 0, 1}},
        {2, {0.5f, 0, 0, 1}, {1.0f, 0.75f, 0.75f, 1}, {0.5f, 0, 0, 1}},
        {3, {0, 0, 0.5f, 1}, {0.6f, 0.6f, 0.8f, 1}, {0, 0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineColor(c.type), c.line) << c.type;
        EXPECT_EQ(WidgetBodyColor(c.type), c.body) << c.type;
        EXPECT_EQ(FormatLabelAttributes(c.type).foregroundColor, c.caption) << c.type;
    }
    EXPECT_EQ(WidgetOutlineColor(false), kBlack);
    // These match the outline colours seen in the mouse test: black at rest, blue when lit.
    EXPECT_EQ(WidgetOutlineColor(true), Color::calibrated(0, 0, 1, 1));
    EXPECT_FALSE(InterconnectShadow());
    EXPECT_EQ(WidgetLabelAttributes(), appkit::TextAttributes::systemFont(10, kBlack));
    EXPECT_EQ(ContextMenuItemAttributes(), appkit::TextAttributes::systemFont(11));
    const std::pair<int, Color> routing[] = {
        {kRoutingFormatYUV, {0, 0, 0.5f, 1}}, {kRoutingFormatRGB, {0.5f, 0, 0, 1}}, {7, kBlack}};
    for (const auto& [type, color] : routing) {
        const appkit::TextAttributes a = RoutingLabelAttributes(type);
        EXPECT_EQ(a.fontSize, 13);
        EXPECT_EQ(a.foregroundColor, color);
        EXPECT_EQ(a.leftTabStops, std::vector<float>{110});
    }
}

// The lines, drawn by a view without a controller.
class DiagramLines : public DiagramWidgets {};

TEST_F(DiagramLines, ALineJogsAtTheFloorOfItsFractionOrRunsStraight) {
    RecordingGraphicsContext gc;
    // Here the jog's x is floor(10 + 0.5 * 11) = floor(15.5) = 15. The second line has equal y at
    // both ends, so it runs straight with only two elements.
    BlockDiagramView::connectPoint(gc, {10, 20}, {21, 40}, LineColor(1), 0.5f);
    BlockDiagramView::connectPoint(gc, {10, 20}, {21, 20}, LineColor(2), 0.1f);
    const auto strokes = gc.all<recorded::Stroke>();
    ASSERT_EQ(strokes.size(), 2u);
    const auto& jog = strokes[0].path.elements();
    ASSERT_EQ(jog.size(), 4u);
    EXPECT_EQ(jog[1].point, (Point{15, 20}));
    EXPECT_EQ(jog[2].point, (Point{15, 40}));
    EXPECT_EQ(jog[3].point, (Point{21, 40}));
    EXPECT_EQ(strokes[0].path.lineWidth(), 2);
    EXPECT_EQ(strokes[0].color, LineColor(1));
    EXPECT_FALSE(strokes[0].shadow);
    EXPECT_EQ(strokes[1].path.elements().size(), 2u);
    // Two shadow settings are recorded across the two calls, yet the stroke itself carries none,
    // in line with InterconnectShadow being false.
    EXPECT_EQ(gc.all<recorded::SetShadow>().size(), 2u);
    EXPECT_EQ(gc.depth(), 0u);
}

TEST_F(DiagramLines, DualLinksConvergeOnTheFrameBuffer) {
    BlockDiagramView view(Rect{0, 0, 600, 300});
    // In window terms, the inputs' output points are (107, 218) and (107, 137), and the frame
    // buffer's input edge is at x 250 + 12.5 = 262.5.
    auto& in1 = view.addSubview(std::make_unique<HWInputWidget>(Rect{5, 186, 110, 50}));
    auto& in2 = view.addSubview(std::make_unique<HWInputWidget>(Rect{5, 105, 110, 50}));
    auto& fb = view.addSubview(std::make_unique<HWFrameBufferWidget>(Rect{250, 12, 100, 284}));
    auto& out1 = view.addSubview(std::make_unique<HWDigitalOutputWidget>(Rect{485, 186, 110, 50}));
    auto& out2 = view.addSubview(std::make_unique<HWDigitalOutputWidget>(Rect{485, 105, 110, 50}));
    RecordingGraphicsContext gc;
    view.drawInputDualLinkLines(gc, in1, in2, fb, LineColor(0));
    view.drawOutputVideoKeyLines(gc, fb, out1, out2, LineColor(0), LineColor(2));
    const auto s = gc.all<recorded::Stroke>();
    ASSERT_EQ(s.size(), 4u);
    // Inputs at 218 and 137 end at floor(0.55 * own + 0.45 * other): 181
    // and 173, the jogs a tenth of the way from the inputs.
    const auto points = [](const recorded::Stroke& st) {
        std::vector<Point> p;
        for (const auto& e : st.path.elements()) p.push_back(e.point);
        return p;
    };
    EXPECT_EQ(points(s[0]), (std::vector<Point>{{107, 218}, {122, 218}, {122, 181}, {262.5f, 181}}));
    // In numbers: 0.55 * 218 + 0.45 * 137 = 181.55, which floors to 181, and 0.55 * 137 + 0.45 *
    // 218 = 173.45, which floors to 173. The jog x is floor(107 + 0.1 * 155.5) = 122.
    EXPECT_EQ(points(s[1]), (std::vector<Point>{{107, 137}, {122, 137}, {122, 173}, {262.5f, 173}}));
    // Out from the frame buffer's right edge, the jogs nine tenths across.
    EXPECT_EQ(points(s[2]), (std::vector<Point>{{337.5f, 181}, {474, 181}, {474, 218}, {490, 218}}));
    // With the right edge at 250 + 87.5 = 337.5 and the outputs' input points at x 490, the jog is
    // at floor(337.5 + 0.9 * 152.5) = 474. Each output line leaves from the y where the matching
    // input line arrived.
    EXPECT_EQ(points(s[3]), (std::vector<Point>{{337.5f, 173}, {474, 173}, {474, 137}, {490, 137}}));
    EXPECT_EQ(s[2].color, LineColor(0));
    EXPECT_EQ(s[3].color, LineColor(2));
}

TEST_F(DiagramLines, TheBackgroundIsHalfTheBrushedImageOverTheWindowColour) {
    BlockDiagramView view(Rect{0, 0, 600, 300});
    RecordingGraphicsContext gc;
    view.drawRect(gc, view.bounds());
    const auto fills = gc.all<recorded::FillRect>();
    ASSERT_EQ(fills.size(), 1u);
    // The window colour is filled first, over the whole bounds, then the image is composited on
    // top of it.
    EXPECT_EQ(fills[0].color, Color::windowBackgroundColor());
    EXPECT_EQ(fills[0].rect, view.bounds());
    const auto images = gc.all<recorded::DrawImage>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].imageName, "ChromeBackground");
    EXPECT_GE(images[0].imageSize.width, 600);
    EXPECT_GE(images[0].imageSize.height, 300);
    EXPECT_FALSE(images[0].imageFlipped);
    EXPECT_EQ(images[0].point, (Point{0, 0}));
    // Only the view-sized top-left part of the image is drawn, source-over at a fraction of 0.5,
    // so the image must be at least as large as the view.
    EXPECT_EQ(images[0].from, (Rect{0, 0, 600, 300}));
    EXPECT_EQ(images[0].operation, appkit::CompositingOperation::SourceOver);
    EXPECT_EQ(images[0].fraction, 0.5f);

    // The frame buffer's icons are 75 x 100.
    for (const char* name : {"FrameBufferWidgetNormal", "FrameBufferWidgetHilite", "FrameBufferWidgetSelect"}) {
        const auto icon = appkit::Image::named(name);
        ASSERT_TRUE(icon) << name;
        // These sizes match the 75 x 100 body the frame buffer reports as its widgetRect.
        EXPECT_EQ(icon->size(), (appkit::Size{75, 100}));
    }
}

TEST_F(DiagramLines, WithoutTheBackgroundImageOnlyTheFillIsDrawn) {
    std::string dir = (std::filesystem::temp_directory_path() / "tarn-diagram-resources-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer in place, so `dir` then holds the real directory
    // name.
    ASSERT_TRUE(mkdtemp(dir.data()));
    setenv("TARN_RESOURCES", dir.c_str(), 1);
    // The view is built while the resource variable points at an empty directory. The draw happens
    // after the variable is unset and the directory removed, and it still shows no image, so this
    // test relies on the view looking up its background when it is constructed.
    BlockDiagramView view(Rect{0, 0, 600, 300});
    unsetenv("TARN_RESOURCES");
    std::filesystem::remove_all(dir);
    RecordingGraphicsContext gc;
    view.drawRect(gc, view.bounds());
    EXPECT_EQ(gc.all<recorded::FillRect>().size(), 1u);
    EXPECT_TRUE(gc.all<recorded::DrawImage>().empty());
}

}  // namespace
