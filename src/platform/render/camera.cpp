/*
 * Turns a camera's settings and its object's drawn pose into view and projection matrices,
 * conversions between world and screen points, and a view volume for culling. The conversions skip
 * the projection matrix and use the tangent of half the field of view directly, so the two must
 * keep agreeing on angle and aspect. Both read lens settings through the effective_ functions and
 * the viewport through pixel_rect, which replace unusable numbers first. Nothing is cached here:
 * each call works from the current pose and screen size.
 */
#include "platform/render/camera.h"

#include <cmath>

#include "platform/math/quat.h"
#include "platform/render/drawn_pose.h"
#include "platform/render/renderer.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

void ViewportRect::describe(Fields<ViewportRect>& f) {
    // &Rect::x is a pointer to a member of Rect; the cast makes it a member of ViewportRect, the
    // type the field list is for.
    f.field("x", static_cast<float ViewportRect::*>(&Rect::x));
    f.field("y", static_cast<float ViewportRect::*>(&Rect::y));
    f.field("width", static_cast<float ViewportRect::*>(&Rect::width));
    f.field("height", static_cast<float ViewportRect::*>(&Rect::height));
}

TG_COMPONENT(Camera, "Camera") {
    t.field("field_of_view", &Camera::field_of_view);
    t.field("near_clip", &Camera::near_clip);
    t.field("far_clip", &Camera::far_clip);
    t.field("rect", &Camera::rect);
    t.field("depth", &Camera::depth);
    t.field("culling_mask", &Camera::culling_mask);
    t.field("clear_color", &Camera::clear_color);
    t.field("clear_mode", &Camera::clear_mode);
}

Camera* Camera::main(World& world) { return world.subsystem<Renderer>().main_camera(); }

void Camera::on_enable() {
    if (!registered_) world().subsystem<Renderer>().add(*this);
}

float Camera::effective_fov() const {
    // Stays below 180 degrees because the tangent of the half angle grows without bound there: 200
    // becomes 179.
    return std::isfinite(field_of_view) ? clamp(field_of_view, 1e-3f, 179.0f) : 60.0f;
}

float Camera::effective_near() const { return std::isfinite(near_clip) && near_clip > 1e-5f ? near_clip : 0.01f; }

float Camera::effective_far() const {
    const float n = effective_near();
    // Far must clear the near plane actually used, or the depth range collapses: near 0.3 with far
    // 0.2 gives 300.
    return std::isfinite(far_clip) && far_clip > n * 1.0001f ? far_clip : n * 1000.0f;
}

Rect Camera::pixel_rect() const {
    const Renderer& r = world().subsystem<Renderer>();
    const float w = float(r.screen_width()), h = float(r.screen_height());
    auto fin = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
    const Rect v{fin(rect.x, 0), fin(rect.y, 0), fin(rect.width, 1), fin(rect.height, 1)};
    // Edges are clamped, not the size, so an overhanging part is cut off: x 0.8 with width 0.5 on
    // a 1000 pixel screen gives 800 and width 200.
    const float x0 = clamp01(v.x_min()), x1 = clamp01(v.x_max());
    const float y0 = clamp01(v.y_min()), y1 = clamp01(v.y_max());
    return {x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h};
}

float Camera::aspect() const {
    const Rect p = pixel_rect();
    return p.width > 0 && p.height > 0 ? p.width / p.height : 1.0f;
}

Mat4 Camera::view_matrix() const {
    const DrawnPose pose = drawn_pose(object());
    const Quat q = pose.rotation;
    const Vec3 p = pose.position;
    // The inverse of a rotation and translation, without a general matrix inverse.
    const Quat qi = inverse(q);
    const Mat4 r = trs(Vec3{}, qi, Vec3::one());
    Mat4 v = r;
    // Undoing p' = q * x + p gives qi * x - qi * p, so the position is rotated before it is
    // negated.
    const Vec3 t = qi * p;
    v.m[12] = -t.x;
    v.m[13] = -t.y;
    v.m[14] = -t.z;
    return v;
}

