#pragma once
// Unit quaternions for orientations. Rotations use the standard quaternion formula, which in this
// left-handed frame (X right, Y up, Z forward) means: a positive X angle pitches forward down, a
// positive Y angle turns right, and a positive Z angle takes right towards up.
#include "platform/math/vec.h"

namespace tg {

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quat identity() { return {0, 0, 0, 1}; }
};

// Composition: (a * b) * v == a * (b * v), so b is applied first.
constexpr Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Rotates v by q (assumed unit length).
constexpr Vec3 operator*(Quat q, Vec3 v) {
    // v + 2w(u x v) + 2u x (u x v), with u the vector part: cheaper than two quaternion products.
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

constexpr bool operator==(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
constexpr bool operator!=(Quat a, Quat b) { return !(a == b); }

constexpr float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline bool is_finite(Quat q) { return is_finite(q.x) && is_finite(q.y) && is_finite(q.z) && is_finite(q.w); }
// Identity when q is too short (or not finite) to stand for a rotation.
Quat normalized(Quat q);
// Inverse of the rotation; for a unit quaternion this is the conjugate.
Quat inverse(Quat q);

// Euler angles in degrees, applied Z first, then X, then Y: euler(x, y, z) == qy * qx * qz.
Quat euler(float x, float y, float z);
inline Quat euler(Vec3 deg) { return euler(deg.x, deg.y, deg.z); }
// Euler angles in degrees, each in [0, 360). At X = +-90 the Y and Z axes coincide; Z is then
// reported as 0 and Y carries the whole turn, so euler(to_euler(q)) still rotates like q.
Vec3 to_euler(Quat q);

// Rotation by deg degrees about axis (any length; a zero axis gives the identity).
Quat angle_axis(float deg, Vec3 axis);
// deg in [0, 360]; axis is unit length, (1, 0, 0) for the identity.
void to_angle_axis(Quat q, float& deg, Vec3& axis);

// Rotation that maps +Z to forward and keeps +Y as close to up as possible. Identity for a zero
// forward; when forward is parallel to up, the shortest rotation from +Z to forward is used.
Quat look_rotation(Vec3 forward, Vec3 up = Vec3::up());
// Shortest rotation taking the direction of from to the direction of to.
Quat from_to_rotation(Vec3 from, Vec3 to);

// Angle in degrees, in [0, 180], between two orientations.
float angle(Quat a, Quat b);
// Spherical interpolation along the shorter arc; t is clamped to [0, 1].
Quat slerp(Quat a, Quat b, float t);
Quat slerp_unclamped(Quat a, Quat b, float t);
// Normalised linear interpolation along the shorter arc; t is clamped to [0, 1].
Quat lerp(Quat a, Quat b, float t);
// Turns from towards to by at most max_degrees, arriving exactly at to.
Quat rotate_towards(Quat from, Quat to, float max_degrees);
// True when a and b are the same rotation within tol_deg degrees (q and -q count as equal).
bool approximately(Quat a, Quat b, float tol_deg = 0.01f);

}  // namespace tg
