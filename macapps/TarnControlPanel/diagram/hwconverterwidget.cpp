/*
 * Draws a converter box from a table of four looks indexed by the converter type. setConverterType
 * clamps the type and sets the caption, and drawRect takes the outline, gleams and both picture
 * rectangles from that same entry. The fills of the pictures follow the direction. On an input the
 * source picture takes the secondary colour and the result takes the primary class's colour; on an
 * output it is the reverse. While the box is transparent, drawRect returns before it draws
 * anything.
 */
#include "TarnControlPanel/diagram/hwconverterwidget.h"

#include "TarnControlPanel/diagram/diagramstyle.h"

namespace {

// One converter type: its caption, its outline (narrowing for a down-
// converter, widening for an up-converter, straight for the HD to HD
// ones), its gleams and its two pictures, source and result.
struct ConverterLook {
    const char* caption;
    WidgetShape shape;
    // Both rectangles are in the box's coordinates and differ in size to show the change of
    // format. For Down Convert, the 21 by 12 source gives a 12 by 9 result.
    appkit::Rect source;
    appkit::Rect result;
};

// "Down Convert" is too wide to start at 8.
constexpr CaptionSpot kDownCaption[] = {{"WidgetLabel", CaptionRule::Left, {0, 0}}};
constexpr CaptionSpot kCaption[] = {{"WidgetLabel", CaptionRule::Left, {8, 0}}};

// The left side runs from y 16 to 48 and the right from 20 to 44, so the shape narrows. Both sides
// are centred on y 32 at x 14 and x 56, which are the points positionForInput and
// positionForOutput return.
constexpr WidgetShape kDownShape{
    .body = {{14, 32}, 4, {{14, 16}, {56, 20}, {56, 44}, {14, 48}}, 3},
    .gleamRadius = 3,
    .rest = {{3, {MoveTo({16, 18}), ArcVia({16, 46}, {54, 42}), LineTo({54, 42})}},
             {3, {MoveTo({16, 17}), ArcVia({55, 21}, {55, 42}), LineTo({55, 42})}}},
    .pressed = {{3, {MoveTo({16, 18}), ArcVia({54, 22}, {54, 42}), LineTo({54, 42})}},
                {3, {MoveTo({15, 17}), ArcVia({15, 47}, {55, 43}), LineTo({55, 43})}}},
    .connectors = {},
    .captions = kDownCaption,
};

// This is the mirror of the down shape: the left side spans 20 to 44 and the right spans 16 to 48,
// so the shape widens.
constexpr WidgetShape kUpShape{
    .body = {{14, 32}, 4, {{14, 20}, {56, 16}, {56, 48}, {14, 44}}, 3},
    .gleamRadius = 3,
    .rest = {{3, {MoveTo({16, 22}), ArcVia({16, 42}, {54, 46}), LineTo({54, 46})}},
             {3, {MoveTo({16, 21}), ArcVia({55, 17}, {55, 46}), LineTo({55, 46})}}},
    .pressed = {{3, {MoveTo({16, 22}), ArcVia({54, 18}, {54, 46}), LineTo({54, 46})}},
                {3, {MoveTo({15, 21}), ArcVia({15, 43}, {55, 47}), LineTo({55, 47})}}},
    .connectors = {},
    .captions = kCaption,
};

// This is a plain rectangle from x 14 to 56 and y 18 to 46, the same height on both sides, used by
// both HD-to-HD types.
constexpr WidgetShape kCrossShape{
    .body = {{14, 32}, 4, {{14, 18}, {56, 18}, {56, 46}, {14, 46}}, 3},
    .gleamRadius = 3,
    .rest = {{3, {MoveTo({16, 18}), ArcVia({16, 46}, {54, 46}), LineTo({54, 46})}},
             {3, {MoveTo({16, 17}), ArcVia({55, 17}, {55, 46}), LineTo({55, 46})}}},
    .pressed = {{3, {MoveTo({16, 18}), ArcVia({54, 18}, {54, 46}), LineTo({54, 46})}},
                {3, {MoveTo({15, 17}), ArcVia({15, 47}, {55, 47}), LineTo({55, 47})}}},
    .connectors = {},
    .captions = kCaption,
};

// Indexed by ConverterType, so the order must match the enum from 0 to 3.
const ConverterLook kLooks[] = {
    {"Down Convert", kDownShape, {20, 28, 21, 12}, {35, 24, 12, 9}},
    {"Up Convert", kUpShape, {21, 24, 12, 9}, {28, 28, 21, 12}},
    {"720 to 1080", kCrossShape, {21, 24, 19, 11}, {28, 29, 22, 12}},
    {"1080 to 720", kCrossShape, {20, 28, 22, 12}, {31, 23, 19, 11}},
};

// The grey the body always draws in; the initial one never shows.
constexpr appkit::Color kConverterBody{0.85f, 0.85f, 0.85f, 1};

}  // namespace

