#pragma once
// Generated meshes of vehicle parts, from a few shape parameters: every one is reproducible and small.
// They follow the conventions of primitives.h (front faces clockwise as seen by the viewer). Parts
// with several surfaces (tyre, rim, hub) carry texture coordinates into the bands of
// make_part_palette(), so that one material with that texture shades each surface differently.
#include <functional>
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

// A tank hull that fills the box of `size` round the origin, front towards +Z: a sloped glacis down
// the front, a shorter slope under the nose and small ones at the rear.
MeshPtr make_hull(Vec3 size);

// A gun turret within the box of `size` centred on the origin, front towards +Z: sides and front
// sloped in towards the roof, a bustle at the rear, and on the roof a commander's cupola with its
// hatch and a flat loader's hatch. Nothing reaches outside the box.
struct TurretShape {
    Vec3 size{1.9f, 0.75f, 2.3f};
    float side_slope = 0.12f;   // how far in the roof's edges stand, a fraction of the width each side
    float front_slope = 0.22f;  // how far back the roof begins, a fraction of the length
    int hatches = 2;            // 0, 1 (the cupola) or 2
};
MeshPtr make_turret(const TurretShape& s);

// A gun mantlet within the box of `size`: a shield rounded about the X axis (the gun's trunnions)
// and a collar round the gun's root standing out of its front (+Z) face.
struct MantletShape {
    Vec3 size{0.8f, 0.5f, 0.4f};
    float collar_radius = 0.0f;  // 0: from the size
};
MeshPtr make_mantlet(const MantletShape& s);

// A gun barrel along Z centred on the origin, `length` long and `radius` at its thickest: a thicker
// root, a slimmer tube with a fume extractor two thirds out, a muzzle brake and a dark bore at the +Z
// end. It fills the same cylinder as a plain one of that radius and length.
struct BarrelShape {
    float radius = 0.09f;
    float length = 3.6f;
    int segments = 16;
};
MeshPtr make_barrel(const BarrelShape& s);

// A wheeled vehicle's cab within the box of `size` round `center`, front towards +Z: below
// `window_from` (a fraction of the height from the bottom) a plain body, above it the glasshouse, its
// roof's front edge set back by `rake` and its rear edge forward by `rear_rake` (sloped front and
// rear windows), its sides `side_inset` in; windows of dark glass on all four sides of the
// glasshouse, and with `grille` a grille and headlamps low on the front.
struct CabShape {
    Vec3 center{};
    Vec3 size{2.4f, 1.8f, 1.7f};
    float rake = 0.15f;
    float rear_rake = 0.0f;
    float side_inset = 0.0f;
    float window_from = 0.5f;
    bool grille = true;
};
MeshPtr make_cab(const CabShape& s);

// A truck's load bed on the box of `size` round `center`: the box is the bed's body, and boards
// `board_height` high stand round the edge of its top (above the box), open above.
struct LoadBedShape {
    Vec3 center{};
    Vec3 size{2.4f, 0.8f, 4.3f};
    float board_height = 0.35f;
    float board_thickness = 0.06f;
};
MeshPtr make_load_bed(const LoadBedShape& s);

// A closed belt of `width` across X along a closed outline in the (z, y) plane (the belt's middle
// line, in order around the loop), `thickness` thick. Texture coordinates: u runs along the belt,
// `u_per_metre` per metre of it, v across it from 0 to 1 (on the outer face; the inner face and the
// edges take the same u), so that a scrolled link texture moves the links along the loop.
MeshPtr make_belt_loop(const std::vector<Vec2>& outline_zy, float width, float thickness, float u_per_metre);

// The outline round a set of circles in the (z, y) plane (centre, radius): the convex hull of
// the circles, `per_circle` points on each, in order around it (clockwise seen from +X).
std::vector<Vec2> wrap_circles(const std::vector<Vec3>& circles_zyr, int per_circle = 32);

// `outline` (closed, as wrap_circles gives it) with a point added on its lower run straight below
// each z of `below_z` where the run has no point within `near`: wheels standing in a row leave
// their middle ones without a point of the belt under them, which a belt bent by them needs.
std::vector<Vec2> with_points_below(std::vector<Vec2> outline, const std::vector<float>& below_z, float near = 0.02f);

// A building within the box of `size` standing on its base at the origin (y from 0 to size.y): walls
// whose texture coordinates are metres divided by `tile` (a wall texture repeats every `tile`
// metres, its lower edge at the ground), and a flat roof.
MeshPtr make_walls(Vec3 size, float tile = 3);

// A gable roof on top of a building of `size` (width x, length z, the ridge along the longer
// side), `height` from eaves to ridge, overhanging by `overhang`; the eaves stand at size.y.
// Texture coordinates are metres divided by `tile` (down the slope and along it).
MeshPtr make_gable_roof(Vec3 size, float height, float overhang = 0.3f, float tile = 2);

// A strip of `width` laid along the polyline `points` (x, z) on the ground given by `height(x, z)`,
// `lift` above it, sampled every `step` metres along the line and at the sides so that it follows
// the ground. Texture coordinates: u across the strip from 0 to 1, v along it in metres divided by
// `tile`. A road on a terrain.
MeshPtr make_ground_strip(const std::vector<Vec2>& points, float width,
                          const std::function<float(float x, float z)>& height, float lift = 0.06f, float step = 2,
                          float tile = 6);

// Meshes appended into one (vertices, normals, uv and indices), for one draw call.
MeshPtr merge_meshes(const std::vector<MeshPtr>& parts, const char* name);

}  // namespace tg
