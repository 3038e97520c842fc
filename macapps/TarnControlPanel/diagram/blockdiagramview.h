// The view that holds the block diagram: it paints the brushed background
// and, on every redraw, hands over to the controller, which sets every box's
// colour and captions and draws the connection lines through the methods
// below. The boxes are its subviews, so they draw after it and show what
// the controller set in the same redraw.
#pragma once

#include <memory>

#include "appkit/image.h"
#include "appkit/view.h"

class HWWidget;
class MyController;

class BlockDiagramView : public appkit::View {
public:
    explicit BlockDiagramView(const appkit::Rect& frame);

    MyController* m_controller = nullptr;

    bool isOpaque() const override { return true; }
    void drawRect(appkit::GraphicsContext& gc, const appkit::Rect& dirtyRect) override;

    // From a's output to b's input, the jog halfway.
    void connectWidget(appkit::GraphicsContext& gc, const HWWidget& a, int output, const HWWidget& b, int input,
                       appkit::Color color) const;
    // Level from a's output to the x of b's input 0.
    void drawLineFromWidget(appkit::GraphicsContext& gc, const HWWidget& a, int output, const HWWidget& b,
                            appkit::Color color) const;
    // Level from the x of a's output 0 to b's input.
    void drawLineFromEdgeOfWidget(appkit::GraphicsContext& gc, const HWWidget& a, const HWWidget& b, int input,
                                  appkit::Color color) const;
    // A short line to the right of a's output.
    void drawStubFromWidget(appkit::GraphicsContext& gc, const HWWidget& a, int output, float length,
                            appkit::Color color) const;
    // The two links of a dual-link input, converging on the frame buffer's
    // edge, each 45 % of the way towards the other, their jogs near the inputs.
    void drawInputDualLinkLines(appkit::GraphicsContext& gc, const HWWidget& input1, const HWWidget& input2,
                                const HWWidget& frameBuffer, appkit::Color color) const;
    // The same leaving the frame buffer for two outputs, the jogs near them.
    void drawOutputDualLinkLines(appkit::GraphicsContext& gc, const HWWidget& frameBuffer, const HWWidget& output1,
                                 const HWWidget& output2, appkit::Color color) const;
    // As the dual-link output, the picture to output 1 and its key to output 2.
    void drawOutputVideoKeyLines(appkit::GraphicsContext& gc, const HWWidget& frameBuffer, const HWWidget& output1,
                                 const HWWidget& output2, appkit::Color videoColor, appkit::Color keyColor) const;

    // Every line: straight when a and b are level, else level, upright at
    // the fraction `offset` of the way across, level again.
    static void connectPoint(appkit::GraphicsContext& gc, appkit::Point a, appkit::Point b, appkit::Color color,
                             float offset);

private:
    appkit::Point outputOf(const HWWidget& widget, int output) const;
    appkit::Point inputOf(const HWWidget& widget, int input) const;
    // Both links of a dual-link pair: from the points `from` to the edge x,
    // or from the edge to the points `to`.
    static void drawConvergingLines(appkit::GraphicsContext& gc, appkit::Point p1, appkit::Point p2, float edgeX,
                                    bool toEdge, appkit::Color color1, appkit::Color color2);

    std::shared_ptr<appkit::Image> m_bkgdImage;
};
