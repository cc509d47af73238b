/*
 * Checks vector arithmetic and the axis conventions behind it: right, up and forward form a
 * left-handed set, and signed angles follow from that. Most cases use small hand-computed numbers,
 * with exact equality where no rounding is expected. Zero and tiny vectors are covered too, since
 * normalising or projecting with them would otherwise divide by almost nothing.
 */
#include <gtest/gtest.h>

#include "approx.h"
#include "platform/math/vec.h"

namespace tg {
namespace {

using test::near;

// Evaluated while compiling, so losing constexpr on these operations breaks the build rather than
// a test run.
static_assert(Vec3{1, 2, 3}.y == 2, "aggregate construction must stay constexpr");
static_assert(cross(Vec3::right(), Vec3::up()) == Vec3::forward());

TEST(Vec3, CrossFollowsTheLeftHandedAxes) {
    EXPECT_EQ(cross(Vec3::up(), Vec3::forward()), Vec3::right());
    EXPECT_EQ(cross(Vec3::forward(), Vec3::right()), Vec3::up());
    Vec3 a{1, 2, 3}, b{-4, 0.5f, 2};
    // A cross product is perpendicular to both operands, whichever handedness is used.
    EXPECT_NEAR(dot(cross(a, b), a), 0, 1e-5f);
    EXPECT_NEAR(dot(cross(a, b), b), 0, 1e-5f);
}

TEST(Vec3, SignedAngleIsPositiveForARightTurnAboutUp) {
    EXPECT_NEAR(signed_angle(Vec3::forward(), Vec3::right(), Vec3::up()), 90, 1e-4f);
    EXPECT_NEAR(signed_angle(Vec3::forward(), Vec3::left(), Vec3::up()), -90, 1e-4f);
    // Reversing the reference axis flips the sign, because the turn is then seen from the other
    // side.
    EXPECT_NEAR(signed_angle(Vec3::forward(), Vec3::right(), Vec3::down()), -90, 1e-4f);
    EXPECT_NEAR(angle(Vec3::forward(), Vec3::back()), 180, 1e-4f);
    // The cosine of so small an angle rounds to 1 in float, so an arccosine would return 0 here.
    EXPECT_NEAR(angle(Vec3{1, 0, 0}, Vec3{1, 1e-4f, 0}), 1e-4f * kRad2Deg, 1e-5f);  // precise at small angles
    EXPECT_EQ(angle(Vec3{}, Vec3::up()), 0.0f);
}

TEST(Vec3, NormalizedGivesZeroForTinyVectors) {
    // Below a small length the direction is treated as unknown and zero is returned, so callers
    // must not count on a unit result.
    EXPECT_EQ(normalized(Vec3{1e-6f, 0, 0}), Vec3{});
    EXPECT_TRUE(near(normalized(Vec3{0, 3, 4}), Vec3{0, 0.6f, 0.8f}, 1e-6f));
}

TEST(Vec3, ProjectionsSplitAVectorIntoParts) {
    // The axis has length 2 on purpose: the projection must divide by its squared length, 8 / 4 *
    // 2 = 4, or the result would be too long.
    Vec3 v{3, 4, 5}, n{0, 2, 0};
    EXPECT_TRUE(near(project(v, n), Vec3{0, 4, 0}));
    EXPECT_TRUE(near(project_on_plane(v, n), Vec3{3, 0, 5}));
    EXPECT_TRUE(near(project(v, Vec3{}), Vec3{}));
    EXPECT_TRUE(near(reflect(Vec3{1, -1, 0}, Vec3::up()), Vec3{1, 1, 0}));
}

TEST(Vec3, MagnitudeLimits) {
    EXPECT_TRUE(near(clamp_magnitude(Vec3{0, 0, 10}, 2), Vec3{0, 0, 2}));
    EXPECT_EQ(clamp_magnitude(Vec3{1, 0, 0}, 2), (Vec3{1, 0, 0}));
    EXPECT_TRUE(near(move_towards(Vec3{}, Vec3{10, 0, 0}, 4), Vec3{4, 0, 0}));
    // The limit of 4 exceeds the distance of 1, so the target is returned unchanged and can be
    // compared exactly.
    EXPECT_EQ(move_towards(Vec3{}, Vec3{1, 0, 0}, 4), (Vec3{1, 0, 0}));
    EXPECT_TRUE(near(lerp(Vec3{}, Vec3{2, 2, 2}, 3), Vec3{2, 2, 2}));
    EXPECT_TRUE(near(lerp_unclamped(Vec3{}, Vec3{2, 2, 2}, 3), Vec3{6, 6, 6}));
}

TEST(Vec3, OperatorsAndIndexing) {
    Vec3 v{1, 2, 3};
    v += Vec3::one();
    v *= 2;
    EXPECT_EQ(v, (Vec3{4, 6, 8}));
    EXPECT_EQ(2.0f * v / 4.0f, (Vec3{2, 3, 4}));
    EXPECT_EQ(-v, (Vec3{-4, -6, -8}));
    EXPECT_EQ(v[0] + v[1] + v[2], 18);
    // Writing through the index changes the vector itself; the checks below rely on v now being
    // (4, 6, 1).
    v[2] = 1;
    EXPECT_EQ(v.z, 1);
    EXPECT_EQ(v[7], v.z);  // clamped, never out of the object
    EXPECT_EQ((scale(v, Vec3{1, 0, 2})), (Vec3{4, 0, 2}));
    EXPECT_EQ((min(Vec3{1, 5, 3}, Vec3{2, 4, 3})), (Vec3{1, 4, 3}));
    EXPECT_EQ((max(Vec3{1, 5, 3}, Vec3{2, 4, 3})), (Vec3{2, 5, 3}));
    EXPECT_FALSE(is_finite(Vec3{0, kInfinity, 0}));
}

TEST(Vec2, BasicsMatchVec3) {
    EXPECT_FLOAT_EQ(length(Vec2{3, 4}), 5);
    // The 2D angle is unsigned: a clockwise quarter turn also gives +90.
    EXPECT_NEAR(angle(Vec2{1, 0}, Vec2{0, -1}), 90, 1e-4f);
    EXPECT_EQ(normalized(Vec2{}), Vec2::zero());
    EXPECT_EQ((Vec2::one() * 3.0f - Vec2{1, 2}), (Vec2{2, 1}));
}

}  // namespace
}  // namespace tg
