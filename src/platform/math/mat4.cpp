/*
 * Implements the matrix products, point and direction transforms, the inverse, and the model, view
 * and projection matrices. All index the array column by column, so m[12] to m[14] hold the
 * translation. inverse, perspective and ortho answer degenerate input with the identity, so
 * callers get a usable matrix but no error.
 */
#include <cmath>

#include "platform/math/mat4.h"

namespace tg {

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float s = 0.0f;
            // Row `row` of a times column c of b: k * 4 steps across a's columns, while k steps
            // down one column of b.
            for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    }
    return r;
}

// Sums the columns of a weighted by v's components, so w = 1 applies the translation in full and w
// = 0 drops it.
Vec4 operator*(const Mat4& a, Vec4 v) {
    const float* m = a.m;
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// Exact comparison; a matrix holding NaN is unequal even to itself.
bool operator==(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i) {
        if (a.m[i] != b.m[i]) return false;
    }
    return true;
}

// Equal infinities also count as different, because their difference is NaN.
bool approximately(const Mat4& a, const Mat4& b, float tol) {
    for (int i = 0; i < 16; ++i) {
        // Written so that NaN compares as different.
        if (!(std::fabs(a.m[i] - b.m[i]) <= tol)) return false;
    }
    return true;
}

Mat4 trs(Vec3 pos, Quat rot, Vec3 scale) {
    // A quaternion that is not of unit length could otherwise add its own scaling to the axes.
    rot = normalized(rot);
    // Each column is where a local axis ends up: with no rotation and scale (2, 1, 1), cx is (2,
    // 0, 0). Scaling after the rotation is the same as scaling first, as only one axis is
    // involved.
    Vec3 cx = rot * Vec3::right() * scale.x;
    Vec3 cy = rot * Vec3::up() * scale.y;
    Vec3 cz = rot * Vec3::forward() * scale.z;
    return {{cx.x, cx.y, cx.z, 0, cy.x, cy.y, cy.z, 0, cz.x, cz.y, cz.z, 0, pos.x, pos.y, pos.z, 1}};
}

Vec3 multiply_point(const Mat4& a, Vec3 p) {
    Vec4 r = a * Vec4{p.x, p.y, p.z, 1.0f};
    // A point on the camera plane has no projection; returning it undivided avoids infinities.
    if (r.w == 0.0f) return {r.x, r.y, r.z};
    // For example (2, 4, 6) with w = 2 becomes (1, 2, 3).
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// Never divides by w, so a perspective matrix needs multiply_point instead.
Vec3 multiply_point3x4(const Mat4& a, Vec3 p) {
    const float* m = a.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The result keeps the matrix's scale and is not normalized.
Vec3 multiply_vector(const Mat4& a, Vec3 v) {
    const float* m = a.m;
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

Mat4 inverse(const Mat4& a) {
    // Cofactor expansion via 2x2 sub-determinants, in double so that matrices with large
    // translations next to small scales still invert accurately.
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = a.m[i];
    double inv[16];
    // Each entry is a signed 3x3 cofactor already stored in transposed position, so dividing them
    // all by the determinant completes the inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];

    // Expands along the first column, m[0] to m[3], reusing the four cofactors that belong to it.
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero is caught here; a nearly singular matrix goes on to the division.
    if (det == 0.0 || !std::isfinite(det)) return Mat4::identity();
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    // A tiny determinant can push a quotient beyond float range, so the converted values are
    // checked again.
    for (float v : r.m) {
        if (!std::isfinite(v)) return Mat4::identity();
    }
    return r;
}

Mat4 transpose(const Mat4& a) {
    Mat4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) r.m[row * 4 + c] = a.m[c * 4 + row];
    }
    return r;
}

Mat4 perspective(float fov_y_deg, float aspect, float near, float far) {
    // A degenerate frustum (zero-sized window, equal planes) has no projection; the identity at
    // least keeps every later computation finite.
    if (!(fov_y_deg > 0.0f && fov_y_deg < 180.0f) || !(aspect > 0.0f) || !is_finite(aspect) || !(near > 0.0f) ||
        !(far > near) || !is_finite(far)) {
        return Mat4::identity();
    }
    // The cotangent of half the angle: 90 degrees gives f = 1, and with an aspect of 2 m[0] is
    // then 0.5, which fits twice the width into the same clip range.
    float f = 1.0f / std::tan(fov_y_deg * kDeg2Rad * 0.5f);
    Mat4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    // View space looks along +Z, so clip w is +z and depth grows with z.
    r.m[10] = (far + near) / (far - near);
    // m[15] stays 0 from the default, so clip w is exactly the view depth.
    r.m[11] = 1.0f;
    // With near 1 and far 3, m[10] is 2 and m[14] is -3: z = 1 gives -1 / 1 = -1, and z = 3 gives
    // 3 / 3 = 1.
    r.m[14] = -2.0f * far * near / (far - near);
    return r;
}

Mat4 ortho(float left, float right, float bottom, float top, float near, float far) {
    // Equal planes would divide by zero. Swapped ones are accepted and mirror that axis.
    if (right == left || top == bottom || far == near) return Mat4::identity();
    Mat4 r = Mat4::identity();
    // Scale and offset together map each range to -1..1: left 0 and right 4 give 0.5 and -1, so x
    // = 0 lands on -1 and x = 4 on 1.
    r.m[0] = 2.0f / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[10] = 2.0f / (far - near);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(far + near) / (far - near);
    return r;
}

// The last column moves the eye to the origin: from eye (0, 0, -5) looking along +Z, -dot(f, eye)
// is 5, so the world origin lies 5 units ahead.
Mat4 look_at_view(Vec3 eye, Vec3 target, Vec3 up) {
    Quat q = look_rotation(target - eye, up);
    // These axes are perpendicular and of unit length, which is why transposing them is enough to
    // invert the rotation.
    Vec3 r = q * Vec3::right(), u = q * Vec3::up(), f = q * Vec3::forward();
    // The inverse of the camera's rigid transform: the basis vectors become rows.
    return {{r.x, u.x, f.x, 0, r.y, u.y, f.y, 0, r.z, u.z, f.z, 0, -dot(r, eye), -dot(u, eye), -dot(f, eye), 1}};
}

}  // namespace tg
