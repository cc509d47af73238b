/*
 * Checks boxes held as a centre and half-size extents, then 2D rectangles and colour arithmetic.
 * The first transform tests compare transformed() with a box's eight moved corners, once against
 * hand-derived numbers and once under a mixed move, turn and scale. EncapsulateAndMinMax changes
 * one box step by step, so each expectation there depends on the calls before it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "approx.h"
#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/rect.h"

namespace tg {
namespace {

using test::near;

TEST(Bounds, TransformedByA45DegreeTurnEnclosesTheRotatedBox) {
    Bounds b{Vec3{1, 0, 0}, Vec3{1, 2, 3}};
    Mat4 m = trs(Vec3{0, 10, 0}, euler(0, 45, 0), Vec3::one());
    Bounds w = b.transformed(m);
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(near(w.center, Vec3{h, 10, -h}));
    // Each world extent sums the absolute contributions of the local ones: x and z both get 1h +
    // 3h, about 2.83, while y keeps 2 because the turn is about Y.
    EXPECT_TRUE(near(w.extents, Vec3{(1 + 3) * h, 2, (1 + 3) * h}));
    // Every transformed corner lies inside, and some touch each face.
    float max_x = -kInfinity;
    for (int i = 0; i < 8; ++i) {
        Vec3 corner = b.center + scale(b.extents, Vec3{i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
        Vec3 p = multiply_point3x4(m, corner);
        Bounds slack = w;
        // The small growth absorbs rounding, since corners lie exactly on the faces.
        slack.expand(1e-4f);
        EXPECT_TRUE(slack.contains(p)) << p;
        max_x = std::fmax(max_x, p.x);
    }
    // Containment alone would also pass for a box that is too large; this shows the +X face is
    // tight.
    EXPECT_NEAR(max_x, w.max().x, 1e-4f);
}

TEST(Bounds, TransformedMatchesTheBoxAroundTheTransformedCorners) {
    Bounds b{Vec3{0.5f, -1, 2}, Vec3{0.5f, 2, 1.5f}};
    Mat4 m = trs(Vec3{-3, 1, 7}, euler(30, 45, -20), Vec3{1, 2, 0.5f});
    // Passing the same corner twice starts from a single point on the shape. Starting from a box
    // at the origin would count the origin as well.
    Bounds corners = Bounds::from_min_max(multiply_point3x4(m, b.min()), multiply_point3x4(m, b.min()));
    for (int i = 0; i < 8; ++i) {
        Vec3 pick{i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f};
        corners.encapsulate(multiply_point3x4(m, b.center + scale(b.extents, pick)));
    }
    Bounds w = b.transformed(m);
    EXPECT_TRUE(near(w.center, corners.center));
    EXPECT_TRUE(near(w.extents, corners.extents));
}

TEST(Bounds, ScaledAndMirroredTransformsKeepExtentsPositive) {
    Bounds b{Vec3{}, Vec3{1, 1, 1}};
    Bounds w = b.transformed(trs(Vec3{}, Quat::identity(), Vec3{-2, 3, 0.5f}));
    // The scale of -2 contributes its absolute value; a negative extent would put min above max.
    EXPECT_TRUE(near(w.extents, Vec3{2, 3, 0.5f}));
}

TEST(Bounds, EncapsulateAndMinMax) {
    // The two corners are sorted per component, so neither argument has to be the smaller one.
    Bounds b = Bounds::from_min_max(Vec3{1, 1, 1}, Vec3{-1, 0, 3});
    EXPECT_EQ(b.min(), (Vec3{-1, 0, 1}));
    EXPECT_EQ(b.max(), (Vec3{1, 1, 3}));
    EXPECT_EQ(b.size(), (Vec3{2, 1, 2}));
    b.encapsulate(Vec3{5, 0.5f, 2});
    EXPECT_EQ(b.max(), (Vec3{5, 1, 3}));
    EXPECT_EQ(b.min(), (Vec3{-1, 0, 1}));
    b.encapsulate(Bounds{Vec3{0, -10, 0}, Vec3{1, 1, 1}});
    EXPECT_EQ(b.min(), (Vec3{-1, -11, -1}));
    // The amount is the growth in full size, so each face moves by half: min goes from -1 to -2,
    // not -3.
    b.expand(2);
    EXPECT_EQ(b.min(), (Vec3{-2, -12, -2}));
    // Shrinking by more than the size stops at zero extents instead of turning the box inside out.
    b.expand(-100);
    EXPECT_EQ(b.extents, Vec3{});
}

TEST(Bounds, ContainmentIntersectionAndClosestPoint) {
    Bounds b{Vec3{0, 0, 0}, Vec3{1, 2, 3}};
    EXPECT_TRUE(b.contains(Vec3{1, -2, 3}));  // on a corner
    EXPECT_FALSE(b.contains(Vec3{1.01f, 0, 0}));
    EXPECT_TRUE(b.intersects(Bounds{Vec3{2, 0, 0}, Vec3{1, 1, 1}}));  // touching faces
    EXPECT_FALSE(b.intersects(Bounds{Vec3{2.1f, 0, 0}, Vec3{1, 1, 1}}));
    EXPECT_FALSE(b.intersects(Bounds{Vec3{0, 0, 10}, Vec3{1, 1, 1}}));
    // Each axis is clamped on its own: 5 becomes 1, 0.5 stays and -9 becomes -3.
    EXPECT_EQ(b.closest_point(Vec3{5, 0.5f, -9}), (Vec3{1, 0.5f, -3}));
    EXPECT_EQ(b.closest_point(Vec3{0.5f, 0.5f, 0.5f}), (Vec3{0.5f, 0.5f, 0.5f}));
}

TEST(Rect, EdgesCentreAndContainment) {
    Rect r{10, 20, 100, 50};
    EXPECT_EQ(r.x_max(), 110);
    EXPECT_EQ(r.y_max(), 70);
    EXPECT_EQ(r.center(), (Vec2{60, 45}));
    EXPECT_TRUE(r.contains(Vec2{10, 20}));
    EXPECT_FALSE(r.contains(Vec2{110, 30}));  // max edge belongs to the next tile
    // A negative size runs back from the start: 110 - 100 gives the left edge 10, so x_min has to
    // pick the smaller end.
    Rect flipped{110, 70, -100, -50};
    EXPECT_EQ(flipped.x_min(), 10);
    EXPECT_TRUE(flipped.contains(Vec2{50, 50}));
}

TEST(Color, LerpClampsAndScaleIncludesAlpha) {
    EXPECT_EQ(lerp(Color::black(), Color::white(), 0.5f), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(lerp(Color::black(), Color::white(), 7), Color::white());
    EXPECT_EQ(lerp(Color::clear(), Color::red(), 0.5f), (Color{0.5f, 0, 0, 0.5f}));
    EXPECT_EQ(Color::white() * 0.5f, (Color{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_NE(Color::yellow(), Color::red() + Color::green() * 0.5f);
}

}  // namespace
}  // namespace tg
