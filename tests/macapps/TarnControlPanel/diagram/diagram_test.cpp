// The block diagram in the control panel's window: its layout per board,
// the connection pass over snapshots, the status captions, clicks, and the
// diagram following the poll.
#include <optional>
#include <string>
#include <vector>

#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/diagram/hwconverterwidget.h"
#include "TarnControlPanel/diagram/hwframebufferwidget.h"
#include "TarnControlPanel/diagram/hwinputwidgets.h"
#include "TarnControlPanel/diagram/hwoutputwidgets.h"
#include "appkit/recordinggraphicscontext.h"
#include "classes/mavkregister.h"
#include "macapps/TarnControlPanel/controlpaneltest.h"

namespace {

using appkit::Color;
using appkit::Point;
using appkit::Rect;
namespace recorded = appkit::recorded;

// The expected colours come from the same LineColor the diagram draws with, so the tests compare
// against the style rather than fixed numbers.
const Color kLineBlue = LineColor(kFormatTypePrimary);
const Color kLineGreen = LineColor(kFormatTypeSecondary);
const Color kLineRed = LineColor(kFormatTypeMismatch);

// The first widget class that matches names the box, and "?" marks a view that matches none of
// them.
std::string ClassName(const HWWidget& w) {
    if (dynamic_cast<const HWInputWidget*>(&w)) return "HWInputWidget";
    if (dynamic_cast<const HWAnalogInputWidget*>(&w)) return "HWAnalogInputWidget";
    if (dynamic_cast<const HWGenlockWidget*>(&w)) return "HWGenlockWidget";
    if (dynamic_cast<const HWFrameBufferWidget*>(&w)) return "HWFrameBufferWidget";
    if (dynamic_cast<const HWPanModeWidget*>(&w)) return "HWPanModeWidget";
    if (dynamic_cast<const HWDigitalOutputWidget*>(&w)) return "HWDigitalOutputWidget";
    if (dynamic_cast<const HWAnalogOutputWidget*>(&w)) return "HWAnalogOutputWidget";
    if (dynamic_cast<const HWConverterWidget*>(&w)) return "HWConverterWidget";
    return "?";
}

std::string Caption(const HWWidget& w, const char* key) {
    const appkit::AttributedString* text = w.label(key);
    return text ? text->string() : "<none>";
}

// A label with no colour attribute reads as black, and a missing label reads as clear.
Color CaptionColor(const HWWidget& w, const char* key) {
    const appkit::AttributedString* text = w.label(key);
    return text ? text->attributesAt(0).foregroundColor.value_or(Color::blackColor()) : Color::clearColor();
}

class Diagram : public ControlPanelTest {
protected:
    MyController& c() { return *controller; }
    // State() returns a copy, so the tests can alter it freely and hand it to pass().
    BoardState state() const { return controller->m_currentBoardState; }

