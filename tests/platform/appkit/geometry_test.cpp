/*
 * Tests the conversions between y-up view coordinates and top-down coordinates, rectangle
 * containment, intersection and inset, point conversion across nested flipped and unflipped views,
 * and autoresizing. The free functions are checked against a table of cases. The view tests build
 * a small hierarchy and trace points and rectangles through every level.
 */
#include <gtest/gtest.h>

#include "appkit/geometry.h"
#include "appkit/view.h"
#include "appkittest.h"

using namespace appkit;

// flipRect sets y to height - y - h. For example, 100 - 20 - 40 = 40, 100 - 90 - 10 = 0, and 50 -
// (-10) - 10 = 50. Applying it twice restores the rectangle.
TEST(AppkitGeometry, FlipsBetweenYUpAndQtsYDown) {
    struct Case { Rect r; float height; Rect flipped; };
    const Case cases[] = {
        {{10, 20, 30, 40}, 100, {10, 40, 30, 40}},
        {{0, 0, 50, 100}, 100, {0, 0, 50, 100}},
        {{5, 90, 10, 10}, 100, {5, 0, 10, 10}},
        {{0, -10, 10, 10}, 50, {0, 50, 10, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(flipRect(c.r, c.height), c.flipped) << c.r.origin.y;
        EXPECT_EQ(flipRect(c.flipped, c.height), c.r) << "flipping twice gives the rectangle back";
        // An unflipped superview needs the flip to reach top-left coordinates; a flipped one
        // already counts from the top and leaves the frame unchanged.
        EXPECT_EQ(topLeftRectForFrame(c.r, false, c.height), c.flipped);
        EXPECT_EQ(topLeftRectForFrame(c.r, true, c.height), c.r) << "a flipped superview counts from the top too";
    }
    // Points flip as height - y with no size to subtract: 100 - 10 = 90.
    EXPECT_EQ(viewPointFromTopLeft({3, 10}, false, 100), (Point{3, 90}));
    EXPECT_EQ(viewPointFromTopLeft({3, 10}, true, 100), (Point{3, 10}));
    EXPECT_EQ(topLeftPointFromView({3, 90}, false, 100), (Point{3, 10}));
}

// Containment is half-open: x and y from 10 up to, but not including, 30.
TEST(AppkitGeometry, RectangleContainsItsLowerEdgesOnly) {
    const Rect r{10, 10, 20, 20};
    EXPECT_TRUE(r.contains({10, 10}));
    EXPECT_TRUE(r.contains({29.9f, 29.9f}));
    EXPECT_FALSE(r.contains({30, 15}));
    EXPECT_FALSE(r.contains({15, 30}));
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains({0, 5})) << "an empty rectangle holds nothing";
    // The overlap runs from max(10, 25) = 25 to min(30, 35) = 30 in x, and from max(10, 5) = 10 to
    // min(30, 15) = 15 in y, giving 5 by 5.
    EXPECT_EQ(r.intersection({25, 5, 10, 10}), (Rect{25, 10, 5, 5}));
    EXPECT_TRUE(r.intersection({40, 40, 5, 5}).isEmpty());
    // Insetting by 1 moves the origin in by 1 and shrinks each side by 2.
    EXPECT_EQ(r.insetBy(1, 1), (Rect{11, 11, 18, 18}));
}

namespace {
// Flips only its own coordinate system; how its frame is read still depends on its superview.
class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};
}  // namespace

class AppkitViewGeometry : public AppkitTest {};

// Nesting is root 400x300, then box at (100, 50) 200x150, then flipped at (20, 30) 100x80, then
// inner at (10, 10) 40x20.
TEST_F(AppkitViewGeometry, ConvertsPointsThroughFlippedAndUnflippedViews) {
    View root(Rect{0, 0, 400, 300});
    View& box = root.addSubview(std::make_unique<View>(Rect{100, 50, 200, 150}));
    FlippedView& flipped = box.addSubview(std::make_unique<FlippedView>(Rect{20, 30, 100, 80}));
    View& inner = flipped.addSubview(std::make_unique<View>(Rect{10, 10, 40, 20}));

    // box's (0, 0) is its lower-left corner: (100, 50) in the root.
    EXPECT_EQ(box.convertPointToView({0, 0}, &root), (Point{100, 50}));
    EXPECT_EQ(root.convertPointFromView({0, 0}, &box), (Point{100, 50}));
    // A flipped view's (0, 0) is its top-left corner: y = 30 + 80 in box.
    EXPECT_EQ(flipped.convertPointToView({0, 0}, &box), (Point{20, 110}));
    // Flipped y 80 is its bottom edge: 110 - 80 = 30 in box.
    EXPECT_EQ(flipped.convertPointToView({5, 80}, &box), (Point{25, 30}));
    // An unflipped view inside a flipped one: its frame's y counts down from
    // the flipped view's top, its own y counts up from its bottom.
    EXPECT_EQ(inner.convertPointToView({0, 0}, &flipped), (Point{10, 30}));
    // Inner's top (y 20) sits at flipped y 30 - 20 = 10.
    EXPECT_EQ(inner.convertPointToView({0, 20}, &flipped), (Point{10, 10}));
    // With no view given, the point converts to the top of the hierarchy. Inner (0, 0) becomes
    // flipped (10, 30), then box (30, 110 - 30 = 80), then root (130, 130).
    EXPECT_EQ(inner.convertPointToView({0, 0}, nullptr), (Point{130, 50 + 110 - 30}));
    // And back, through every level.
    const Point p{7, 3};
    EXPECT_EQ(inner.convertPointFromView(inner.convertPointToView(p, &root), &root), p);
    EXPECT_EQ(inner.convertRectFromView(Rect{130, 130, 10, 10}, &root), (Rect{0, 0, 10, 10}));
    // Inner's bounds land at the same (130, 130) that its origin point reaches.
    EXPECT_EQ(root.convertRectFromView(inner.bounds(), &inner), (Rect{130, 130, 40, 20}));
}

TEST_F(AppkitViewGeometry, AutoresizingSharesTheChangeAmongFlexibleParts) {
    View root(Rect{0, 0, 200, 100});
    View& pinned = root.addSubview(std::make_unique<View>(Rect{10, 10, 50, 20}));
    View& top = root.addSubview(std::make_unique<View>(Rect{10, 70, 50, 20}));
    top.setAutoresizingMask(View::MinYMargin);
    View& stretch = root.addSubview(std::make_unique<View>(Rect{10, 10, 180, 80}));
    stretch.setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    View& centred = root.addSubview(std::make_unique<View>(Rect{50, 10, 100, 20}));
    centred.setAutoresizingMask(View::MinXMargin | View::MaxXMargin);

    // The change is +100 in width and -40 in height. Each flexible part of a view takes a share of
    // it; a view with no flexible part keeps its frame.
    root.setFrameSize({300, 60});
    EXPECT_EQ(pinned.frame(), (Rect{10, 10, 50, 20})) << "no flexible part: nothing moves";
    // MinYMargin alone takes the whole -40: y moves from 70 to 30.
    EXPECT_EQ(top.frame(), (Rect{10, 30, 50, 20})) << "keeps its distance to the top";
    EXPECT_EQ(stretch.frame(), (Rect{10, 10, 280, 40}));
    // The +100 is split between the two flexible margins: x moves from 50 to 100.
    EXPECT_EQ(centred.frame(), (Rect{100, 10, 100, 20})) << "equal margins stay equal";
}