Mat4 Camera::projection_matrix() const {
    return perspective(effective_fov(), aspect(), effective_near(), effective_far());
}

Vec3 Camera::world_to_viewport_point(Vec3 world) const {
    const Vec3 v = multiply_point3x4(view_matrix(), world);
    const float tan_half = std::tan(effective_fov() * 0.5f * kDeg2Rad);
    // Keep the divide finite for points in the camera's own plane; their sign still tells the side.
    float z = v.z;
    if (std::fabs(z) < 1e-7f) z = z < 0 ? -1e-7f : 1e-7f;
    const float nx = v.x / (z * tan_half * aspect());
    const float ny = v.y / (z * tan_half);
    // With a 90 degree view and aspect 1, camera-space (5, 0, 10) gives nx 0.5 and so x 0.75. The
    // depth returned is the unadjusted v.z.
    return {nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, v.z};
}

Vec3 Camera::world_to_screen_point(Vec3 world) const {
    const Vec3 vp = world_to_viewport_point(world);
    const Rect r = pixel_rect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vec3 Camera::screen_to_world_point(Vec3 screen) const {
    const Rect r = pixel_rect();
    // An empty viewport maps every pixel to the view axis instead of dividing by zero.
    const float nx = r.width > 0 ? (screen.x - r.x) / r.width * 2.0f - 1.0f : 0.0f;
    const float ny = r.height > 0 ? (screen.y - r.y) / r.height * 2.0f - 1.0f : 0.0f;
    const float tan_half = std::tan(effective_fov() * 0.5f * kDeg2Rad);
    const Vec3 local{nx * tan_half * aspect() * screen.z, ny * tan_half * screen.z, screen.z};
    const DrawnPose pose = drawn_pose(object());
    return pose.position + pose.rotation * local;
}

Ray Camera::screen_point_to_ray(Vec2 screen) const {
    const Vec3 origin = screen_to_world_point({screen.x, screen.y, effective_near()});
    // The second point is one unit deeper along the axis, not along the ray, so off-centre the
    // difference is longer than 1 and needs normalizing.
    const Vec3 far_point = screen_to_world_point({screen.x, screen.y, effective_near() + 1.0f});
    return {origin, normalized(far_point - origin)};
}

Camera::Frustum Camera::frustum() const {
    Frustum f;
    const Rect pr = pixel_rect();
    // Needed because aspect() falls back to 1 for an empty viewport, which would yield a
    // usable-looking volume.
    if (pr.width <= 0 || pr.height <= 0) return f;
    return Frustum::of(projection_matrix() * view_matrix());
}

Camera::Frustum Camera::Frustum::of(const Mat4& m) {
    Frustum f;
    // Planes of the view volume from the rows of the combined matrix; each is (n, d) with the
    // inside where dot(n, p) + d >= 0.
    auto row = [&](int i) { return Vec4{m.get(i, 0), m.get(i, 1), m.get(i, 2), m.get(i, 3)}; };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // Each pair expresses -w <= x, y or z <= w in clip space. The planes are not normalized, which
    // is enough for sign tests but not for distances.
    const Vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) f.planes[i] = planes[i];
    f.empty = false;
    return f;
}

bool Camera::Frustum::contains(const Bounds& b) const {
    // Comparisons with NaN are false, so without this check such a box would pass every plane.
    if (empty || !is_finite(b.center) || !is_finite(b.extents)) return false;
    for (const Vec4& p : planes) {
        // The box's half-size along the plane normal: for plane (1, 0, 0, 0) and centre x -2,
        // extent 3 gives 1 and stays, extent 1 gives -1 and is rejected. A box outside near a
        // corner of the volume can still pass.
        const float reach = std::fabs(p.x) * b.extents.x + std::fabs(p.y) * b.extents.y + std::fabs(p.z) * b.extents.z;
        if (p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w + reach < 0) return false;
    }
    return true;
}

bool Camera::frustum_contains(const Bounds& b) const { return frustum().contains(b); }

}  // namespace tg
