#include "TarnControlPanel/diagram/hwframebufferwidget.h"

#include "TarnControlPanel/diagram/diagramstyle.h"

namespace {

// The frame buffer's captions centre on the middle of its preferred width,
// also when it is stretched.
constexpr CaptionSpot kFrameBufferCaptions[] = {
    {"WidgetLabel", CaptionRule::Centred, {50, 0}},
    {"Format", CaptionRule::Centred, FromTop(50, 24)},
    {"FrameBufferFormat", CaptionRule::Centred, FromTop(50, 41)},
    {"BoardModeLabel", CaptionRule::Centred, {50, 18}},
    {"DSKModeLabel", CaptionRule::Centred, FromTop(50, 80)},
    {"TCBurnInModeLabel", CaptionRule::Centred, FromTop(50, 100)},
    {"2KCropLabel", CaptionRule::Centred, FromTop(50, 120)},
    {"2KCropDimLablel", CaptionRule::Centred, FromTop(50, 132)},
};

// Left gleam x a = 15, right x b = w - 13.5.
constexpr WidgetShape kFrameBufferShape{
    .body = {{0, 16, 0.5f, 0},
             4,
             {FromRight(12.5f, 16), FromTopRight(12.5f, 25), FromTop(12.5f, 25), {12.5f, 16}},
             8},
    .gleamRadius = 8,
    .rest = {{3, {MoveTo({15, 19}), ArcVia(FromTop(15, 27), FromTopRight(15.5f, 27)), LineTo(FromTopRight(15.5f, 27))}},
             {3, {MoveTo({17, 17}), ArcVia(FromRight(13.5f, 17), FromTopRight(13.5f, 29)),
                  LineTo(FromTopRight(13.5f, 29))}}},
    .pressed = {{3, {MoveTo({17, 18}), ArcVia(FromRight(14, 18), FromTopRight(14, 29)), LineTo(FromTopRight(14, 29))}},
                {3, {MoveTo({14, 19}), ArcVia(FromTop(14, 26), FromTopRight(13.5f, 26)),
                     LineTo(FromTopRight(15.5f, 27))}}},
    .connectors = {},
    .captions = kFrameBufferCaptions,
};

// The strip's caption lies outside its bounds, and it is empty.
constexpr CaptionSpot kPanModeCaptions[] = {
    {"WidgetLabel", CaptionRule::Centred, {-8, 0}},
};

// The body runs from x -20, left of the bounds, so only its rounded right
// side shows. Left gleam x a = -117.5, right x b = w - 9: every stroke left
// of x 0 is clipped.
constexpr WidgetShape kPanModeShape{
    .body = {{-14, 16, 0.5f, 0},
             4,
             {FromRight(8, 16), FromTopRight(8, 25), FromTop(-20, 25), {-20, 16}},
             6},
    .gleamRadius = 6,
    .rest = {{3, {MoveTo({-117.5f, 19}), ArcVia(FromTop(-117.5f, 27), FromTopRight(11, 27)),
                  LineTo(FromTopRight(11, 27))}},
             {3, {MoveTo({-115.5f, 17}), ArcVia(FromRight(9, 17), FromTopRight(9, 29)), LineTo(FromTopRight(9, 29))}}},
    .pressed = {{3, {MoveTo({-115.5f, 18}), ArcVia(FromRight(9.5f, 18), FromTopRight(9.5f, 29)),
                     LineTo(FromTopRight(9.5f, 29))}},
                {3, {MoveTo({-118.5f, 19}), ArcVia(FromTop(-118.5f, 26), FromTopRight(9, 26)),
                     LineTo(FromTopRight(11, 27))}}},
    .connectors = {},
    .captions = kPanModeCaptions,
};

}  // namespace

HWFrameBufferWidget::HWFrameBufferWidget(const appkit::Rect& frame) : HWWidget(frame) {
    setLabel(appkit::AttributedString("Frame Buffer", WidgetLabelAttributes()), "WidgetLabel");
    m_iconOffset = {12.5f, 16};
    loadIconImagesWithBaseFileName("FrameBufferWidget");
}

// From the icon's rectangle, whether the icon was found or not.
appkit::Point HWFrameBufferWidget::positionForInput(int) const { return leftMiddle(iconRect()); }

appkit::Point HWFrameBufferWidget::positionForOutput(int) const { return rightMiddle(iconRect()); }

appkit::Rect HWFrameBufferWidget::widgetRect() const {
    const appkit::Size size = bounds().size;
    return {12.5f, 16, size.width - 25, size.height - 41};
}

void HWFrameBufferWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    drawShape(gc, kFrameBufferShape, WidgetOutlineColor(m_bHilite));
}

HWPanModeWidget::HWPanModeWidget(const appkit::Rect& frame) : HWWidget(frame) {
    setLabel(appkit::AttributedString("", WidgetLabelAttributes()), "WidgetLabel");
    m_iconOffset = {-20, 16};
    loadIconImagesWithBaseFileName("FrameBufferWidget");
}

// From the icon's rectangle, whether the icon was found or not.
appkit::Point HWPanModeWidget::positionForInput(int) const { return leftMiddle(iconRect()); }

appkit::Point HWPanModeWidget::positionForOutput(int) const { return rightMiddle(iconRect()); }

appkit::Rect HWPanModeWidget::widgetRect() const {
    const appkit::Size size = bounds().size;
    return {-20, 16, size.width - 8 + 20, size.height - 41};
}

void HWPanModeWidget::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    drawShape(gc, kPanModeShape, WidgetOutlineColor(m_bHilite));
}
