/*
 * Builds the boxes on the diagram's left from HWWidget's shape machinery. Each box has a constant
 * WidgetShape with a body, gleams at rest and pressed, connector stubs and caption spots, and its
 * drawRect passes that shape to drawShape with an outline colour. The SDI and reference inputs
 * share one triangle and differ only in their stubs. The analog input has its own arrow shape,
 * tints its body colour, and marks proc-amp settings away from unity with a dark red outline.
 * setIndex rewrites each label.
 */
#include "TarnControlPanel/diagram/hwinputwidgets.h"

#include "TarnControlPanel/diagram/diagramstyle.h"
#include "foundation/log.h"

namespace {

// The triangle of the SDI and reference inputs, its stub leaving its back.
constexpr BodyShape kTriangleBody{{72, 32}, 3, {{72, 16}, {104, 32}, {72, 48}}, 2};

// At rest the first gleam follows the arc and the second the straight upper edge. kTrianglePressed
// swaps the two.
constexpr Gleams kTriangleRest{
    {3, {MoveTo({73.5f, 19}), ArcVia({73.5f, 45}, {100, 32}), LineTo({100, 32})}},
    {2, {MoveTo({73, 18}), LineTo({100, 31})}},
};

constexpr Gleams kTrianglePressed{
    {2, {MoveTo({73.5f, 19}), LineTo({100, 32})}},
    {3, {MoveTo({73, 18}), ArcVia({73, 46}, {100, 33}), LineTo({100, 33})}},
};

// Both captions are right-aligned left of the stub, which starts at x 62, and left of the
// triangle's back at x 72.
constexpr CaptionSpot kInputCaptions[] = {
    {"WidgetLabel", CaptionRule::RightAlign, {58, 16}},
    {"InputFormat", CaptionRule::RightAlign, {62, 35}},
};

// The stub runs leftward from the triangle's back at x 72 to x 62.
constexpr Segment kInputConnectors[] = {{{72, 32}, {62, 32}}};

// The reference's second stub reaches past the bounds and is cut there.
constexpr Segment kGenlockConnectors[] = {{{72, 32}, {62, 32}}, {{102, 32}, {112, 32}}};

// The fields are given in order: body, gleam radius 2, rest, pressed, connectors, captions.
constexpr WidgetShape kInputShape{kTriangleBody, 2, kTriangleRest, kTrianglePressed, kInputConnectors,
                                  kInputCaptions};
constexpr WidgetShape kGenlockShape{kTriangleBody, 2, kTriangleRest, kTrianglePressed, kGenlockConnectors,
                                    kInputCaptions};

constexpr CaptionSpot kAnalogInputCaptions[] = {
    {"WidgetLabel", CaptionRule::RightAlign, {58, 15}},
    {"InputFormat", CaptionRule::RightAlign, {62, 34}},
};

// Everything in the analog shape sits at y 31, one point above the triangle, to match
// positionForOutput {102, 31} and the centre offset of 31.
constexpr Segment kAnalogInputConnectors[] = {{{72, 31}, {62, 31}}};

constexpr WidgetShape kAnalogInputShape{
    .body = {{72, 31}, 5, {{72, 16}, {86, 16.4f}, {104, 31}, {86, 45.6f}, {72, 46}}, 2},
    .gleamRadius = 2,
    .rest = {{4, {MoveTo({73.5f, 18.5f}), ArcVia({73.5f, 44}, {86, 43}), ArcVia({86, 43}, {101, 31}),
                  LineTo({101, 31})}},
             {3, {MoveTo({73, 17.5f}), ArcVia({86, 17.5f}, {101, 30}), LineTo({101, 30})}}},
    .pressed = {{3, {MoveTo({73.5f, 18.5f}), ArcVia({86, 18.5f}, {101, 31}), LineTo({101, 31})}},
                {4, {MoveTo({73, 17.5f}), ArcVia({73, 45}, {86, 44}), ArcVia({86, 44}, {101, 32}),
                     LineTo({101, 32})}}},
    .connectors = kAnalogInputConnectors,
    .captions = kAnalogInputCaptions,
};

// Used only while the box is neither highlighted nor at unity.
constexpr appkit::Color kAwayFromUnityOutline{0.7f, 0, 0, 1};

}  // namespace

HWInputWidget::HWInputWidget(const appkit::Rect& frame) : HWWidget(frame) {
    setWidgetBodyColor(appkit::Color::calibrated(0.75f, 0.75f, 1, 1));
    setLabel(appkit::AttributedString("Input", WidgetLabelAttributes()), "WidgetLabel");
}

// The base setIndex runs first, then the label is rebuilt. Index 2 gives "SDI In 2"; 0 or -1 gives
// "SDI In".
void HWInputWidget::setIndex(int32_t index) {
    HWWidget::setIndex(index);
    const std::string name = index <= 0 ? "SDI In" : fnd::format("SDI In %d", index);
    setLabel(appkit::AttributedString(name, WidgetLabelAttributes()), "WidgetLabel");
}

// The line leaves 2 points short of the tip at x 104, on the centre line.
appkit::Point HWInputWidget::positionForOutput(int) const { return {102, 32}; }

void HWInputWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    drawShape(gc, kInputShape, WidgetOutlineColor(m_bHilite));
}

HWGenlockWidget::HWGenlockWidget(const appkit::Rect& frame) : HWWidget(frame) {
    setWidgetBodyColor(appkit::Color::calibrated(0.9f, 0.9f, 0.4f, 1));
    setLabel(appkit::AttributedString("Ref In", WidgetLabelAttributes()), "WidgetLabel");
}

void HWGenlockWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    drawShape(gc, kGenlockShape, WidgetOutlineColor(m_bHilite));
}

HWAnalogInputWidget::HWAnalogInputWidget(const appkit::Rect& frame) : HWWidget(frame) {
    // Because this runs in the class's own constructor, the override below applies. Red 0.75 is
    // not above green 0.75, so the red drops to 0.6375.
    setWidgetBodyColor(appkit::Color::calibrated(0.75f, 0.75f, 1, 1));
    setLabel(appkit::AttributedString("Analog Input", WidgetLabelAttributes()), "WidgetLabel");
}

void HWAnalogInputWidget::setIndex(int32_t index) {
    HWWidget::setIndex(index);
    // The index is stored but not shown; the label is the same for every analog input.
    setLabel(appkit::AttributedString("Analog In", WidgetLabelAttributes()), "WidgetLabel");
}

void HWAnalogInputWidget::setWidgetBodyColor(appkit::Color c) {
    // Example: (1, 0.75, 0.75) is reddish, so green and blue both become 0.66. A colour of (0.9,
    // 0.9, 0.4) is not, so its red becomes 0.765.
    if (c.red > c.green) {
        c.green *= 0.88f;
        c.blue *= 0.88f;
    } else {
        c.red *= 0.85f;
    }
    HWWidget::setWidgetBodyColor(c);
}

void HWAnalogInputWidget::setUnityFlag(bool unity) { m_bUnityFlag = unity; }

appkit::Point HWAnalogInputWidget::positionForOutput(int) const { return {102, 31}; }

void HWAnalogInputWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    // Hover wins: while highlighted the outline is blue whatever the unity flag. Otherwise it is
    // black at unity and dark red away from it.
    const appkit::Color outline = m_bHilite || m_bUnityFlag ? WidgetOutlineColor(m_bHilite) : kAwayFromUnityOutline;
    drawShape(gc, kAnalogInputShape, outline);
}
