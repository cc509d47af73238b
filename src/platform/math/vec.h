#pragma once
// Small value vectors. Left-handed world: X right, Y up, Z forward.
#include <cmath>

#include "platform/math/mathf.h"

namespace tg {

struct Vec2 {
    float x = 0, y = 0;

    static constexpr Vec2 zero() { return {0, 0}; }
    static constexpr Vec2 one() { return {1, 1}; }

    // Out-of-range indices clamp to the nearest component rather than reading past the object.
    constexpr float& operator[](int i) { return i <= 0 ? x : y; }
    constexpr float operator[](int i) const { return i <= 0 ? x : y; }

    constexpr Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr Vec2& operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;

    static constexpr Vec3 zero() { return {0, 0, 0}; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 up() { return {0, 1, 0}; }
    static constexpr Vec3 down() { return {0, -1, 0}; }
    static constexpr Vec3 forward() { return {0, 0, 1}; }
    static constexpr Vec3 back() { return {0, 0, -1}; }
    static constexpr Vec3 right() { return {1, 0, 0}; }
    static constexpr Vec3 left() { return {-1, 0, 0}; }

    // Out-of-range indices clamp to the nearest component rather than reading past the object.
    constexpr float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : z); }

    constexpr Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr Vec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    // Out-of-range indices clamp to the nearest component rather than reading past the object.
    constexpr float& operator[](int i) { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr float operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    constexpr Vec4& operator+=(Vec4 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr Vec4& operator-=(Vec4 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    constexpr Vec4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr Vec4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
};

// ---- Vec2 ----
constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
constexpr Vec2 operator*(float s, Vec2 a) { return {a.x * s, a.y * s}; }
constexpr Vec2 operator/(Vec2 a, float s) { return {a.x / s, a.y / s}; }
constexpr bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(Vec2 a, Vec2 b) { return !(a == b); }

constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
constexpr float length_sq(Vec2 a) { return dot(a, a); }
inline float length(Vec2 a) { return std::sqrt(length_sq(a)); }
inline float distance(Vec2 a, Vec2 b) { return length(a - b); }
inline Vec2 normalized(Vec2 a) {
    float l = length(a);
    return l < kEpsilon ? Vec2{} : a / l;
}
constexpr Vec2 lerp_unclamped(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
inline Vec2 lerp(Vec2 a, Vec2 b, float t) { return lerp_unclamped(a, b, clamp01(t)); }
constexpr Vec2 scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
inline Vec2 min(Vec2 a, Vec2 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y)}; }
inline Vec2 max(Vec2 a, Vec2 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y)}; }
inline bool is_finite(Vec2 a) { return is_finite(a.x) && is_finite(a.y); }
inline bool approximately(Vec2 a, Vec2 b, float tol = 1e-4f) { return length_sq(a - b) <= tol * tol; }
inline Vec2 move_towards(Vec2 cur, Vec2 target, float max_delta) {
    Vec2 d = target - cur;
    float l = length(d);
    return (l <= max_delta || l == 0.0f) ? target : cur + d / l * max_delta;
}
// Unsigned angle in degrees; 0 when either vector is too short to have a direction.
float angle(Vec2 a, Vec2 b);

// ---- Vec3 ----
constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
constexpr bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(Vec3 a, Vec3 b) { return !(a == b); }

constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Standard formula, so cross(right, up) == forward in this left-handed frame.
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr float length_sq(Vec3 a) { return dot(a, a); }
inline float length(Vec3 a) { return std::sqrt(length_sq(a)); }
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }
// Zero vector when the input is too short to have a reliable direction.
inline Vec3 normalized(Vec3 a) {
    float l = length(a);
    return l < kEpsilon ? Vec3{} : a / l;
}
constexpr Vec3 lerp_unclamped(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
inline Vec3 lerp(Vec3 a, Vec3 b, float t) { return lerp_unclamped(a, b, clamp01(t)); }
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 min(Vec3 a, Vec3 b) { return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)}; }
inline Vec3 max(Vec3 a, Vec3 b) { return {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}; }
inline bool is_finite(Vec3 a) { return is_finite(a.x) && is_finite(a.y) && is_finite(a.z); }
// Compares by distance, so the tolerance is a length in world units.
inline bool approximately(Vec3 a, Vec3 b, float tol = 1e-4f) { return length_sq(a - b) <= tol * tol; }
inline Vec3 move_towards(Vec3 cur, Vec3 target, float max_delta) {
    Vec3 d = target - cur;
    float l = length(d);
    return (l <= max_delta || l == 0.0f) ? target : cur + d / l * max_delta;
}
// Component of v along on_normal (which need not be unit length); zero for a degenerate normal.
inline Vec3 project(Vec3 v, Vec3 on_normal) {
    float n2 = length_sq(on_normal);
    return n2 < kEpsilon * kEpsilon ? Vec3{} : on_normal * (dot(v, on_normal) / n2);
}
inline Vec3 project_on_plane(Vec3 v, Vec3 plane_normal) { return v - project(v, plane_normal); }
// Mirrors v off the plane with the given unit normal.
constexpr Vec3 reflect(Vec3 v, Vec3 normal) { return v - normal * (2.0f * dot(v, normal)); }
inline Vec3 clamp_magnitude(Vec3 v, float max_length) {
    float l2 = length_sq(v);
    return l2 > max_length * max_length ? v * (max_length / std::sqrt(l2)) : v;
}
// Unsigned angle in degrees, in [0, 180]; 0 when either vector is too short to have a direction.
float angle(Vec3 a, Vec3 b);
// Angle in degrees from `from` to `to`, signed like a rotation about `axis` in this left-handed frame:
// signed_angle(forward, right, up) == +90, matching a positive Y angle turning right.
float signed_angle(Vec3 from, Vec3 to, Vec3 axis);

// ---- Vec4 ----
constexpr Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
constexpr Vec4 operator-(Vec4 a, Vec4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
constexpr Vec4 operator-(Vec4 a) { return {-a.x, -a.y, -a.z, -a.w}; }
constexpr Vec4 operator*(Vec4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Vec4 operator*(float s, Vec4 a) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
constexpr Vec4 operator/(Vec4 a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
constexpr bool operator==(Vec4 a, Vec4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
constexpr bool operator!=(Vec4 a, Vec4 b) { return !(a == b); }
constexpr float dot(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline bool is_finite(Vec4 a) { return is_finite(a.x) && is_finite(a.y) && is_finite(a.z) && is_finite(a.w); }

}  // namespace tg