HWConverterWidget::HWConverterWidget(const appkit::Rect& frame) : HWWidget(frame) {
    setWidgetBodyColor(appkit::Color::calibrated(0.75f, 0.75f, 0.75f, 1));
    setConverterType(kDownConvert);
}

void HWConverterWidget::setConverterType(int type) {
    // Clamps the type, so a value of 7 or -1 becomes kDownConvert and kLooks is never indexed out
    // of range here or in drawRect.
    m_type = type >= kDownConvert && type <= k1080To720 ? type : kDownConvert;
    setLabel(appkit::AttributedString(kLooks[m_type].caption, WidgetLabelAttributes()), "WidgetLabel");
}

void HWConverterWidget::setTransparent(bool transparent) {
    // An unchanged value skips the redraw.
    if (transparent == m_bTransparent) return;
    m_bTransparent = transparent;
    setNeedsDisplay();
}

// Every index maps to the same left-edge midpoint, because a converter has one line in and one
// out.
appkit::Point HWConverterWidget::positionForInput(int) const { return {14, 32}; }

appkit::Point HWConverterWidget::positionForOutput(int) const { return {56, 32}; }

void HWConverterWidget::drawSymbols(appkit::GraphicsContext& gc) const {
    const ConverterLook& look = kLooks[m_type];
    const appkit::Color converted = WidgetBodyColor(kFormatTypeSecondary);
    // The class goes through WidgetBodyColor, so an unknown value draws the mismatch fill.
    const appkit::Color primary = WidgetBodyColor(m_primaryConversionType);
    // An input converter brings the secondary format to the primary; an
    // output converter the other way.
    const bool onInput = m_direction == kConverterOnInput;
    // Example: an Up Convert on an output fills the source {21, 24, 12, 9} with the primary
    // class's colour and the result {28, 28, 21, 12} with light green.
    const std::pair<appkit::Rect, appkit::Color> symbols[] = {
        {look.source, onInput ? converted : primary},
        {look.result, onInput ? primary : converted},
    };
    for (const auto& [rect, color] : symbols) {
        appkit::BezierPath path = appkit::BezierPath::rect(rect);
        path.setLineWidth(1);
        // While highlighted, each fill goes through selectColorFor; the black outline after it
        // does not change.
        gc.setColor(isHighlighted() ? selectColorFor(color) : color);
        gc.fill(path);
        gc.setColor(appkit::Color::blackColor());
        gc.stroke(path);
    }
}

void HWConverterWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    if (m_bTransparent) return;
    // The body colour is reset before every fill, so a colour given to setWidgetBodyColor does not
    // reach the drawn body.
    storeBodyColor(kConverterBody);
    const WidgetShape& shape = kLooks[m_type].shape;
    const appkit::BezierPath body = BodyPath(shape.body, bounds().size);
    fillBody(gc, body);
    // The pictures go on after the fill so they sit on the body, and before the gleams and outline
    // so those stay on top.
    drawSymbols(gc);
    // The outline goes over the gleams.
    drawGleams(gc, shape);
    strokeOutline(gc, body, WidgetOutlineColor(m_bHilite));
    // Captions are drawn last, over everything else.
    drawLabels(gc, shape.captions);
}
