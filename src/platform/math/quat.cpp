#include <cmath>

#include "platform/math/quat.h"

namespace tg {
namespace {

// Maps an angle in degrees into [0, 360); the float rounding of tiny negative values would
// otherwise produce exactly 360.
float wrap_degrees(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) r += 360.0;
    float f = static_cast<float>(r);
    return f >= 360.0f ? 0.0f : f;
}

Quat from_basis(Vec3 r, Vec3 u, Vec3 f) {
    // The rotation matrix has columns r, u, f. Branch on the largest diagonal term so the square
    // root never works on a tiny, cancellation-prone value.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return normalized(q);
}

Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

Quat normalized(Quat q) {
    float n = std::sqrt(dot(q, q));
    if (!(n >= kEpsilon) || !std::isfinite(n)) return Quat::identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quat inverse(Quat q) {
    float n2 = dot(q, q);
    if (!(n2 >= kEpsilon * kEpsilon) || !std::isfinite(n2)) return Quat::identity();
    return {-q.x / n2, -q.y / n2, -q.z / n2, q.w / n2};
}

Quat euler(float x, float y, float z) {
    float hx = x * kDeg2Rad * 0.5f, hy = y * kDeg2Rad * 0.5f, hz = z * kDeg2Rad * 0.5f;
    Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

Vec3 to_euler(Quat qf) {
    // Double precision keeps the angles accurate right up to the gimbal case, where the Y and Z
    // angles come from ratios of small matrix terms.
    double n = std::sqrt(double(qf.x) * qf.x + double(qf.y) * qf.y + double(qf.z) * qf.z + double(qf.w) * qf.w);
    if (!(n > 1e-12) || !std::isfinite(n)) return {};
    double x = qf.x / n, y = qf.y / n, z = qf.z / n, w = qf.w / n;

    // Terms of R = Ry * Rx * Rz that the angles are read from:
    // R12 = -sin(ax), R02 = sin(ay)cos(ax), R22 = cos(ay)cos(ax), R10 = cos(ax)sin(az), R11 = cos(ax)cos(az).
    double r00 = 1.0 - 2.0 * (y * y + z * z);
    double r02 = 2.0 * (x * z + y * w);
    double r10 = 2.0 * (x * y + z * w);
    double r11 = 1.0 - 2.0 * (x * x + z * z);
    double r12 = 2.0 * (y * z - x * w);
    double r20 = 2.0 * (x * z - y * w);
    double r22 = 1.0 - 2.0 * (x * x + y * y);

    constexpr double rad2deg = 180.0 / 3.14159265358979323846;
    double cos_x = std::sqrt(r10 * r10 + r11 * r11);
    double ax = std::atan2(-r12, cos_x);
    double ay, az;
    if (cos_x > 1e-9) {
        ay = std::atan2(r02, r22);
        az = std::atan2(r10, r11);
    } else {
        // Gimbal: only Y +- Z is defined. With Z = 0, R00 = cos(ay) and R20 = -sin(ay).
        ay = std::atan2(-r20, r00);
        az = 0.0;
    }
    return {wrap_degrees(ax * rad2deg), wrap_degrees(ay * rad2deg), wrap_degrees(az * rad2deg)};
}

Quat angle_axis(float deg, Vec3 axis) {
    Vec3 n = normalized(axis);
    if (n == Vec3{}) return Quat::identity();
    float h = deg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

void to_angle_axis(Quat q, float& deg, Vec3& axis) {
    q = normalized(q);
    float s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s < 1e-7f) {
        deg = 0.0f;
        axis = Vec3::right();
        return;
    }
    deg = 2.0f * std::atan2(s, q.w) * kRad2Deg;
    axis = Vec3{q.x, q.y, q.z} / s;
}

Quat look_rotation(Vec3 forward, Vec3 up) {
    if (!is_finite(forward) || !is_finite(up)) return Quat::identity();
    Vec3 f = normalized(forward);
    if (f == Vec3{}) return Quat::identity();
    Vec3 r = cross(up, f);
    float rl = length(r);
    if (rl < kEpsilon * std::fmax(1.0f, length(up))) return from_to_rotation(Vec3::forward(), f);
    r = r / rl;
    return from_basis(r, cross(f, r), f);
}

Quat from_to_rotation(Vec3 from, Vec3 to) {
    if (!is_finite(from) || !is_finite(to)) return Quat::identity();
    Vec3 a = normalized(from), b = normalized(to);
    if (a == Vec3{} || b == Vec3{}) return Quat::identity();
    float d = dot(a, b);
    if (d < -1.0f + 1e-6f) {
        // Opposite directions: any axis perpendicular to a does; prefer one built from a world axis
        // that is far from parallel to a.
        Vec3 axis = cross(Vec3::right(), a);
        if (length_sq(axis) < 1e-6f) axis = cross(Vec3::up(), a);
        return angle_axis(180.0f, axis);
    }
    Vec3 c = cross(a, b);
    return normalized(Quat{c.x, c.y, c.z, 1.0f + d});
}

float angle(Quat a, Quat b) {
    // The angle of the relative rotation via atan2 stays precise for tiny angles, unlike acos of the dot.
    Quat r = conjugate(a) * b;
    float s = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    return 2.0f * std::atan2(s, std::fabs(r.w)) * kRad2Deg;
}

Quat slerp_unclamped(Quat a, Quat b, float t) {
    a = normalized(a);
    b = normalized(b);
    float d = dot(a, b);
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa, wb;
    if (d > 0.9995f) {
        // Nearly equal: the sine weights lose precision, and a straight line is indistinguishable.
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(d);
        float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return normalized(Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quat slerp(Quat a, Quat b, float t) { return slerp_unclamped(a, b, clamp01(t)); }

Quat lerp(Quat a, Quat b, float t) {
    t = clamp01(t);
    if (dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
    return normalized(Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quat rotate_towards(Quat from, Quat to, float max_degrees) {
    float total = angle(from, to);
    if (!(total > max_degrees) || total == 0.0f) return to;
    return slerp_unclamped(from, to, max_degrees / total);
}

bool approximately(Quat a, Quat b, float tol_deg) {
    if (!is_finite(a) || !is_finite(b)) return false;
    return angle(normalized(a), normalized(b)) <= tol_deg;
}

}  // namespace tg
