#pragma once
// Generated meshes of vehicle parts, from a few shape parameters: every one is reproducible and small.
// They follow the conventions of primitives.h (front faces clockwise as seen by the viewer). Parts
// with several surfaces (tyre, rim, hub) carry texture coordinates into the bands of
// make_part_palette(), so that one material with that texture shades each surface differently.
#include <vector>

#include "platform/math/vec.h"
#include "platform/render/texture.h"
#include "platform/world/mesh.h"

namespace tg {

// Texture coordinates u of the palette's bands.
namespace palette {
constexpr float kDark = 0.125f;   // rubber, shadowed recesses
constexpr float kPlain = 0.375f;  // the material's own colour
constexpr float kLight = 0.625f;  // raised, worn metal
constexpr float kMid = 0.875f;    // bolts, teeth
}  // namespace palette

// A 4 x 1 texture of greys for the bands above, to multiply a part material's colour.
TexturePtr make_part_palette();

// A road wheel turning about Y, centred on the origin, its outer face towards +Y: a rubber tyre of
// `radius` and `width`, a steel rim, a dished disc, a raised hub with bolts.
struct WheelShape {
    float radius = 0.4f;
    float width = 0.22f;
    float tyre_depth = 0.18f;  // fraction of the radius that is rubber
    float hub_radius = 0.22f;  // fraction of the radius
    int bolts = 8;
    int segments = 28;
};
MeshPtr make_road_wheel(const WheelShape& s);

// A drive sprocket turning about Y: two toothed rings with a hub between them.
struct SprocketShape {
    float radius = 0.36f;  // at the tooth tips
    float width = 0.26f;
    int teeth = 12;
    float tooth_depth = 0.16f;  // fraction of the radius
};
MeshPtr make_sprocket(const SprocketShape& s);

// One track link centred on the origin: a plate of size.x across the belt, size.y thick and size.z
// long, a grouser bar across its outer face (towards -Y when outer_minus_y, else +Y) and two guide
// horns on its inner face.
struct TrackLinkShape {
    Vec3 size{0.5f, 0.06f, 0.3f};
    float grouser_height = 0.035f;
    float horn_height = 0.08f;
    bool outer_minus_y = true;
};
MeshPtr make_track_link(const TrackLinkShape& s);

// A prism along X of `width` over a convex outline in the (z, y) plane (listed in order around the
// outline, either way round): hull plates with sloped faces.
MeshPtr make_prism_x(const std::vector<Vec2>& outline_zy, float width, Vec3 offset = {});

// A box of `size` round `center` whose front (+Z) and rear ends are cut at their top and bottom
// edges: `front_top` is how far back from the front the top face begins (a sloped glacis plate),
// `front_bottom` the same for the underside, and likewise at the rear. Lengths are clamped so that
// the outline stays convex.
struct HullBlockShape {
    Vec3 center{};
    Vec3 size{1, 1, 1};
    float front_top = 0, front_bottom = 0, rear_top = 0, rear_bottom = 0;
    // How far the sloped plates reach down (front_top) or up (front_bottom) the end face, as a
    // fraction of the height; the rest of the end face stays vertical.
    float front_top_drop = 1, front_bottom_rise = 0.5f, rear_top_drop = 0.4f, rear_bottom_rise = 0.4f;
};
MeshPtr make_hull_block(const HullBlockShape& s);

// Meshes appended into one (vertices, normals, uv and indices), for one draw call.
MeshPtr merge_meshes(const std::vector<MeshPtr>& parts, const char* name);

}  // namespace tg
