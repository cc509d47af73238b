#include <gtest/gtest.h>

#include <cmath>

#include "approx.h"
#include "platform/math/mat4.h"

namespace tg {
namespace {

using test::near;

::testing::AssertionResult near(const Mat4& a, const Mat4& b, float tol = 1e-4f) {
    if (approximately(a, b, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << "\nvs\n" << b;
}

TEST(Mat4, LayoutIsColumnMajor) {
    Mat4 t = trs(Vec3{1, 2, 3}, Quat::identity(), Vec3::one());
    EXPECT_EQ(t.m[12], 1);
    EXPECT_EQ(t.m[13], 2);
    EXPECT_EQ(t.m[14], 3);
    EXPECT_EQ(t.get(0, 3), 1);
    EXPECT_EQ(t.get_position(), (Vec3{1, 2, 3}));
    EXPECT_EQ(transpose(t).get(3, 0), 1);
}

TEST(Mat4, TrsScalesThenRotatesThenMoves) {
    Mat4 t = trs(Vec3{10, 0, 0}, euler(0, 90, 0), Vec3{2, 1, 1});
    // Right is scaled to length 2, turned right into back, then moved.
    EXPECT_TRUE(near(multiply_point3x4(t, Vec3::right()), Vec3{10, 0, -2}));
    EXPECT_TRUE(near(multiply_point(t, Vec3::right()), Vec3{10, 0, -2}));
    EXPECT_TRUE(near(multiply_vector(t, Vec3::right()), Vec3{0, 0, -2}));
    Mat4 parent = trs(Vec3{0, 5, 0}, euler(0, 0, 90), Vec3::one());
    Vec3 p{0.5f, -1, 2};
    EXPECT_TRUE(near(multiply_point3x4(parent * t, p), multiply_point3x4(parent, multiply_point3x4(t, p))));
}

TEST(Mat4, TrsTimesInverseIsIdentity) {
    const struct {
        Vec3 pos;
        Vec3 rot;
        Vec3 scale;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{1, -2, 3}, {30, 60, 90}, {2, 0.5f, 3}},
        {{1000, 20, -500}, {-10, 200, 5}, {0.01f, 0.01f, 0.01f}},
        {{-3, 4, 5}, {90, 45, 0}, {-1, 1, 1}},  // mirrored
    };
    for (const auto& c : cases) {
        Mat4 m = trs(c.pos, euler(c.rot), c.scale);
        // The inverse's translation grows with distance over scale, and float rounding of the
        // product's translation column grows with it.
        float smallest = std::fmin(std::fabs(c.scale.x), std::fmin(std::fabs(c.scale.y), std::fabs(c.scale.z)));
        float tol = 1e-5f * std::fmax(10.0f, length(c.pos) / smallest);
        EXPECT_TRUE(near(m * inverse(m), Mat4::identity(), tol)) << c.pos << c.rot << c.scale;
        EXPECT_TRUE(near(inverse(m) * m, Mat4::identity(), tol)) << c.pos << c.rot << c.scale;
    }
    // Singular matrices have no inverse; the result must stay usable.
    EXPECT_EQ(inverse(trs(Vec3{1, 2, 3}, Quat::identity(), Vec3{1, 0, 1})), Mat4::identity());
    EXPECT_EQ(inverse(Mat4{}), Mat4::identity());
}

TEST(Mat4, PerspectiveMapsNearAndFarToClipDepth) {
    const float near_plane = 0.3f, far_plane = 1000.0f;
    Mat4 p = perspective(60, 16.0f / 9.0f, near_plane, far_plane);
    EXPECT_NEAR(multiply_point(p, Vec3{0, 0, near_plane}).z, -1, 1e-4f);
    EXPECT_NEAR(multiply_point(p, Vec3{0, 0, far_plane}).z, 1, 1e-3f);
    EXPECT_NEAR(multiply_point(p, Vec3{0.1f, 0.2f, 50}).z, multiply_point(p, Vec3{0, 0, 50}).z, 1e-6f);
    // Left of centre stays left, up stays up, and further points land nearer the centre.
    Vec3 left = multiply_point(p, Vec3{-1, 0, 10});
    EXPECT_LT(left.x, 0);
    EXPECT_GT(left.x, multiply_point(p, Vec3{-1, 0, 5}).x);
    EXPECT_GT(multiply_point(p, Vec3{0, 1, 10}).y, 0);
    // The top of the field of view lands exactly on the top clip edge.
    float half = 30 * kDeg2Rad;
    EXPECT_NEAR(multiply_point(p, Vec3{0, std::tan(half) * 10, 10}).y, 1, 1e-5f);
    EXPECT_NEAR(multiply_point(p, Vec3{std::tan(half) * 10 * 16 / 9, 0, 10}).x, 1, 1e-5f);
    EXPECT_EQ(perspective(60, 0, 0.3f, 100), Mat4::identity());  // zero-sized window
}

TEST(Mat4, OrthoMapsTheBoxToTheClipCube) {
    Mat4 o = ortho(-4, 4, -2, 2, 1, 11);
    EXPECT_TRUE(near(multiply_point(o, Vec3{-4, -2, 1}), Vec3{-1, -1, -1}));
    EXPECT_TRUE(near(multiply_point(o, Vec3{4, 2, 11}), Vec3{1, 1, 1}));
    EXPECT_TRUE(near(multiply_point(o, Vec3{0, 0, 6}), Vec3{0, 0, 0}));
}

TEST(Mat4, LookAtViewPutsTheTargetOnTheForwardAxis) {
    Vec3 eye{3, 4, -5}, target{-1, 0, 2};
    Mat4 v = look_at_view(eye, target);
    EXPECT_TRUE(near(multiply_point3x4(v, eye), Vec3{}));
    EXPECT_TRUE(near(multiply_point3x4(v, target), Vec3{0, 0, distance(eye, target)}));
    // World up stays on the upper side of the view, and a point to the camera's right is at +X.
    Vec3 above = multiply_point3x4(v, target + Vec3::up());
    EXPECT_GT(above.y, 0);
    Mat4 v2 = look_at_view(Vec3{}, Vec3::forward() * 5);
    EXPECT_TRUE(near(multiply_point3x4(v2, Vec3{2, 0, 5}), Vec3{2, 0, 5}));
    Mat4 v3 = look_at_view(Vec3{}, Vec3::right());
    EXPECT_TRUE(near(multiply_point3x4(v3, Vec3::back()), Vec3::right()));  // looking right, back is on the right
    // The view matrix is the inverse of the camera's placement.
    EXPECT_TRUE(near(v, inverse(trs(eye, look_rotation(target - eye), Vec3::one()))));
}

}  // namespace
}  // namespace tg
