/*
 * Draws the control panel's block diagram: the window background, the chrome picture at half
 * opacity, then the controller's wiring through this view's helpers. Each helper takes a widget's
 * local input or output position and converts it into this view's coordinates. It ends in
 * connectPoint, which strokes either a straight line or a three-segment jog with the interconnect
 * shadow. Single links jog halfway, while dual links meet one shared edge x and jog near the outer
 * widgets.
 */
#include "TarnControlPanel/diagram/blockdiagramview.h"

#include <cmath>

#include "TarnControlPanel/diagram/diagramstyle.h"
#include "TarnControlPanel/diagram/hwwidget.h"
#include "TarnControlPanel/window/mycontroller.h"

namespace {

// Each offset is the fraction of the way from a to b at which a jogged line's vertical segment
// sits.
constexpr float kHalfway = 0.5f;
constexpr float kNearInputs = 0.1f;
constexpr float kNearOutputs = 0.9f;
// Each dual link ends this fraction of the way from its own height.
constexpr float kOwnShare = 0.55f;

}  // namespace

// The image can be missing; drawRect then draws only the plain background.
BlockDiagramView::BlockDiagramView(const appkit::Rect& frame)
    : appkit::View(frame), m_bkgdImage(appkit::Image::named("ChromeBackground")) {}

void BlockDiagramView::drawRect(appkit::GraphicsContext& gc, const appkit::Rect&) {
    gc.setColor(appkit::Color::windowBackgroundColor());
    gc.fillRect(bounds());
    if (m_bkgdImage) {
        // Matches the view's flipping so the picture is drawn the right way up.
        m_bkgdImage->setFlipped(isFlipped());
        gc.drawImage(*m_bkgdImage, {0, 0}, bounds(), appkit::CompositingOperation::SourceOver, 0.5f);
    }
    // Without a controller, only the background is drawn.
    if (m_controller) m_controller->drawWidgetConnections(gc);
}

appkit::Point BlockDiagramView::outputOf(const HWWidget& widget, int output) const {
    // Maps the widget's own position into this view's coordinates; inputOf does the same for
    // inputs.
    return convertPointFromView(widget.positionForOutput(output), &widget);
}

appkit::Point BlockDiagramView::inputOf(const HWWidget& widget, int input) const {
    return convertPointFromView(widget.positionForInput(input), &widget);
}

void BlockDiagramView::connectWidget(appkit::GraphicsContext& gc, const HWWidget& a, int output, const HWWidget& b,
                                     int input, appkit::Color color) const {
    connectPoint(gc, outputOf(a, output), inputOf(b, input), color, kHalfway);
}

void BlockDiagramView::drawLineFromWidget(appkit::GraphicsContext& gc, const HWWidget& a, int output,
                                          const HWWidget& b, appkit::Color color) const {
    const appkit::Point from = outputOf(a, output);
    // The end keeps the output's height and only takes x from b's input 0, so the line is always a
    // single horizontal segment.
    connectPoint(gc, from, {inputOf(b, 0).x, from.y}, color, kHalfway);
}

void BlockDiagramView::drawLineFromEdgeOfWidget(appkit::GraphicsContext& gc, const HWWidget& a, const HWWidget& b,
                                                int input, appkit::Color color) const {
    const appkit::Point to = inputOf(b, input);
    // Starts at a's output 0 x but at the input's height, so it too is always horizontal.
    connectPoint(gc, {outputOf(a, 0).x, to.y}, to, color, kHalfway);
}

void BlockDiagramView::drawStubFromWidget(appkit::GraphicsContext& gc, const HWWidget& a, int output, float length,
                                          appkit::Color color) const {
    const appkit::Point from = outputOf(a, output);
    // A horizontal stub; a negative length runs it to the left.
    connectPoint(gc, from, {from.x + length, from.y}, color, kHalfway);
}

void BlockDiagramView::drawConvergingLines(appkit::GraphicsContext& gc, appkit::Point p1, appkit::Point p2,
                                           float edgeX, bool toEdge, appkit::Color color1, appkit::Color color2) {
    const float otherShare = 1 - kOwnShare;
    // Example: p1.y = 100, p2.y = 200 gives e1.y = floor(55 + 90) = 145 and e2.y = floor(110 + 45)
    // = 155, so the ends sit 10 apart, each nearer its own height.
    const appkit::Point e1{edgeX, std::floor(kOwnShare * p1.y + otherShare * p2.y)};
    const appkit::Point e2{edgeX, std::floor(kOwnShare * p2.y + otherShare * p1.y)};
    // Either way the jog lies 10% of the way from the outer widget's point, leaving the long run
    // on the shared edge's side.
    if (toEdge) {
        connectPoint(gc, p1, e1, color1, kNearInputs);
        connectPoint(gc, p2, e2, color2, kNearInputs);
    } else {
        connectPoint(gc, e1, p1, color1, kNearOutputs);
        connectPoint(gc, e2, p2, color2, kNearOutputs);
    }
}

void BlockDiagramView::drawInputDualLinkLines(appkit::GraphicsContext& gc, const HWWidget& input1,
                                              const HWWidget& input2, const HWWidget& frameBuffer,
                                              appkit::Color color) const {
    // Both lines share one colour and meet at the x of the frame buffer's input 0.
    drawConvergingLines(gc, outputOf(input1, 0), outputOf(input2, 0), inputOf(frameBuffer, 0).x, true, color, color);
}

void BlockDiagramView::drawOutputDualLinkLines(appkit::GraphicsContext& gc, const HWWidget& frameBuffer,
                                               const HWWidget& output1, const HWWidget& output2,
                                               appkit::Color color) const {
    // A dual-link output is the video-and-key drawing with the same colour for both lines.
    drawOutputVideoKeyLines(gc, frameBuffer, output1, output2, color, color);
}

void BlockDiagramView::drawOutputVideoKeyLines(appkit::GraphicsContext& gc, const HWWidget& frameBuffer,
                                               const HWWidget& output1, const HWWidget& output2,
                                               appkit::Color videoColor, appkit::Color keyColor) const {
    // The edge is the x of the frame buffer's output 0, and the lines run from it to each output
    // widget's input 0.
    drawConvergingLines(gc, inputOf(output1, 0), inputOf(output2, 0), outputOf(frameBuffer, 0).x, false, videoColor,
                        keyColor);
}

void BlockDiagramView::connectPoint(appkit::GraphicsContext& gc, appkit::Point a, appkit::Point b,
                                    appkit::Color color, float offset) {
    // The save and restore keep this colour and shadow from reaching later drawing.
    gc.saveGraphicsState();
    gc.setColor(color);
    gc.setShadow(InterconnectShadow());
    appkit::BezierPath path;
    path.setLineWidth(2);
    // When both ends share a height, the path is one straight segment and offset has no effect.
    if (a.y == b.y) {
        path.moveTo(a);
        path.lineTo(b);
    } else {
        // Example: a.x = 100, b.x = 300 gives a jog at 200 with offset 0.5 and at 120 with offset
        // 0.1. floor keeps it on a whole x.
        const float jog = std::floor(a.x * (1 - offset) + b.x * offset);
        path.moveTo(a);
        path.lineTo({jog, a.y});
        path.lineTo({jog, b.y});
        path.lineTo(b);
    }
    gc.stroke(path);
    gc.restoreGraphicsState();
}