    // One redraw of the diagram over the snapshot, recorded.
    appkit::RecordingGraphicsContext pass(const BoardState& s) {
        // Drawing reads the controller's snapshot, so a pass both records the strokes and updates
        // the widgets' colours, captions and converter visibility as a side effect.
        controller->m_currentBoardState = s;
        appkit::RecordingGraphicsContext gc;
        controller->m_blockDiagramView->drawRect(gc, controller->m_blockDiagramView->bounds());
        return gc;
    }
    // The line drawn from `from` to `to`, if any.
    static std::optional<recorded::Stroke> line(const appkit::RecordingGraphicsContext& gc, Point from, Point to) {
        for (const auto& s : gc.all<recorded::Stroke>()) {
            const auto& e = s.path.elements();
            // A stroke counts as this line only if its first and last points equal `from` and `to`
            // exactly. The points the tests use must therefore be the exact ones the layout
            // produces.
            if (!e.empty() && e.front().point == from && e.back().point == to) return s;
        }
        return std::nullopt;
    }
    // Every stroke counts, including the short stubs on inputs that lead nowhere.
    static size_t lineCount(const appkit::RecordingGraphicsContext& gc) { return gc.all<recorded::Stroke>().size(); }
};

// TARN 2 on the 600 x 300 diagram: the points the lines meet.
constexpr Point kIn1{107, 218}, kIn2{107, 137};
constexpr Point kInConverterIn{166, 218}, kInConverterOut{208, 218};
constexpr float kFbIn = 262.5f, kFbOut = 337.5f;
constexpr Point kOut1{490, 218}, kOut2{490, 137}, kAnalogOut{490, 69};
constexpr Point kOutConverterIn{388, 218}, kOutConverterOut{430, 218};
constexpr Point kAnalogConverterIn{388, 69}, kAnalogConverterOut{430, 69};

TEST_F(Diagram, TheTarn2LayoutOnTheSixHundredByThreeHundredView) {
    launchTarn2();
    // Worked from the frames: input 1's frame starts at x 5 and is 110 wide, and its output point
    // sits at x 107. The frame buffer spans 250 to 350, and its ports sit 12.5 in, at 262.5 and
    // 337.5.
    EXPECT_EQ(c().m_blockDiagramView->bounds(), (Rect{0, 0, 600, 300}));
    const std::pair<HWWidget*, Rect> frames[] = {
        {c().m_InputWidgets[0], {5, 186, 110, 50}},
        {c().m_InputWidgets[1], {5, 105, 110, 50}},
        {c().m_GenlockWidgets[0], {5, 37, 110, 50}},
        {c().m_frameBufferWidget, {250, 12, 100, 284}},
        {c().m_DigitalOutputWidgets[0], {485, 186, 110, 50}},
        {c().m_DigitalOutputWidgets[1], {485, 105, 110, 50}},
        {c().m_AnalogOutputWidgets[0], {485, 31, 110, 56}},
        {c().m_InConverterWidgets[0], {152, 186, 70, 50}},
        {c().m_InConverterWidgets[1], {152, 105, 70, 50}},
        {c().m_DigOutConverterWidgets[0], {374, 186, 70, 50}},
        {c().m_AnlgOutConverterWidgets[0], {374, 37, 70, 50}},
    };
    // A failure names the box by its label, since the loop gives no other hint which frame is
    // wrong.
    for (const auto& [widget, frame] : frames) EXPECT_EQ(widget->frame(), frame) << Caption(*widget, "WidgetLabel");
    // The two-input example: inputs centred at 218 and 137, the reference
    // row at 69, the frame buffer's centre before it is stretched at 178.
    EXPECT_EQ(c().m_InputWidgets[0]->frame().minY() + HWInputWidget::getCenterOffset().y, 218);
    EXPECT_EQ(c().m_InputWidgets[1]->frame().minY() + HWInputWidget::getCenterOffset().y, 137);
    EXPECT_EQ(c().m_GenlockWidgets[0]->frame().minY() + HWGenlockWidget::getCenterOffset().y, 69);
    EXPECT_EQ(c().m_AnalogOutputWidgets[0]->frame().minY() + HWAnalogOutputWidget::getCenterOffset().y, 69);
    // Each box its context menu; the converters none.
    EXPECT_EQ(c().m_frameBufferWidget->menu(), c().m_frameBufferContextMenu);
    EXPECT_EQ(c().m_InputWidgets[1]->menu(), c().m_inputContextMenu);
    EXPECT_EQ(c().m_GenlockWidgets[0]->menu(), c().m_refInContextMenu);
    EXPECT_EQ(c().m_DigitalOutputWidgets[0]->menu(), c().m_digialOut1ContextMenu);
    EXPECT_EQ(c().m_DigitalOutputWidgets[1]->menu(), c().m_digialOut2ContextMenu);
    EXPECT_EQ(c().m_AnalogOutputWidgets[0]->menu(), c().m_analogOutContextMenu);
    EXPECT_EQ(c().m_DigOutConverterWidgets[0]->menu(), nullptr);
    // On a fresh TARN 2 the board-name field stays empty.
    EXPECT_EQ(c().m_boardName->stringValue(), "");
}

TEST_F(Diagram, EachBoardGetsItsBoxes) {
    struct Box {
        std::string cls;
        int tag;
        std::string caption;
        bool operator==(const Box&) const = default;
    };
    // The tags split the boxes by role: 4 is the reference, 0 the frame buffer, 1 the inputs and
    // input converters, 2 the SDI outputs, 3 the analog output, 0 the output converters, and 11
    // pan mode.
    const Box refIn{"HWGenlockWidget", 4, "Ref In"}, fb{"HWFrameBufferWidget", 0, "Frame Buffer"},
        analogOut{"HWAnalogOutputWidget", 3, "Analog Out"}, inConv{"HWConverterWidget", 1, "Down Convert"},
        outConv{"HWConverterWidget", 0, "Down Convert"};
    const auto sdiIn = [](const char* name) { return Box{"HWInputWidget", 1, name}; };
    const auto sdiOut = [](const char* name) { return Box{"HWDigitalOutputWidget", 2, name}; };
    const Box analogIn{"HWAnalogInputWidget", 1, "Analog In"};
    const std::vector<Box> tarn2 = {refIn,   analogOut, outConv,          fb,     sdiIn("SDI In 1"), inConv,
                                    sdiIn("SDI In 2"), inConv, sdiOut("SDI Out 1"), outConv, sdiOut("SDI Out 2"),
                                    outConv};
    std::vector<Box> tarn3 = tarn2;
    // The 2K board's list is the TARN 2 list with the pan-mode box inserted straight after the
    // frame buffer.
    tarn3.insert(tarn3.begin() + 4, Box{"HWPanModeWidget", 11, ""});
    const std::vector<Box> oneInTwoOut = {refIn,    analogOut, outConv, fb, sdiIn("SDI In"), inConv, analogIn,
                                          inConv,   sdiOut("SDI Out 1"), outConv, sdiOut("SDI Out 2"), outConv};
    const std::vector<Box> none = {refIn, fb, sdiIn("SDI In"), inConv, sdiOut("SDI Out"), outConv};
    struct Case {
        std::optional<MAVKBoardID> board;
        std::vector<Box> boxes;
        float inputX;
    };
    const Case cases[] = {
        {BOARD_ID_TARN2, tarn2, 5},
        {BOARD_ID_VORN2, tarn3, 5},
        {BOARD_ID_TARNNOX, oneInTwoOut, 5},
        {BOARD_ID_TARNMIRA, oneInTwoOut, 20},  // no converters: the columns move in
        {std::nullopt, none, 20},
    };
    // Each case launches fresh, reads the diagram's subviews in their order, and ends the run
    // before the next board.
    for (const Case& cs : cases) {
        launchOn(cs.board);
        std::vector<Box> boxes;
        for (appkit::View* view : c().m_blockDiagramView->subviews()) {
            const auto& w = dynamic_cast<const HWWidget&>(*view);
            boxes.push_back({ClassName(w), w.tag(), Caption(w, "WidgetLabel")});
        }
        // The size is checked on its own line so that a wrong count reads clearly, before the list
        // comparison.
        EXPECT_EQ(boxes.size(), cs.boxes.size()) << window().title();
        EXPECT_TRUE(boxes == cs.boxes) << window().title();
        EXPECT_EQ(c().m_GenlockWidgets[0]->frame().minX(), cs.inputX);
        // The pan strip is 20 wide and 264 tall, 10 in from the stretched frame buffer's edges:
        // 338 + 20 = 358 and 22 + 264 = 286.
        if (cs.board == BOARD_ID_VORN2) {
            // Over the stretched frame buffer's right margin, hidden without pan mode.
            EXPECT_EQ(c().m_panModeWidget->frame(), (Rect{338, 22, 20, 264}));
            EXPECT_TRUE(c().m_panModeWidget->isHidden());
        }
        if (!cs.board) {
            // No analog output: the frame buffer keeps its size, centred at (300, 178).
            EXPECT_EQ(c().m_frameBufferWidget->frame(), (Rect{250, 112, 100, 141}));
            // Without converters the outputs move in: 600 − 110 − 30 = 460.
            EXPECT_EQ(c().m_DigitalOutputWidgets[0]->frame().minX(), 600 - 110 - 30);
            for (HWConverterWidget* conv : {c().m_InConverterWidgets[0], c().m_DigOutConverterWidgets[0]}) {
                // Even with no card to report, a pass leaves both converters transparent.
                pass(state());
                EXPECT_TRUE(conv->isTransparent());
            }
        }
        quit();
        sims.reset();
    }
}

TEST_F(Diagram, TheConnectionPassOverSnapshots) {
    launchTarn2();
    // Every case starts from this launch snapshot: 1080i29.97 at input 1 and nothing at input 2.
    const BoardState base = state();
    ASSERT_EQ(base.primaryFormat, MAVK_FORMAT_1080i_5994);
    struct Case {
        const char* what;
        void (*change)(BoardState&);
        std::vector<std::tuple<Point, Point, Color>> lines;
        bool inConverterShown, outConverterShown;
        size_t lineCount;
    };
    // Each case names its lines by end points and colour, whether each converter shows, and the
    // total stroke count. Stubs and unlisted lines are counted in the total but not checked one by
    // one.
    const Case cases[] = {
        {"input 1 at the primary, input 2 without signal", [](BoardState&) {},
         {{kIn1, {kFbIn, 218}, kLineBlue}, {kIn2, {117, 137}, kLineRed}, {{kFbOut, 218}, kOut1, kLineBlue},
          {{kFbOut, 137}, kOut2, kLineBlue}, {{kFbOut, 69}, kAnalogOut, kLineBlue}},
         false, false, 5},
        // The card's one converter: on the outputs while it plays out...
        {"playing out, input 1 at the secondary: output 1 down-converted",
         [](BoardState& s) {
             s.secondaryFormat = s.inputFormat[0] = MAVK_FORMAT_525_5994;
             s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
         },
         {{kIn1, {kFbIn, 218}, kLineGreen}, {{kFbOut, 218}, kOutConverterIn, kLineBlue},
          {kOutConverterOut, kOut1, kLineGreen}, {{kFbOut, 137}, kOut2, kLineBlue}},
         false, true, 6},
        // ...on the input while it captures one at the secondary, which
        // output 1 then shows as it came.
        {"capturing input 1 at the secondary: input 1 up-converted",
         [](BoardState& s) {
             s.boardMode = MAVK_MODE_CAPTURE;
             s.secondaryFormat = s.inputFormat[0] = MAVK_FORMAT_525_5994;
             s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
         },
         {{kIn1, kInConverterIn, kLineGreen}, {kInConverterOut, {kFbIn, 218}, kLineBlue},
          {{kFbOut, 218}, kOut1, kLineGreen}, {{kFbOut, 137}, kOut2, kLineBlue}},
         true, false, 6},
        {"capturing input 1 at the primary: output 1 down-converted",
         [](BoardState& s) {
             s.boardMode = MAVK_MODE_CAPTURE;
             s.secondaryFormat = MAVK_FORMAT_525_5994;
             s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
         },
         {{kIn1, {kFbIn, 218}, kLineBlue}, {{kFbOut, 218}, kOutConverterIn, kLineBlue},
          {kOutConverterOut, kOut1, kLineGreen}},
         false, true, 6},
        {"an output at the secondary without one is a mismatch",
         [](BoardState& s) { s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY; },
         {{{kFbOut, 218}, kOut1, kLineRed}}, false, false, 5},
        {"a secondary equal to the primary draws as the primary",
         [](BoardState& s) {
             s.secondaryFormat = s.primaryFormat;
             s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
         },
         {{{kFbOut, 218}, kOut1, kLineBlue}}, false, false, 5},
        {"input 2 selected", [](BoardState& s) { s.inputSelect = MAVK_INPUT_SELECT_INPUT2; },
         {{kIn1, {117, 218}, kLineBlue}, {kIn2, {kFbIn, 137}, kLineRed}}, false, false, 5},
        {"dual-link input, both at the primary",
         [](BoardState& s) {
             s.inputSelect = MAVK_INPUT_SELECT_DUAL_LINK;
             s.inputFormat[1] = s.primaryFormat;
         },
         {{kIn1, {117, 218}, kLineBlue}, {kIn1, {kFbIn, 181}, kLineBlue}, {kIn2, {kFbIn, 173}, kLineBlue}}, false,
         false, 7},
        {"dual-link input, one without signal",
         [](BoardState& s) { s.inputSelect = MAVK_INPUT_SELECT_DUAL_LINK; },
         {{kIn1, {kFbIn, 181}, kLineRed}, {kIn2, {kFbIn, 173}, kLineRed}}, false, false, 7},
        {"dual-link output: the converging lines only",
         [](BoardState& s) { s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_DUAL_LINK; },
         {{{kFbOut, 181}, kOut1, kLineBlue}, {{kFbOut, 173}, kOut2, kLineBlue}}, false, false, 5},
        {"video and key without alpha: the key line is red",
         [](BoardState& s) { s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY; },
         {{{kFbOut, 181}, kOut1, kLineBlue}, {{kFbOut, 173}, kOut2, kLineRed}}, false, false, 5},
        {"video and key with alpha",
         [](BoardState& s) {
             s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY;
             s.frameBufferFormat = MAVK_FBF_ARGB;
         },
         {{{kFbOut, 173}, kOut2, kLineBlue}}, false, false, 5},
        {"analog output down-converted",
         [](BoardState& s) {
             s.secondaryFormat = MAVK_FORMAT_525_5994;
             s.outputFormatSelect[2] = MAVK_OUTPUT_SELECT_SECONDARY;
         },
         {{{kFbOut, 69}, kAnalogConverterIn, kLineBlue}, {kAnalogConverterOut, kAnalogOut, kLineGreen}}, false, false,
         6},
    };
    for (const Case& cs : cases) {
        // Each case copies the base, so its changes never carry into the next case.
        BoardState s = base;
        cs.change(s);
        const auto gc = pass(s);
        for (const auto& [from, to, color] : cs.lines) {
            const auto found = line(gc, from, to);
            ASSERT_TRUE(found) << cs.what << ": from " << from.x << "," << from.y << " to " << to.x << "," << to.y;
            EXPECT_EQ(found->color, color) << cs.what;
        }
        EXPECT_EQ(lineCount(gc), cs.lineCount) << cs.what;
        // "Shown" means not transparent. Input 2's converter never shows in these cases.
        EXPECT_EQ(!c().m_InConverterWidgets[0]->isTransparent(), cs.inConverterShown) << cs.what;
        EXPECT_EQ(!c().m_DigOutConverterWidgets[0]->isTransparent(), cs.outConverterShown) << cs.what;
        EXPECT_TRUE(c().m_InConverterWidgets[1]->isTransparent()) << cs.what;
    }
}

TEST_F(Diagram, BoxColoursCaptionsAndConverterTypes) {
    launchTarn2();
    const BoardState base = state();
    BoardState s = base;
    s.boardMode = MAVK_MODE_CAPTURE;
    s.secondaryFormat = s.inputFormat[0] = MAVK_FORMAT_525_5994;
    s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
    // One snapshot exercises capture at the secondary: input 1 goes green with a dark-green
    // caption, and input 2 with no signal is red.
    pass(s);
    HWWidget& in1 = *c().m_InputWidgets[0];
    HWWidget& out1 = *c().m_DigitalOutputWidgets[0];
    EXPECT_EQ(in1.bodyColor(), WidgetBodyColor(kFormatTypeSecondary));
    EXPECT_EQ(Caption(in1, "InputFormat"), "525i29.97");
    EXPECT_EQ(CaptionColor(in1, "InputFormat"), Color::calibrated(0, 0.25f, 0, 1));
    EXPECT_EQ(c().m_InputWidgets[1]->bodyColor(), WidgetBodyColor(kFormatTypeMismatch));
    EXPECT_EQ(Caption(*c().m_InputWidgets[1], "InputFormat"), "No Video");
    EXPECT_EQ(Caption(out1, "OutputFormat"), "525i29.97");
    EXPECT_EQ(CaptionColor(out1, "OutputFormat"), Color::calibrated(0, 0.25f, 0, 1));
    // An SD picture captured into an HD frame buffer goes up; played out, down.
    EXPECT_EQ(c().m_InConverterWidgets[0]->converterType(), kUpConvert);
    EXPECT_EQ(c().m_InConverterWidgets[0]->converterDirection(), kConverterOnInput);
    // The same formats in display mode move the converter from the input side to output 1 and turn
    // it into a down-converter.
    s.boardMode = MAVK_MODE_DISPLAY;
    pass(s);
    EXPECT_EQ(c().m_DigOutConverterWidgets[0]->converterType(), kDownConvert);
    EXPECT_EQ(c().m_DigOutConverterWidgets[0]->converterDirection(), kConverterOnOutput);
    EXPECT_EQ(c().m_frameBufferWidget->bodyColor(), WidgetBodyColor(kFormatTypePrimary));
    EXPECT_EQ(Caption(*c().m_GenlockWidgets[0], "InputFormat"), "1080i29.97");
    // The reference keeps its yellow.
    EXPECT_EQ(c().m_GenlockWidgets[0]->bodyColor(), Color::calibrated(0.9f, 0.9f, 0.4f, 1));

    // Without a secondary format the output set to it is a mismatch: a red
    // caption on the converted colour's fill.
    s = base;
    s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
    pass(s);
    EXPECT_EQ(CaptionColor(out1, "OutputFormat"), Color::calibrated(0.5f, 0, 0, 1));
    EXPECT_EQ(out1.bodyColor(), WidgetBodyColor(kFormatTypeSecondary));
    // It names the secondary format it would carry: none.
    EXPECT_EQ(Caption(out1, "OutputFormat"), "No Video");

    // With the secondary equal to the primary the box keeps its own class.
    s.secondaryFormat = s.primaryFormat;
    pass(s);
    EXPECT_EQ(out1.bodyColor(), WidgetBodyColor(kFormatTypeSecondary));
    EXPECT_EQ(CaptionColor(out1, "OutputFormat"), Color::calibrated(0, 0.25f, 0, 1));
    EXPECT_TRUE(c().m_DigOutConverterWidgets[0]->isTransparent());

}

TEST_F(Diagram, TheTarn3ConvertsBetweenHDFormats) {
    addCard(BOARD_ID_VORN2);
    // Input 1 carries 720p59.94 while the frame buffer stays at 1080i29.97, so capture must
    // convert 720 to 1080.
    sim().SetInputFormat(1, MAVK_FORMAT_720p_5994);
    launch();
    // 720p into a 1080i frame buffer goes "720 to 1080", out again "1080 to 720".
    BoardState s = state();
    ASSERT_EQ(s.primaryFormat, MAVK_FORMAT_1080i_5994);
    s.secondaryFormat = MAVK_FORMAT_720p_5994;
    s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_SECONDARY;
    s.boardMode = MAVK_MODE_CAPTURE;
    pass(s);
    EXPECT_FALSE(c().m_InConverterWidgets[0]->isTransparent());
    EXPECT_EQ(c().m_InConverterWidgets[0]->converterType(), k720To1080);
    s.boardMode = MAVK_MODE_DISPLAY;
    pass(s);
    EXPECT_EQ(c().m_DigOutConverterWidgets[0]->converterType(), k1080To720);
    EXPECT_EQ(Caption(*c().m_DigOutConverterWidgets[0], "WidgetLabel"), "1080 to 720");
    // In pan mode the output converter's primary picture takes the pan colour.
    s.panModeEnabled = true;
    pass(s);
    EXPECT_EQ(c().m_DigOutConverterWidgets[0]->primaryColorType(), kFormatTypePanMode);
    EXPECT_EQ(c().m_InConverterWidgets[0]->primaryColorType(), kFormatTypePrimary);
}

TEST_F(Diagram, TheAnalogOutputsDualLinkRulesAndTheQuarterSizeCaption) {
    launchTarn2();
    HWAnalogOutputWidget& analog = *c().m_AnalogOutputWidgets[0];
    const BoardState base = state();
    BoardState s = base;
    // A dual-link primary shows as its interlaced partner.
    s.primaryFormat = s.primaryOutFormat = MAVK_FORMAT_1080p_5000;
    auto gc = pass(s);
    // 1080p50 on the analog output shows as 1080i25 in dark blue.
    EXPECT_EQ(Caption(analog, "OutputFormat"), "1080i25");
    EXPECT_EQ(CaptionColor(analog, "OutputFormat"), Color::calibrated(0, 0, 0.5f, 1));
    // Set to the partner itself as its secondary: a mismatch.
    s.secondaryFormat = MAVK_FORMAT_1080i_5000;
    s.outputFormatSelect[2] = MAVK_OUTPUT_SELECT_SECONDARY;
    gc = pass(s);
    EXPECT_EQ(Caption(analog, "OutputFormat"), "1080i25");
    EXPECT_EQ(CaptionColor(analog, "OutputFormat"), Color::calibrated(0.5f, 0, 0, 1));
    ASSERT_TRUE(line(gc, {kFbOut, 69}, kAnalogOut));
    EXPECT_EQ(line(gc, {kFbOut, 69}, kAnalogOut)->color, kLineRed);
    // The analog status caption is the same string the controller builds for its status, so the
    // two can't drift apart.
    EXPECT_EQ(Caption(analog, "AnalogFormat"), c().getAnalogOutStatusString().string());

    HWFrameBufferWidget& fb = *c().m_frameBufferWidget;
    s = base;
    pass(s);
    EXPECT_EQ(Caption(fb, "FrameBufferFormat"), "YUV-10b");
    EXPECT_EQ(CaptionColor(fb, "FrameBufferFormat"), Color::blackColor());
    // Any nonzero quarter-size flag turns the frame-buffer format caption dark red.
    s.fbQuarterSize = 1;
    pass(s);
    EXPECT_EQ(CaptionColor(fb, "FrameBufferFormat"), Color::calibrated(0.5f, 0, 0, 1));
    // Values from the card outside the tables name nothing.
    s.primaryFormat = 99;
    s.frameBufferFormat = -3;
    pass(s);
    EXPECT_EQ(Caption(fb, "Format"), "");
    EXPECT_EQ(Caption(fb, "FrameBufferFormat"), "");
}

TEST_F(Diagram, TheAnalogInputBesideTwoSdiInputsIsNotSelectedByDualLink) {
    // Two SDI inputs and an analog one: the analog input has index 2, the
    // input select of dual link.
    addCard(BOARD_ID_TARNX);
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
    launch();
    // This board has two SDI input boxes and one analog input box, so the analog one takes the
    // index that dual link also uses.
    ASSERT_EQ(c().m_InputWidgets.size(), 2u);
    ASSERT_EQ(c().m_AnalogInputWidgets.size(), 1u);
    BoardState s = state();
    s.inputSelect = MAVK_INPUT_SELECT_DUAL_LINK;
    s.inputFormat[0] = s.inputFormat[1] = s.primaryFormat;
    const auto gc = pass(s);
    const HWAnalogInputWidget& analog = *c().m_AnalogInputWidgets[0];
    // The analog input's output point and the frame buffer's input x are both mapped into diagram
    // coordinates, to match the recorded strokes.
    const Point out = c().m_blockDiagramView->convertPointFromView(analog.positionForOutput(0), &analog);
    const float fbIn = c().m_blockDiagramView->convertPointFromView(c().m_frameBufferWidget->positionForInput(0),
                                                                     c().m_frameBufferWidget).x;
    // Its stub, no line of its own to the frame buffer; the dual-link lines as always.
    EXPECT_TRUE(line(gc, out, {out.x + 10, out.y}));
    EXPECT_FALSE(line(gc, out, {fbIn, out.y}));
    EXPECT_TRUE(c().m_InConverterWidgets[2]->isTransparent());
    EXPECT_EQ(lineCount(gc), 3 + 2 + 2 + 1u);
    // It shows input 1's format, as its caption says.
    EXPECT_EQ(Caption(analog, "InputFormat"), "1080i29.97");
    EXPECT_EQ(analog.bodyColor(), Color::calibrated(0.75f * 0.85f, 0.75f, 1, 1));
}

TEST_F(Diagram, TheFrameBuffersStatusCaptions) {
    addCard(BOARD_ID_VORN2);
    sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
    launch();
    HWFrameBufferWidget& fb = *c().m_frameBufferWidget;
    const BoardState base = state();
    BoardState s = base;
    pass(s);
    // With none of these modes on, every status caption of the frame buffer is empty.
    for (const char* key : {"BoardModeLabel", "DSKModeLabel", "TCBurnInModeLabel", "2KCropLabel", "2KCropDimLablel"})
        EXPECT_EQ(Caption(fb, key), "") << key;

    // The board mode shows only as a debugging option.
    c().m_bShowBoardMode = true;
    struct ModeCase {
        int32_t mode;
        uint32_t qt;
        const char* text;
        Color color;
    };
    // A QuickTime flag of 1 turns the "Display" caption dark green, and the unknown mode 7 gives
    // an empty caption.
    const ModeCase modes[] = {
        {MAVK_MODE_CAPTURE, 0, "Capture", {0, 0, 0.5f, 1}},
        {MAVK_MODE_DISPLAY, 0, "Display", {0, 0, 0.5f, 1}},
        {MAVK_MODE_DISPLAY, 1, "Display", {0, 0.5f, 0, 1}},
        {7, 1, "", {0, 0, 0.5f, 1}},
    };
    for (const ModeCase& m : modes) {
        s.boardMode = m.mode;
        s.qtApp = s.qtMode = m.qt;
        pass(s);
        EXPECT_EQ(Caption(fb, "BoardModeLabel"), m.text);
        // Only non-empty captions have their colour checked; the expected colour of the empty case
        // is never used.
        if (*m.text) {
            EXPECT_EQ(CaptionColor(fb, "BoardModeLabel"), m.color) << m.text;
        }
    }
    s = base;

    // The keyer: working in dark blue, on with a warning in dark red.
    c().m_model->SetDSKMode(MAVK_DSK_MODE_FB_OVER_MATTE);
    c().m_model->SetDefaultVideoOutMode(static_cast<DefaultVideoOutMode>(1));
    s.frameBufferFormat = MAVK_FBF_ARGB;
    // The comma operator runs the pass first, so m_dskState is read after the redraw has updated
    // it.
    EXPECT_TRUE((pass(s), c().m_dskState == kDSKWorking));
    EXPECT_EQ(Caption(fb, "DSKModeLabel"), "DS Keyer ON");
    EXPECT_EQ(CaptionColor(fb, "DSKModeLabel"), Color::calibrated(0, 0, 0.5f, 1));
    s.frameBufferFormat = MAVK_FBF_8BIT_YCBCR;
    pass(s);
    EXPECT_EQ(c().m_dskState, kDSKWarning);
    EXPECT_EQ(CaptionColor(fb, "DSKModeLabel"), Color::calibrated(0.5f, 0, 0, 1));
    // One more redraw for a change, none while it stays.
    c().m_model->SetDSKMode(MAVK_DSK_MODE_OFF);
    c().m_currentBoardState = s;
    // The first call sees the keyer turned off and redraws, returning true. The second finds
    // nothing changed and returns false.
    EXPECT_TRUE(c().drawDSKModeString());
    EXPECT_FALSE(c().drawDSKModeString());
    EXPECT_EQ(Caption(fb, "DSKModeLabel"), "");

    c().m_model->SetTimecodeBurnInMode(static_cast<MAVKTimecodeBurnInModeType>(1));
    EXPECT_TRUE(c().drawTCBurnInModeString());
    EXPECT_FALSE(c().drawTCBurnInModeString());
    EXPECT_EQ(Caption(fb, "TCBurnInModeLabel"), "Timecode ON");

    // 2K crop: the output's size, each number four wide.
    s.panModeEnabled = true;
    // 1080psf23.98 gives "1920x1080". 525i29.97 gives " 720x 486", with each number padded to four
    // characters.
    s.primaryOutFormat = MAVK_FORMAT_1080psf_2398;
    pass(s);
    EXPECT_EQ(Caption(fb, "2KCropLabel"), "2K Crop ON");
    EXPECT_EQ(Caption(fb, "2KCropDimLablel"), "1920x1080");
    EXPECT_EQ(c().m_DigitalOutputWidgets[0]->bodyColor(), WidgetBodyColor(kFormatTypePanMode));
    EXPECT_EQ(c().m_panModeWidget->bodyColor(), WidgetBodyColor(kFormatTypePanMode));
    s.primaryOutFormat = MAVK_FORMAT_525_5994;
    pass(s);
    EXPECT_EQ(Caption(fb, "2KCropDimLablel"), " 720x 486");
}

TEST_F(Diagram, TheKeyLineReadsTheGraphicsFormatAndKeepsTheSnapshotsWhenTheReadFails) {
    addCard(BOARD_ID_VORN2);
    launch();
    c().m_model->SetDSKMode(MAVK_DSK_MODE_GRAPHIC_OVER_MATTE);
    // Only channel 2's graphic has alpha, while the snapshot's frame buffer stays 8-bit YCbCr.
    ASSERT_TRUE(c().m_model->SetFrameBufferFormat(MAVK_CHANNEL2, MAVK_FBF_ARGB));
    BoardState s = state();
    s.outputFormatSelect[0] = MAVK_OUTPUT_SELECT_VIDEO_PLUS_KEY;
    s.frameBufferFormat = MAVK_FBF_8BIT_YCBCR;
    // The second-to-last stroke is taken as the key line, with output 2 under video-plus-key.
    const auto keyColor = [&] {
        const auto gc = pass(s);
        return gc.all<recorded::Stroke>()[gc.all<recorded::Stroke>().size() - 2].color;
    };
    // Channel 2's graphic has alpha, the frame buffer not.
    EXPECT_EQ(keyColor(), kLineBlue);
    const MAVKRegisterField& field = MAVKRegisterFieldOf(MAVKField::FrameBufferFormat);
    // Once channel 2's format can't be read, the key line turns red. Setting the snapshot's own
    // frame buffer to ARGB turns it blue again, so the snapshot still counts when the read fails.
    sim().FailRegisterRead(MAVKFieldRegister(field, MAVK_CHANNEL2));
    EXPECT_EQ(keyColor(), kLineRed);
    s.frameBufferFormat = MAVK_FBF_ARGB;
    EXPECT_EQ(keyColor(), kLineBlue);
}

TEST_F(Diagram, ClickingABoxSelectsItsTab) {
    launchTarn2();
    const auto clickBox = [&](HWWidget& w) {
        // The click lands 20 points left of the box's centre. The tab it selects is read back from
        // m_tabSelect.
        appkit::test::click(w, {w.bounds().midX() - 20, w.bounds().midY()});
        return c().m_tabSelect;
    };
    c().setTabView(kTabControl);
    EXPECT_EQ(clickBox(*c().m_InputWidgets[1]), kTabInputs);
    EXPECT_EQ(clickBox(*c().m_frameBufferWidget), kTabFormat);
    EXPECT_EQ(clickBox(*c().m_DigitalOutputWidgets[0]), kTabDigitalOut);
    EXPECT_EQ(clickBox(*c().m_AnalogOutputWidgets[0]), kTabAnalogOut);
    // A click on the reference box leaves the Control tab selected, and the selector's lit cell
    // agrees.
    EXPECT_EQ(clickBox(*c().m_GenlockWidgets[0]), kTabControl);
    EXPECT_EQ(litCell(), "Control");
}

TEST_F(Diagram, TheDiagramFollowsThePoll) {
    launchTarn2();
    // Letting events run draws the launch snapshot before any caption is read.
    appkit::test::processEvents();
    HWFrameBufferWidget& fb = *c().m_frameBufferWidget;
    EXPECT_EQ(Caption(fb, "Format"), "1080i29.97");
    // The diagram draws the snapshot, not the card: nothing changes until
    // the poll sees the new format.
    ASSERT_TRUE(c().m_model->SetVideoFormat(MAVK_FORMAT_720p_5994));
    // A redraw alone uses the old snapshot, so the caption keeps the old format until poll() takes
    // a new one.
    c().m_blockDiagramView->setNeedsDisplay();
    appkit::test::processEvents();
    EXPECT_EQ(Caption(fb, "Format"), "1080i29.97");
    poll();
    appkit::test::processEvents();
    EXPECT_EQ(Caption(fb, "Format"), "720p59.94");
    EXPECT_EQ(Caption(*c().m_DigitalOutputWidgets[0], "OutputFormat"), "720p59.94");
    EXPECT_EQ(Caption(*c().m_DigitalOutputWidgets[1], "OutputFormat"), "720p59.94");
    // Input 1 still carries 1080i29.97: a mismatch now.
    EXPECT_EQ(c().m_InputWidgets[0]->bodyColor(), WidgetBodyColor(kFormatTypeMismatch));
}

TEST_F(Diagram, TheDiagramOnEveryBoardFamily) {
    for (const BoardFamily& family : kBoardFamilies) {
        // The no-card family launches with no card set up.
        if (family.board) {
            addCard(*family.board);
            sim().SetInputFormat(1, MAVK_FORMAT_1080i_5994);
            sim().SetReferenceFormat(MAVK_FORMAT_1080i_5994);
        }
        launch();
        if (family.board == BOARD_ID_VORN2) {
            // A 2K card cropping a 2K picture: the pan strip shows.
            ASSERT_TRUE(c().m_model->SetVideoFormat(MAVK_FORMAT_2K_2398));
            c().setPanMode(MAVK_PANMODE_1920x1080);
            poll();
            EXPECT_FALSE(c().m_panModeWidget->isHidden());
            // The strip opens the 2K Crop tab.
            appkit::test::click(*c().m_panModeWidget, {6, c().m_panModeWidget->bounds().midY()});
            EXPECT_EQ(c().m_tabSelect, kTab2KCrop);
            // Returning to the Format tab gives every family's screenshot the same tab.
            c().setTabView(kTabFormat);
        }
        poll();
        appkit::test::processEvents();
        screenshot(family.name, "diagram");

        // The line from the frame buffer to output 1, in its colour.
        const HWWidget& out = *c().m_DigitalOutputWidgets[0];
        // The probe sits 20 points before output 1's input port, on the line from the frame
        // buffer, and is mapped from the widget to the diagram and then to the window.
        const Point end = c().m_blockDiagramView->convertPointFromView(out.positionForInput(0), &out);
        const Point inWindow = window().contentView().convertPointFromView(
            {end.x - 20, end.y}, c().m_blockDiagramView);
        const Color probe = appkit::test::pixelAt(window(), inWindow);
        // Only a dark-blue pixel passes: red and green under 0.15, blue between 0.35 and 0.65.
        EXPECT_LT(probe.red, 0.15f) << family.name;
        EXPECT_LT(probe.green, 0.15f) << family.name;
        EXPECT_GT(probe.blue, 0.35f) << family.name;
        EXPECT_LT(probe.blue, 0.65f) << family.name;
        if (!family.board) {
            // Without a card the frame buffer and input 1 read "No Video", and the frame buffer
            // reports 8-bit YUV.
            EXPECT_EQ(Caption(*c().m_frameBufferWidget, "Format"), "No Video");
            EXPECT_EQ(Caption(*c().m_frameBufferWidget, "FrameBufferFormat"), "YUV-8b");
            EXPECT_EQ(Caption(*c().m_InputWidgets[0], "InputFormat"), "No Video");
        }
        // Quit before resetting the cards, so each family launches on its own card set.
        quit();
        sims.reset();
    }
}

}  // namespace
