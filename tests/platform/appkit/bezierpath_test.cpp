#include <gtest/gtest.h>

#include <cmath>

#include "appkit/bezierpath.h"

using namespace appkit;
using Type = BezierPath::ElementType;

namespace {

void expectNear(Point actual, Point expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
}

// The point of a cubic segment at parameter t.
Point bezierAt(Point p0, const BezierPath::Element& e, float t) {
    const float u = 1 - t;
    const auto mix = [&](float a, float b, float c, float d) {
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    return {mix(p0.x, e.control1.x, e.control2.x, e.point.x), mix(p0.y, e.control1.y, e.control2.y, e.point.y)};
}

}  // namespace

TEST(AppkitBezierPath, BuildsAbsoluteAndRelativeSegments) {
    BezierPath path;
    path.moveTo({40, 30});
    path.relativeLineTo({15, 0});
    path.relativeMoveTo({-5, 3});
    path.relativeLineTo({5, -3});
    path.relativeLineTo({-5, -3});
    path.closePath();
    path.lineTo({1, 1});

    const std::vector<BezierPath::Element> expected = {
        {Type::MoveTo, {40, 30}, {}, {}}, {Type::LineTo, {55, 30}, {}, {}}, {Type::MoveTo, {50, 33}, {}, {}},
        {Type::LineTo, {55, 30}, {}, {}}, {Type::LineTo, {50, 27}, {}, {}}, {Type::ClosePath, {50, 33}, {}, {}},
        {Type::LineTo, {1, 1}, {}, {}},
    };
    EXPECT_EQ(path.elements(), expected);
    EXPECT_EQ(path.currentPoint(), (Point{1, 1}));
    EXPECT_EQ(path.lineWidth(), 1);

    BezierPath fresh;
    fresh.lineTo({3, 4});
    ASSERT_EQ(fresh.elements().size(), 1u);
    EXPECT_EQ(fresh.elements()[0].type, Type::MoveTo) << "a line without a current point starts a subpath";

    const BezierPath rect = BezierPath::rect({1, 2, 10, 20});
    ASSERT_EQ(rect.elements().size(), 5u);
    EXPECT_EQ(rect.elements()[2].point, (Point{11, 22}));
    EXPECT_EQ(rect.elements()[4].type, Type::ClosePath);
}

TEST(AppkitBezierPath, TangentArcMeetsBothLinesAtTheRadius) {
    // From (0, 0) towards the corner (10, 0), turning up to (10, 10) with
    // radius 2: the arc runs from (8, 0) to (10, 2) around (8, 2).
    BezierPath path;
    path.moveTo({0, 0});
    path.arcFromPointToPoint({10, 0}, {10, 10}, 2);
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].type, Type::LineTo);
    expectNear(e[1].point, {8, 0}, "the line ends where the arc starts");
    ASSERT_EQ(e[2].type, Type::CurveTo);
    expectNear(e[2].point, {10, 2}, "the arc ends on the second line");
    // The control points leave each end along its tangent.
    EXPECT_NEAR(e[2].control1.y, 0, 1e-4);
    EXPECT_GT(e[2].control1.x, 8);
    EXPECT_NEAR(e[2].control2.x, 10, 1e-4);
    EXPECT_LT(e[2].control2.y, 2);
    // Half way the curve lies on the circle, at 45 degrees.
    const Point middle = bezierAt(e[1].point, e[2], 0.5f);
    expectNear(middle, {8 + std::sqrt(2.0f), 2 - std::sqrt(2.0f)}, "mid-arc on the circle");
    expectNear(*path.currentPoint(), {10, 2}, "the path goes on from the arc's end");
}

TEST(AppkitBezierPath, TangentArcOfMoreThanAQuarterTurnComesInTwoPieces) {
    // The input widget's triangle: from (72, 32) down to the corner (72, 16),
    // then towards (104, 32), radius 2. The legs meet at about 63.4 degrees,
    // so the arc turns through about 116.6.
    BezierPath path;
    path.moveTo({72, 32});
    path.arcFromPointToPoint({72, 16}, {104, 32}, 2);
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[2].type, Type::CurveTo);
    EXPECT_EQ(e[3].type, Type::CurveTo);
    const double half = std::atan2(32.0, 16.0) / 2;  // half the angle between the legs
    const double d = 2 / std::tan(half);              // corner to each tangent point
    expectNear(e[1].point, {72, float(16 + d)}, "on the first leg");
    const double len = std::hypot(32.0, 16.0);
    expectNear(e[3].point, {float(72 + 32 / len * d), float(16 + 16 / len * d)}, "on the second leg");
    // The centre lies on the bisector, 2 / sin(half) from the corner; every
    // piece's ends and middle lie 2 from it.
    const double bx = 0 + 32 / len, by = 1 + 16 / len, lb = std::hypot(bx, by);
    const double cx = 72 + bx / lb * 2 / std::sin(half), cy = 16 + by / lb * 2 / std::sin(half);
    for (const Point p : {e[2].point, bezierAt(e[1].point, e[2], 0.5f), bezierAt(e[2].point, e[3], 0.5f)})
        EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), 2, 1e-3);
    // The bottom of the arc is its lowest point: the box stays above y 16.
    EXPECT_GT(bezierAt(e[1].point, e[2], 0.5f).y, 16);
}

TEST(AppkitBezierPath, DegenerateArcsBecomeLinesToTheCorner) {
    struct Case { Point corner, to; float radius; const char* what; };
    const Case cases[] = {
        {{10, 0}, {20, 0}, 2, "collinear, going on"},
        {{10, 0}, {5, 0}, 2, "collinear, turning back"},
        {{10, 0}, {10, 10}, 0, "no radius"},
        {{10, 0}, {10, 10}, -1, "negative radius"},
        {{10, 0}, {10, 10}, std::nanf(""), "NaN radius"},
        {{0, 0}, {10, 10}, 2, "corner on the current point"},
    };
    for (const auto& c : cases) {
        BezierPath path;
        path.moveTo({0, 0});
        path.arcFromPointToPoint(c.corner, c.to, c.radius);
        ASSERT_EQ(path.elements().size(), 2u) << c.what;
        EXPECT_EQ(path.elements()[1].type, Type::LineTo) << c.what;
        EXPECT_EQ(path.elements()[1].point, c.corner) << c.what;
    }
}

TEST(AppkitBezierPath, RoundedRectangleThroughEveryCornerCloses) {
    // The frame buffer's body: from the middle of the bottom edge, an arc
    // through each corner in turn, radius 8.
    BezierPath path;
    path.moveTo({50, 16});
    path.arcFromPointToPoint({87.5f, 16}, {87.5f, 116}, 8);
    path.arcFromPointToPoint({87.5f, 116}, {12.5f, 116}, 8);
    path.arcFromPointToPoint({12.5f, 116}, {12.5f, 16}, 8);
    path.arcFromPointToPoint({12.5f, 16}, {50, 16}, 8);
    path.closePath();
    int curves = 0;
    for (const auto& e : path.elements()) curves += e.type == Type::CurveTo;
    EXPECT_EQ(curves, 4);
    expectNear(path.elements()[path.elements().size() - 2].point, {20.5f, 16}, "last arc ends on the bottom edge");
}
