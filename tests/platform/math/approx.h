/*
 * Wraps approximately() in gtest assertion results for use inside EXPECT_TRUE.
 */
#pragma once
// Comparison helpers whose failure messages show both values.
#include <gtest/gtest.h>

#include "platform/math/print.h"

namespace tg::test {

inline ::testing::AssertionResult near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    if (approximately(a, b, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " (tolerance " << tol << ')';
}

// Prints the angle as well, since q and -q are the same rotation and their components alone can
// look far apart.
inline ::testing::AssertionResult same_rotation(Quat a, Quat b, float tol_deg = 0.01f) {
    if (approximately(a, b, tol_deg)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b << " differ by " << angle(a, b) << " deg";
}

}  // namespace tg::test
