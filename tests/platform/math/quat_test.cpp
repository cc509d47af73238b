/*
 * Pins down the rotation conventions and then the operations built on them. Euler angles are in
 * degrees and apply Z, then X, then Y; the sign table fixes what each positive angle does, and
 * later tests use euler() as the reference for axis-angle, look and interpolation results.
 * Rotations are mostly compared with same_rotation, because different angles or opposite
 * quaternion signs can describe one pose. Degenerate input is expected to give a finite result,
 * often the identity.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "approx.h"
#include "platform/math/quat.h"

namespace tg {
namespace {

using test::near;
using test::same_rotation;

// One row: the rotation built from euler_deg must carry input to expected, and what names the rule
// when it fails.
struct Convention {
    const char* what;
    Vec3 euler_deg;
    Vec3 input, expected;
};

// The last row traced: Z leaves forward alone, X pitches it down, and Y leaves down where it is. A
// different order would end elsewhere.
TEST(Quat, EulerSignConventions) {
    const Convention cases[] = {
        {"positive X pitches forward down", {90, 0, 0}, Vec3::forward(), {0, -1, 0}},
        {"positive X tips up towards forward", {90, 0, 0}, Vec3::up(), {0, 0, 1}},
        {"positive Y turns right", {0, 90, 0}, Vec3::forward(), {1, 0, 0}},
        {"positive Y turns right into back", {0, 90, 0}, Vec3::right(), {0, 0, -1}},
        {"positive Z takes right to up", {0, 0, 90}, Vec3::right(), {0, 1, 0}},
        {"positive Z takes up to left", {0, 0, 90}, Vec3::up(), {-1, 0, 0}},
        // Z applies first, then X, then Y: right -> up (Z) -> forward (X) -> right (Y).
        {"order is Z, X, Y", {90, 90, 90}, Vec3::right(), {1, 0, 0}},
        {"order is Z, X, Y (forward)", {90, 90, 90}, Vec3::forward(), {0, -1, 0}},
    };
    for (const auto& c : cases) EXPECT_TRUE(near(euler(c.euler_deg) * c.input, c.expected)) << c.what;
}

TEST(Quat, EulerIsYThenXThenZComposition) {
    Quat q = euler(30, 40, 50);
    // Products act from right to left, so the Z factor stands last to be applied first.
    Quat composed = angle_axis(40, Vec3::up()) * angle_axis(30, Vec3::right()) * angle_axis(50, Vec3::forward());
    EXPECT_TRUE(same_rotation(q, composed, 1e-3f));
}

TEST(Quat, CompositionAppliesTheRightOperandFirst) {
    Quat a = euler(10, 70, -20), b = euler(-45, 5, 33);
    // Neither unit length nor along an axis, so swapped operands or a lost length would show up in
    // the result.
    Vec3 v{0.3f, -2, 1.5f};
    EXPECT_TRUE(near((a * b) * v, a * (b * v)));
    EXPECT_TRUE(near(inverse(a) * (a * v), v));
    EXPECT_TRUE(same_rotation(a * inverse(a), Quat::identity(), 1e-3f));
}

// The expected angles may differ from the input, because several angle triples describe the same
// rotation.
struct EulerCase {
    Vec3 in;
    Vec3 expected;  // the canonical angles to_euler should report
    float tol;
};

TEST(Quat, EulerRoundTrips) {
    // At a pitch of +-90, Y and Z turn about the same line, so just their combination can be
    // recovered. The convention puts it all in Y and reports Z as 0: {90, 30, 20} gives 30 - 20 =
    // 10, and {-90, 30, 20} gives 30 + 20 = 50.
    const EulerCase cases[] = {
        {{30, 45, 60}, {30, 45, 60}, 1e-3f},
        {{0, 0, 0}, {0, 0, 0}, 1e-3f},
        {{-30, -45, -60}, {330, 315, 300}, 1e-3f},  // negative inputs come back in [0, 360)
        {{0, 370, 0}, {0, 10, 0}, 1e-3f},
        {{0, -720, 0}, {0, 0, 0}, 1e-3f},
        {{0, 0, -1}, {0, 0, 359}, 1e-3f},
        {{120, 0, 0}, {60, 180, 180}, 1e-3f},  // past vertical: the same pose is a half-turned pitch of 60
        {{-120, 10, 0}, {300, 190, 180}, 1e-3f},
        {{89.9f, 30, 20}, {89.9f, 30, 20}, 0.05f},  // just short of the gimbal case
        {{-89.9f, 200, 300}, {270.1f, 200, 300}, 0.05f},
        {{90, 30, 0}, {90, 30, 0}, 1e-2f},
        {{90, 30, 20}, {90, 10, 0}, 1e-2f},    // at +90 Z turns like -Y
        {{-90, 30, 20}, {270, 50, 0}, 1e-2f},  // at -90 Z turns like +Y
        {{270, 0, 45}, {270, 45, 0}, 1e-2f},
    };
    for (const auto& c : cases) {
        Quat q = euler(c.in);
        Vec3 e = to_euler(q);
        for (int i = 0; i < 3; ++i) {
            // The wrapped difference lets 359.9999 match an expected 0.
            EXPECT_NEAR(std::fabs(delta_angle(e[i], c.expected[i])), 0, c.tol) << c.in << " -> " << e;
        }
        // Checks the pose itself too, independently of which angles were chosen to describe it.
        EXPECT_TRUE(same_rotation(euler(e), q)) << c.in << " -> " << e;
    }
}

// The individual angles are not compared here, since they are not unique; the test asks for the
// [0, 360) range and for the same rotation after converting back.
TEST(Quat, ToEulerRoundTripsEverywhereIncludingGimbal) {
    // A grid that hits X = +-90 exactly and a few values just beside it.
    const float xs[] = {-180, -135, -90.001f, -90, -89.999f, -45, 0, 10, 89.999f, 90, 90.001f, 135, 180, 270};
    int checked = 0;
    for (float x : xs) {
        for (float y = -180; y <= 360; y += 45) {
            for (float z = -170; z <= 360; z += 55) {
                Quat q = euler(x, y, z);
                Vec3 e = to_euler(q);
                for (int i = 0; i < 3; ++i) {
                    // ASSERT stops at the first bad grid point, so one broken case does not flood
                    // the log.
                    ASSERT_GE(e[i], 0.0f);
                    ASSERT_LT(e[i], 360.0f);
                }
                ASSERT_TRUE(same_rotation(euler(e), q)) << Vec3{x, y, z} << " -> " << e;
                ++checked;
            }
        }
    }
    // Guards against a loop that silently runs too little: 14 x values, 13 y and 10 z make 1820
    // combinations.
    EXPECT_GT(checked, 1000);
}

TEST(Quat, AngleAxisKnownRotations) {
    EXPECT_TRUE(near(angle_axis(90, Vec3::up()) * Vec3::forward(), Vec3::right()));
    // The axis has length 5, so it must be normalised before use or the quaternion would not be a
    // unit one.
    EXPECT_TRUE(near(angle_axis(180, Vec3{0, 5, 0}) * Vec3::forward(), Vec3::back()));
    // A third of a turn about the diagonal cycles the axes.
    EXPECT_TRUE(near(angle_axis(120, Vec3::one()) * Vec3::right(), Vec3::up()));
    // A zero axis gives no direction to turn about, so the angle is ignored.
    EXPECT_EQ(angle_axis(45, Vec3{}), Quat::identity());

    float deg = 0;
    Vec3 axis;
    to_angle_axis(angle_axis(75, Vec3{0, 0, -2}), deg, axis);
    EXPECT_NEAR(deg, 75, 1e-3f);
    // The axis comes back at unit length, (0, 0, -1), with the angle kept positive.
    EXPECT_TRUE(near(axis, Vec3::back()));
    to_angle_axis(Quat::identity(), deg, axis);
    EXPECT_EQ(deg, 0.0f);
    // Any axis fits a zero turn, but callers still get one of unit length.
    EXPECT_NEAR(length(axis), 1, 1e-6f);
}

TEST(Quat, LookRotationKnownResults) {
    EXPECT_TRUE(same_rotation(look_rotation(Vec3::right()), euler(0, 90, 0)));
    EXPECT_TRUE(same_rotation(look_rotation(Vec3::back()), euler(0, 180, 0)));
    EXPECT_TRUE(same_rotation(look_rotation(Vec3{0, -1, 1}), euler(45, 0, 0)));
    // The second argument is the up hint: a positive roll takes up to left, so bringing up to the
    // right needs -90.
    EXPECT_TRUE(same_rotation(look_rotation(Vec3::forward(), Vec3::right()), euler(0, 0, -90)));
    EXPECT_EQ(look_rotation(Vec3{}), Quat::identity());

    Vec3 fwd = normalized(Vec3{1, 2, 3}), up{0.2f, 1, 0};
    Quat q = look_rotation(fwd, up);
    EXPECT_TRUE(near(q * Vec3::forward(), fwd));
    // The new up lies in the plane of forward and the hint, on the hint's side.
    EXPECT_NEAR(dot(q * Vec3::up(), cross(fwd, up)), 0, 1e-5f);
    // The perpendicularity check would also accept an upside-down result; this sign rules it out.
    EXPECT_GT(dot(q * Vec3::up(), up), 0);

    // Straight up: no up hint is usable, yet forward must still be honoured.
    EXPECT_TRUE(near(look_rotation(Vec3{0, 3, 0}) * Vec3::forward(), Vec3::up()));
    // Looking straight down is parallel to the usual up direction, so their cross product vanishes
    // and normalising it unguarded would divide by zero.
    EXPECT_TRUE(is_finite(look_rotation(Vec3::down())));
    EXPECT_EQ(look_rotation(Vec3{std::nanf(""), 0, 1}), Quat::identity());
}

TEST(Quat, FromToRotation) {
    // The opposite pairs are the hard ones: their cross product is zero, so it cannot supply the
    // axis and some perpendicular must be chosen.
    const Vec3 pairs[][2] = {
        {{1, 0, 0}, {0, 0, 1}},  {{0, 2, 0}, {0, 0, -3}}, {{1, 2, 3}, {-3, 1, 0.5f}},
        {{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {-1, 0, 0}}, {{1, 1, 0}, {1, 1, 0}},
    };
    for (const auto& p : pairs) {
        Quat q = from_to_rotation(p[0], p[1]);
        EXPECT_TRUE(near(q * normalized(p[0]), normalized(p[1]))) << p[0] << " to " << p[1];
        // Reaching the target direction still allows an extra twist about it; requiring the angle
        // between the vectors excludes that.
        EXPECT_NEAR(angle(q, Quat::identity()), angle(p[0], p[1]), 1e-2f);  // the shortest rotation
    }
}

TEST(Quat, AngleBetweenRotationsIsSignInsensitive) {
    Quat q = euler(0, 30, 0);
    EXPECT_NEAR(angle(Quat::identity(), q), 30, 1e-3f);
    // Negating all four components leaves the rotation unchanged, so the answer must not become
    // 330.
    EXPECT_NEAR(angle(Quat::identity(), Quat{-q.x, -q.y, -q.z, -q.w}), 30, 1e-3f);
    EXPECT_NEAR(angle(euler(0, 170, 0), euler(0, -170, 0)), 20, 1e-3f);
    EXPECT_NEAR(angle(q, q), 0, 1e-4f);
    // The cosine of the 0.005 degree half angle rounds to 1 in float, so an arccosine of the dot
    // product would report 0.
    EXPECT_NEAR(angle(Quat::identity(), angle_axis(0.01f, Vec3::up())), 0.01f, 1e-4f);
}

// The inputs are 100 degrees apart about one axis, so the expected yaw is simply 20 + 100t, for
// example 45 at t = 0.25 and 170 at 1.5.
TEST(Quat, SlerpEndpointsAndMidpoint) {
    Quat a = euler(0, 20, 0), b = euler(0, 120, 0);
    EXPECT_TRUE(same_rotation(slerp(a, b, 0), a));
    EXPECT_TRUE(same_rotation(slerp(a, b, 1), b));
    EXPECT_TRUE(same_rotation(slerp(a, b, 0.5f), euler(0, 70, 0)));
    EXPECT_TRUE(same_rotation(slerp(a, b, 0.25f), euler(0, 45, 0)));  // constant angular speed
    EXPECT_TRUE(same_rotation(slerp(a, b, 3), b));
    EXPECT_TRUE(same_rotation(slerp_unclamped(a, b, 1.5f), euler(0, 170, 0)));
    // At the midpoint a normalised lerp agrees with slerp by symmetry; at other fractions its
    // speed differs, so just this one is compared.
    EXPECT_TRUE(same_rotation(lerp(a, b, 0.5f), euler(0, 70, 0)));
    // Takes the shorter arc even when the inputs lie in opposite hemispheres.
    Quat c = euler(0, 350, 0), d = euler(0, 10, 0);
    EXPECT_TRUE(same_rotation(slerp(c, Quat{-d.x, -d.y, -d.z, -d.w}, 0.5f), Quat::identity()));
    // When the dot product of the two is negative, blending without flipping one sign would land
    // on 180 degrees instead of 0.
    EXPECT_TRUE(same_rotation(lerp(c, d, 0.5f), Quat::identity()));
    // Nearly equal inputs stay well defined.
    EXPECT_TRUE(same_rotation(slerp(a, euler(0, 20.001f, 0), 0.5f), euler(0, 20.0005f, 0), 1e-3f));
}

TEST(Quat, RotateTowardsStepsByAtMostTheLimit) {
    Quat from = Quat::identity(), to = euler(0, 90, 0);
    EXPECT_TRUE(same_rotation(rotate_towards(from, to, 30), euler(0, 30, 0)));
    EXPECT_TRUE(same_rotation(rotate_towards(from, to, 90), to));
    // A limit beyond the remaining 90 degrees returns the target exactly, hence the strict
    // comparison.
    EXPECT_EQ(rotate_towards(from, to, 120), to);
    EXPECT_TRUE(same_rotation(rotate_towards(from, to, 0), from));
    // The short way from 340 to 20 is 40 degrees through 0, so a step of 10 goes up to 350.
    EXPECT_TRUE(same_rotation(rotate_towards(euler(0, 340, 0), euler(0, 20, 0), 10), euler(0, 350, 0)));
}

TEST(Quat, BadInputStaysFinite) {
    const float nan = std::nanf("");
    EXPECT_EQ(normalized(Quat{0, 0, 0, 0}), Quat::identity());
    EXPECT_EQ(normalized(Quat{nan, 0, 0, 1}), Quat::identity());
    // Inverting divides by the squared length, which is zero here.
    EXPECT_EQ(inverse(Quat{0, 0, 0, 0}), Quat::identity());
    EXPECT_TRUE(is_finite(to_euler(Quat{0, 0, 0, 0})));
    EXPECT_TRUE(is_finite(from_to_rotation(Vec3{}, Vec3::up())));
    // Comparisons with NaN are false, so a test written as "not further apart than the tolerance"
    // would wrongly accept this, even with a tolerance this wide.
    EXPECT_FALSE(approximately(Quat{nan, 0, 0, 1}, Quat::identity(), 1));
    // Unnormalised input still reports the rotation it stands for.
    Vec3 e = to_euler(Quat{0, 2 * std::sin(kPi / 8), 0, 2 * std::cos(kPi / 8)});
    // The quaternion has length 2 and half angle pi/8, which is a yaw of 45 degrees once the
    // length is divided out.
    EXPECT_TRUE(near(e, Vec3{0, 45, 0}, 1e-3f));
}

}  // namespace
}  // namespace tg
