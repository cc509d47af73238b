#pragma once
// 4x4 matrices, column-major (m[col * 4 + row]) so they upload to the GPU unchanged. Points are
// column vectors: (a * b) applied to p is a(b(p)).
#include "platform/math/quat.h"
#include "platform/math/vec.h"

namespace tg {

struct Mat4 {
    float m[16] = {0};

    static constexpr Mat4 identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

    // Out-of-range rows and columns clamp into [0, 3] rather than reading past the array.
    constexpr float get(int row, int col) const { return m[idx(col) * 4 + idx(row)]; }
    constexpr void set(int row, int col, float v) { m[idx(col) * 4 + idx(row)] = v; }
    constexpr Vec3 get_position() const { return {m[12], m[13], m[14]}; }
    constexpr Vec4 column(int col) const {
        int c = idx(col) * 4;
        return {m[c], m[c + 1], m[c + 2], m[c + 3]};
    }

private:
    static constexpr int idx(int i) { return i < 0 ? 0 : (i > 3 ? 3 : i); }
};

Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 operator*(const Mat4& a, Vec4 v);
bool operator==(const Mat4& a, const Mat4& b);
inline bool operator!=(const Mat4& a, const Mat4& b) { return !(a == b); }
// Largest absolute element difference is at most tol.
bool approximately(const Mat4& a, const Mat4& b, float tol = 1e-4f);

// Translation * rotation * scale: scales first, then rotates, then moves.
Mat4 trs(Vec3 pos, Quat rot, Vec3 scale);
// Full projective transform, including the divide by w.
Vec3 multiply_point(const Mat4& a, Vec3 p);
// Affine transform: ignores the bottom row, for the usual model matrices.
Vec3 multiply_point3x4(const Mat4& a, Vec3 p);
// Direction transform: no translation.
Vec3 multiply_vector(const Mat4& a, Vec3 v);
// General inverse. A singular or non-finite matrix has none; the identity is returned then.
Mat4 inverse(const Mat4& a);
Mat4 transpose(const Mat4& a);

// Projection for a view space looking along +Z (left-handed) into OpenGL clip space: after the
// divide, z = -1 at near and +1 at far; +X view maps to +X clip, +Y to +Y.
Mat4 perspective(float fov_y_deg, float aspect, float near, float far);
// Orthographic counterpart of perspective, same clip conventions.
Mat4 ortho(float left, float right, float bottom, float top, float near, float far);
// World-to-view matrix for a camera at eye looking at target; view space has +Z towards target,
// +Y as close to up as possible, +X to the right.
Mat4 look_at_view(Vec3 eye, Vec3 target, Vec3 up = Vec3::up());

}  // namespace tg
