/*
 * Checks the scalar helpers: angle wrapping, stepping, interpolation and tolerant comparison.
 * Angles are in degrees, and many cases sit on a boundary such as a half turn, a full period or a
 * zero-length range. The tables drive one loop per test, and most of their failure messages name
 * the inputs of the row.
 */
#include <gtest/gtest.h>

#include "platform/math/mathf.h"

namespace tg {
namespace {

// Shared by two tables: a and b are the start and end angles for delta_angle, but the value and
// the length for repeat.
struct AngleCase {
    float a, b, expected;
};

TEST(Mathf, DeltaAngleTakesTheShorterWay) {
    // 1000 is 280 after two full turns, so reaching 0 takes +80. An exact half turn is reported as
    // +180 from either side, as {90, -90} shows.
    const AngleCase cases[] = {
        {0, 90, 90},    {0, 270, -90}, {350, 10, 20}, {10, 350, -20}, {-720, 45, 45},   {0, 180, 180},
        {90, -90, 180}, {0, 540, 180}, {1000, 0, 80}, {45, 45, 0},    {-170, 170, -20}, {179, -179, 2},
    };
    for (const auto& c : cases) {
        float d = delta_angle(c.a, c.b);
        EXPECT_NEAR(d, c.expected, 1e-3f) << c.a << " -> " << c.b;
        EXPECT_GE(d, -180.0f);
        EXPECT_LE(d, 180.0f);
    }
}

TEST(Mathf, RepeatWrapsIntoHalfOpenRange) {
    const AngleCase cases[] = {
        {370, 360, 10},  {-10, 360, 350},    {360, 360, 0}, {-360, 360, 0},
        {7.5f, 2.5f, 0}, {-0.25f, 1, 0.75f}, {5, 0, 0},  // a zero length has no range
    };
    for (const auto& c : cases) {
        float r = repeat(c.a, c.b);
        EXPECT_NEAR(r, c.expected, 1e-4f) << c.a << " mod " << c.b;
        if (c.b > 0) {
            EXPECT_GE(r, 0.0f);
            // The upper bound is strict because a result equal to the length would be the start of
            // the next period.
            EXPECT_LT(r, c.b);
        }
    }
    // Tiny negatives must not round up to the length itself.
    EXPECT_LT(repeat(-1e-7f, 360.0f), 360.0f);
}

// The period is twice the length: with length 2, an input of 3 is one past the top and comes back
// to 1, and -1 mirrors to 1.
TEST(Mathf, PingPongBouncesBetweenZeroAndLength) {
    EXPECT_FLOAT_EQ(ping_pong(0.5f, 2), 0.5f);
    EXPECT_FLOAT_EQ(ping_pong(3, 2), 1);
    EXPECT_FLOAT_EQ(ping_pong(4, 2), 0);
    EXPECT_FLOAT_EQ(ping_pong(-1, 2), 1);
}

TEST(Mathf, MoveTowardsAngleStepsAcrossTheWrap) {
    struct Case {
        float cur, target, step, expected;
    } cases[] = {
        {350, 10, 5, 355},                      // crosses 360 rather than turning back through 180
        {10, 350, 5, 5},   {350, 10, 30, 10},   // within reach: lands exactly on the target as given
        {0, 720, 10, 720},                      // already there modulo 360
        {0, 180, 45, 45},  {-90, 90, 10, -80},  // a half turn is taken in the positive direction
    };
    for (const auto& c : cases) {
        float r = move_towards_angle(c.cur, c.target, c.step);
        // Compared modulo 360, so an equivalent angle such as -5 for 355 also passes.
        EXPECT_NEAR(std::fabs(delta_angle(r, c.expected)), 0, 1e-3f) << c.cur << " -> " << c.target << " got " << r;
    }
    // The exact check complements the loop: with 20 degrees left and a step of 30, the target
    // itself comes back, not 370.
    EXPECT_EQ(move_towards_angle(350, 10, 30), 10.0f);
}

TEST(Mathf, MoveTowardsNeverOvershoots) {
    EXPECT_FLOAT_EQ(move_towards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(move_towards(0, -10, 3), -3);
    EXPECT_FLOAT_EQ(move_towards(9, 10, 3), 10);
}

TEST(Mathf, InterpolationClampsExceptWhenAskedNotTo) {
    EXPECT_FLOAT_EQ(lerp(2, 4, 1.5f), 4);
    EXPECT_FLOAT_EQ(lerp(2, 4, -1), 2);
    EXPECT_FLOAT_EQ(lerp_unclamped(2, 4, 1.5f), 5);
    EXPECT_FLOAT_EQ(inverse_lerp(2, 4, 3), 0.5f);
    EXPECT_FLOAT_EQ(inverse_lerp(2, 4, 10), 1);
    // An empty range has no fraction to report, and dividing by its length would divide by zero.
    EXPECT_FLOAT_EQ(inverse_lerp(2, 2, 3), 0);
    // The result is not wrapped: 350 plus half of the +20 difference is 360, not 0.
    EXPECT_FLOAT_EQ(lerp_angle(350, 10, 0.5f), 360);
    EXPECT_FLOAT_EQ(smooth_step(0, 10, 0.5f), 5);
    // A straight lerp would give exactly 1 here, so a smaller value shows the slow start.
    EXPECT_LT(smooth_step(0, 10, 0.1f), 1.0f);  // eases in
    EXPECT_FLOAT_EQ(smooth_step(0, 10, 2), 10);
}

TEST(Mathf, ApproximatelyScalesWithMagnitude) {
    EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(approximately(1.0f, 1.001f));
    // Neighbouring floats near 100000 are about 0.008 apart, so a fixed tolerance suited to values
    // near 1 would reject this pair.
    EXPECT_TRUE(approximately(100000.0f, 100000.05f));
    EXPECT_FALSE(approximately(100000.0f, 100001.0f));
    EXPECT_TRUE(approximately(0.0f, 1e-7f));
    // A tolerance scaled by the larger operand would itself become infinite here, so infinity must
    // not slip through as equal.
    EXPECT_FALSE(approximately(0.0f, kInfinity));
}

TEST(Mathf, SignTreatsZeroAsPositive) {
    EXPECT_EQ(sign(0.0f), 1.0f);
    EXPECT_EQ(sign(-0.001f), -1.0f);
    EXPECT_FALSE(is_finite(std::nanf("")));
    EXPECT_FALSE(is_finite(-kInfinity));
}

}  // namespace
}  // namespace tg
