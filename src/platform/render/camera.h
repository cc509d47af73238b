#pragma once
// Cameras: a perspective view from their object's position and rotation (the camera looks along the
// object's forward axis) into a normalised rectangle of the screen. Screen points are in pixels with
// the origin at the lower-left corner of the screen. A camera riding on a rigid body views and
// projects from its drawn pose (drawn_pose.h), as the scene it looks at is drawn.
#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/mat4.h"
#include "platform/math/rect.h"
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class World;

struct Ray {
    Vec3 origin;
    Vec3 direction;  // unit length
    Vec3 point(float distance) const { return origin + direction * distance; }
};

// A Rect that scenes can set field by field ("rect": {"x":0, "y":0, "width":0.4, "height":0.4}).
struct ViewportRect : Rect {
    ViewportRect() : Rect{0, 0, 1, 1} {}
    ViewportRect(const Rect& r) : Rect(r) {}
    ViewportRect(float x, float y, float w, float h) : Rect{x, y, w, h} {}
    ViewportRect& operator=(const Rect& r) {
        Rect::operator=(r);
        return *this;
    }
    static void describe(Fields<ViewportRect>& f);
};

enum class ClearMode { Color, DepthOnly, Nothing };

class Camera : public Component {
public:
    float field_of_view = 60;  // vertical, degrees
    float near_clip = 0.3f;
    float far_clip = 1000;
    ViewportRect rect;      // fractions of the screen, (0, 0, 1, 1) is all of it
    float depth = 0;        // cameras draw in increasing depth order, later ones on top
    int culling_mask = -1;  // bit per layer; -1 sees every layer
    Color clear_color{0.19f, 0.30f, 0.47f, 1};
    ClearMode clear_mode = ClearMode::Color;

    // The first enabled camera on an active object tagged "MainCamera", or nullptr.
    static Camera* main(World& world);

    // The viewport in pixels: rect clipped to the screen, times the screen size.
    Rect pixel_rect() const;
    float aspect() const;
    bool sees_layer(int layer) const { return layer >= 0 && layer < 32 && ((unsigned(culling_mask) >> layer) & 1u); }

    // World to camera space: +Z ahead of the camera, +X right, +Y up. The object's scale is ignored.
    Mat4 view_matrix() const;
    Mat4 projection_matrix() const;
    // x, y in screen pixels; z the distance in front of the camera along its axis (negative behind,
    // where x and y come out mirrored through the screen centre).
    Vec3 world_to_screen_point(Vec3 world) const;
    // The world point at depth screen.z in front of the camera under the pixel (screen.x, screen.y).
    Vec3 screen_to_world_point(Vec3 screen) const;
    // A ray from the near plane through the pixel, away from the camera.
    Ray screen_point_to_ray(Vec2 screen) const;
    // Like world_to_screen_point, with x and y as fractions of the viewport.
    Vec3 world_to_viewport_point(Vec3 world) const;
    // Whether a world box lies at least partly inside the view volume.
    bool frustum_contains(const Bounds& world_bounds) const;
    // The view volume as six planes, for testing many boxes against one camera.
    struct Frustum {
        Vec4 planes[6];
        bool empty = true;  // a camera with no pixels sees nothing
        bool contains(const Bounds& world_bounds) const;
        // The volume a view-projection matrix maps into its clip space.
        static Frustum of(const Mat4& view_projection);
    };
    Frustum frustum() const;

    // Settings with the unusable values replaced, as drawing and the projections use them.
    float effective_fov() const;
    float effective_near() const;
    float effective_far() const;

    void on_enable() override;

private:
    friend class Renderer;
    bool registered_ = false;
    bool warned_ = false;
};

}  // namespace tg
