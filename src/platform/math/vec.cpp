#include <cmath>

#include "platform/math/vec.h"

namespace tg {

float angle(Vec2 a, Vec2 b) {
    if (length(a) < kEpsilon || length(b) < kEpsilon) return 0.0f;
    // atan2 of the 2D cross and the dot keeps full precision near 0 and 180, where acos of the dot does not.
    return std::fabs(std::atan2(a.x * b.y - a.y * b.x, dot(a, b))) * kRad2Deg;
}

float angle(Vec3 a, Vec3 b) {
    if (length(a) < kEpsilon || length(b) < kEpsilon) return 0.0f;
    return std::atan2(length(cross(a, b)), dot(a, b)) * kRad2Deg;
}

float signed_angle(Vec3 from, Vec3 to, Vec3 axis) { return angle(from, to) * sign(dot(axis, cross(from, to))); }

}  // namespace tg
