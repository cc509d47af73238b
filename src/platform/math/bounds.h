#pragma once
// Axis-aligned bounding box stored as centre and half-size.
#include "platform/math/vec.h"

namespace tg {

struct Mat4;

struct Bounds {
    Vec3 center;
    Vec3 extents;  // half of the size on each axis, never negative

    constexpr Vec3 min() const { return center - extents; }
    constexpr Vec3 max() const { return center + extents; }
    constexpr Vec3 size() const { return extents * 2.0f; }
    // The arguments may come in either order on each axis.
    static Bounds from_min_max(Vec3 a, Vec3 b);

    // Grows the box just enough to hold p (or the other box).
    void encapsulate(Vec3 p);
    void encapsulate(const Bounds& b);
    // Grows the size by amount on every axis, so each face moves out by amount / 2.
    void expand(float amount);

    // Both tests include the boundary: touching boxes intersect.
    bool contains(Vec3 p) const;
    bool intersects(const Bounds& b) const;
    // The point of the box nearest to p; p itself when inside.
    Vec3 closest_point(Vec3 p) const;
    // The world-space box enclosing this box after transforming it by m (affine part).
    Bounds transformed(const Mat4& m) const;
};

constexpr bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }
constexpr bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace tg
