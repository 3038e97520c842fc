/*
 * Tests RecordingGraphicsContext, which keeps each drawing call as a typed operation together with
 * the colour and shadow in effect when it was made. BoxView draws a background fill, an optional
 * half-transparent picture, a shadowed filled path inside a save and restore, then that path's
 * outline and a right-aligned caption. The test checks that each recorded operation carries the
 * state it was drawn with, that saves and restores balance, and that an unbalanced restore keeps
 * the state.
 */
#include <gtest/gtest.h>

#include "appkit/recordinggraphicscontext.h"
#include "appkit/view.h"
#include "appkittest.h"

using namespace appkit;

namespace {

// A small diagram box: a shadowed body, its outline, a caption and a
// background picture, drawn the way the programs' views draw.
class BoxView : public View {
public:
    using View::View;
    std::shared_ptr<Image> picture;

    // The shadow and the light blue are set inside the save, so the stroke after the restore draws
    // with no shadow and in the window background colour again.
    void drawRect(GraphicsContext& gc, const Rect&) override {
        gc.setColor(Color::windowBackgroundColor());
        gc.fillRect(bounds());
        if (picture) gc.drawImage(*picture, {0, 0}, bounds(), CompositingOperation::SourceOver, 0.5f);

        gc.saveGraphicsState();
        gc.setShadow(Shadow{{4, -4}, 1, Color::calibrated(0, 0, 0, 0.5f)});
        gc.setColor(Color::calibrated(0.75f, 0.75f, 1, 1));
        BezierPath body;
        body.moveTo({72, 32});
        body.arcFromPointToPoint({72, 16}, {104, 32}, 2);
        body.arcFromPointToPoint({104, 32}, {72, 48}, 2);
        body.arcFromPointToPoint({72, 48}, {72, 16}, 2);
        body.closePath();
        gc.fill(body);
        gc.restoreGraphicsState();

        body.setLineWidth(1);
        gc.stroke(body);
        const AttributedString caption("SDI In", TextAttributes::systemFont(10));
        // The caption's left edge is 58 minus its width, but never left of 0 because of the min,
        // so a caption up to 58 wide ends at x 58.
        gc.drawString(caption, {58 - std::min(caption.size().width, 58.0f), 16});
    }
};

}  // namespace

class AppkitRecording : public AppkitTest {};

TEST_F(AppkitRecording, KeepsEveryOperationWithTheStateInEffect) {
    BoxView view(Rect{0, 0, 110, 50});
    // The bitmap is 2 by 1 pixels, the image size checked below.
    Bitmap pixels{2, 1, 8, 32, 4, false, {255, 0, 0, 255, 0, 0, 255, 255}};
    view.picture = std::make_shared<Image>(pixels, "ChromeBackground");
    RecordingGraphicsContext gc;
    view.drawRect(gc, view.bounds());

    const auto& ops = gc.operations();
    // Ten counts state calls too: setColor, fillRect, drawImage, save, setShadow, setColor, fill,
    // restore, stroke and drawString.
    ASSERT_EQ(ops.size(), 10u);
    EXPECT_EQ(gc.depth(), 0u) << "saves and restores balance";

    // all<T> picks out only the operations of that one type.
    const auto rects = gc.all<recorded::FillRect>();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, (Rect{0, 0, 110, 50}));
    EXPECT_EQ(rects[0].color, Color::windowBackgroundColor());

    const auto images = gc.all<recorded::DrawImage>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].imageName, "ChromeBackground");
    EXPECT_EQ(images[0].imageSize, (Size{2, 1}));
    EXPECT_EQ(images[0].from, (Rect{0, 0, 110, 50}));
    EXPECT_EQ(images[0].fraction, 0.5f);

    const auto fills = gc.all<recorded::Fill>();
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, Color::calibrated(0.75f, 0.75f, 1, 1));
    ASSERT_TRUE(fills[0].shadow.has_value()) << "the shadow applies to the fill";
    EXPECT_EQ(fills[0].shadow->offset, (Size{4, -4}));

    const auto strokes = gc.all<recorded::Stroke>();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_FALSE(strokes[0].shadow.has_value()) << "restored before the outline";
    EXPECT_EQ(strokes[0].color, Color::windowBackgroundColor()) << "the colour set before the save is back";
    // The stroke records the same path the fill did, with its line width applied afterwards.
    EXPECT_EQ(strokes[0].path, fills[0].path);
    // The body starts at its back and ends closed after three arcs.
    const auto& elements = strokes[0].path.elements();
    EXPECT_EQ(elements.front().point, (Point{72, 32}));
    EXPECT_EQ(elements.back().type, BezierPath::ElementType::ClosePath);

    const auto texts = gc.all<recorded::DrawString>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.string(), "SDI In");
    EXPECT_NEAR(texts[0].point.x + texts[0].text.size().width, 58, 1e-3) << "right-aligned at 58";
    EXPECT_EQ(texts[0].point.y, 16);

    // clear empties the recorded list.
    gc.clear();
    EXPECT_TRUE(gc.operations().empty());
}

TEST_F(AppkitRecording, UnbalancedRestoreKeepsTheState) {
    // A restore with nothing saved is ignored and does not drop the current colour.
    RecordingGraphicsContext gc;
    gc.setColor(Color::redColor());
    gc.restoreGraphicsState();
    gc.fillRect({0, 0, 1, 1});
    EXPECT_EQ(gc.all<recorded::FillRect>().at(0).color, Color::redColor());
}
