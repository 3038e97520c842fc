/*
 * Builds the digital and analog output boxes on the diagram's right: a triangle and an arrow
 * pointing right. The line arrives at the back of each shape, and a stub leaves it to the right
 * toward the captions. Both classes pass their constant shape to drawShape. The analog one dims
 * the red of any body colour and shows an extra analog-format caption above the shape.
 */
#include "TarnControlPanel/diagram/hwoutputwidgets.h"

#include "TarnControlPanel/diagram/diagramstyle.h"
#include "foundation/log.h"

namespace {

// A format caption too long for the space right of the shape ends at the
// box's right edge instead.
constexpr float kCaptionLimit = 110;

constexpr CaptionSpot kDigitalOutputCaptions[] = {
    {"WidgetLabel", CaptionRule::Left, {45, 16}},
    {"OutputFormat", CaptionRule::KeepInside, {45, 35}, kCaptionLimit},
};

// The stub runs from x 35, near the tip, to x 45, where the captions begin.
constexpr Segment kDigitalOutputConnectors[] = {{{35, 32}, {45, 32}}};

// The triangle runs from its back at x 5 to its tip at x 37, over y 16 to 48. Its back midpoint
// {5, 32} is the input point.
constexpr WidgetShape kDigitalOutputShape{
    .body = {{5, 32}, 3, {{5, 16}, {37, 32}, {5, 48}}, 2},
    .gleamRadius = 2,
    .rest = {{3, {MoveTo({6.5f, 19}), ArcVia({6.5f, 45}, {33, 32}), LineTo({33, 32})}},
             {2, {MoveTo({6, 18}), LineTo({33, 31})}}},
    .pressed = {{2, {MoveTo({6.5f, 19}), LineTo({33, 32})}},
                {3, {MoveTo({6, 18}), ArcVia({6, 46}, {33, 33}), LineTo({33, 33})}}},
    .connectors = kDigitalOutputConnectors,
    .captions = kDigitalOutputCaptions,
};

constexpr CaptionSpot kAnalogOutputCaptions[] = {
    {"WidgetLabel", CaptionRule::Left, {43, 22}},
    {"OutputFormat", CaptionRule::KeepInside, {43, 41}, kCaptionLimit},
    {"AnalogFormat", CaptionRule::Left, {15, 5}},
};

// The analog shape sits 6 points lower than the digital one, centred on y 38, which leaves room
// for the AnalogFormat caption at y 5.
constexpr Segment kAnalogOutputConnectors[] = {{{35, 38}, {45, 38}}};

constexpr WidgetShape kAnalogOutputShape{
    .body = {{5, 38}, 5, {{5, 23}, {19, 23.4f}, {37, 38}, {19, 52.6f}, {5, 53}}, 2},
    .gleamRadius = 2,
    .rest = {{4, {MoveTo({6.5f, 25.5f}), ArcVia({6.5f, 51}, {19, 50}), ArcVia({19, 50}, {34, 38}), LineTo({34, 38})}},
             {3, {MoveTo({6, 24.5f}), ArcVia({19, 24.5f}, {34, 37}), LineTo({34, 37})}}},
    .pressed = {{3, {MoveTo({6.5f, 25.5f}), ArcVia({19, 25.5f}, {34, 38}), LineTo({34, 38})}},
                {4, {MoveTo({6, 24.5f}), ArcVia({6, 52}, {19, 51}), ArcVia({19, 51}, {34, 39}), LineTo({34, 39})}}},
    .connectors = kAnalogOutputConnectors,
    .captions = kAnalogOutputCaptions,
};

}  // namespace

HWDigitalOutputWidget::HWDigitalOutputWidget(const appkit::Rect& frame) : HWWidget(frame) {
    setWidgetBodyColor(appkit::Color::calibrated(1, 0.75f, 0.75f, 1));
    setLabel(appkit::AttributedString("Output", WidgetLabelAttributes()), "WidgetLabel");
}

void HWDigitalOutputWidget::setIndex(int32_t index) {
    HWWidget::setIndex(index);
    // Index 3 gives "SDI Out 3"; 0 or less gives plain "SDI Out".
    const std::string name = index <= 0 ? "SDI Out" : fnd::format("SDI Out %d", index);
    setLabel(appkit::AttributedString(name, WidgetLabelAttributes()), "WidgetLabel");
}

appkit::Point HWDigitalOutputWidget::positionForInput(int) const { return {5, 32}; }

void HWDigitalOutputWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    drawShape(gc, kDigitalOutputShape, WidgetOutlineColor(m_bHilite));
}

HWAnalogOutputWidget::HWAnalogOutputWidget(const appkit::Rect& frame) : HWWidget(frame) {
    // Runs through the override below even in the constructor, so the red 0.9 is stored as 0.765.
    setWidgetBodyColor(appkit::Color::calibrated(0.9f, 0.9f, 0.4f, 1));
    setLabel(appkit::AttributedString("Analog Out", WidgetLabelAttributes()), "WidgetLabel");
}

void HWAnalogOutputWidget::setWidgetBodyColor(appkit::Color color) {
    // Every colour loses 15 % of its red, with no test of its hue, so 1.0 becomes 0.85.
    color.red *= 0.85f;
    HWWidget::setWidgetBodyColor(color);
}

// The input point is the arrow's back at x 5, on the lowered centre line y 38.
appkit::Point HWAnalogOutputWidget::positionForInput(int) const { return {5, 38}; }

void HWAnalogOutputWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    drawShape(gc, kAnalogOutputShape, WidgetOutlineColor(m_bHilite));
}
