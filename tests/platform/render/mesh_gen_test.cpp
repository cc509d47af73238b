// Generated vehicle parts: sizes from their shape parameters, fronts wound the engine's way, only
// drawn vertices, palette bands in the texture coordinates, and the same mesh every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/render/mesh_gen.h"

namespace tg {
namespace {

// Every triangle's face normal (clockwise front, left-handed) agrees with its corners' normals, and
// every vertex is used.
void expect_well_formed(const Mesh& m) {
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    ASSERT_EQ(m.uv.size(), m.vertices.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    std::vector<bool> used(m.vertices.size(), false);
    int against = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        ASSERT_LT(std::max({a, b, c}), m.vertices.size());
        used[a] = used[b] = used[c] = true;
        const Vec3 face = cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
        if (dot(face, m.normals[a] + m.normals[b] + m.normals[c]) < 0) ++against;
    }
    EXPECT_EQ(against, 0) << "triangles wound against their normals";
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices no triangle uses";
}

std::set<float> bands(const Mesh& m) {
    std::set<float> out;
    for (Vec2 uv : m.uv) out.insert(uv.x);
    return out;
}

TEST(MeshGen, RoadWheelsFitTheirRadiusAndWidth) {
    struct Case {
        float radius, width;
    };
    for (Case c : {Case{0.4f, 0.22f}, Case{0.14f, 0.12f}, Case{0.6f, 0.3f}}) {
        SCOPED_TRACE(c.radius);
        WheelShape s;
        s.radius = c.radius;
        s.width = c.width;
        const MeshPtr m = make_road_wheel(s);
        expect_well_formed(*m);
        // Round about Y: the tyre's tread reaches the radius across X and Z.
        EXPECT_NEAR(m->bounds.extents.x, c.radius, c.radius * 0.01f);
        EXPECT_NEAR(m->bounds.extents.z, c.radius, c.radius * 0.01f);
        // The hub stands out of the outer (+Y) face; the inner face is flat at the width.
        EXPECT_GT(m->bounds.max().y, c.width / 2);
        EXPECT_NEAR(m->bounds.min().y, -c.width / 2, 1e-4f);
        // Tyre, disc, hub and bolts are told apart by the palette.
        EXPECT_EQ(bands(*m), (std::set<float>{palette::kDark, palette::kPlain, palette::kLight, palette::kMid}));
    }
}

TEST(MeshGen, SprocketsHaveTheirTeeth) {
    for (int teeth : {9, 12, 20}) {
        SprocketShape s;
        s.teeth = teeth;
        const MeshPtr m = make_sprocket(s);
        expect_well_formed(*m);
        // Tips at the full radius: count the angles at which vertices reach it on the outer ring.
        std::set<int> tips;
        for (const Vec3& v : m->vertices)
            if (std::hypot(v.x, v.z) > s.radius * 0.999f && v.y > 0)
                tips.insert(int(std::lround(std::atan2(v.z, v.x) * 1000)));
        EXPECT_EQ(int(tips.size()), teeth * 2) << "two tip corners a tooth";
    }
}

TEST(MeshGen, TrackLinksCarryTheirGrouserOnTheOuterFace) {
    for (bool minus_y : {true, false}) {
        TrackLinkShape s;
        s.outer_minus_y = minus_y;
        s.horn_height = 0;
        const MeshPtr m = make_track_link(s);
        expect_well_formed(*m);
        const float out = minus_y ? -m->bounds.min().y : m->bounds.max().y;
        const float in = minus_y ? m->bounds.max().y : -m->bounds.min().y;
        EXPECT_NEAR(out, s.size.y / 2 + s.grouser_height, 1e-4f);
        EXPECT_NEAR(in, s.size.y / 2, 1e-4f);
        EXPECT_NEAR(m->bounds.extents.x, s.size.x / 2, 1e-4f);
    }
}

TEST(MeshGen, HullBlocksSlopeTheirPlatesWithinTheBox) {
    HullBlockShape s;
    s.size = {3.1f, 0.6f, 6.0f};
    s.center = {0, 0.65f, -0.1f};
    s.front_top = 1.2f;
    s.front_top_drop = 0.9f;
    const MeshPtr m = make_hull_block(s);
    expect_well_formed(*m);
    EXPECT_NEAR(m->bounds.center.y, s.center.y, 1e-4f);
    EXPECT_NEAR(m->bounds.extents.z, 3.0f, 1e-4f);
    // The glacis: at the very front nothing reaches the top, a sloped plate faces up and forward.
    const float front = s.center.z + 3.0f, top = s.center.y + 0.3f;
    bool glacis = false;
    for (size_t i = 0; i < m->vertices.size(); ++i) {
        const Vec3 v = m->vertices[i], n = m->normals[i];
        EXPECT_FALSE(v.z > front - 1e-3f && v.y > top - 1e-3f) << "the front top edge is cut";
        if (n.y > 0.2f && n.z > 0.2f) glacis = true;
    }
    EXPECT_TRUE(glacis);
    // Out-of-range cuts are clamped: still a closed, well-formed block.
    s.front_top = 50;
    s.front_bottom = 50;
    s.front_bottom_rise = 2;
    expect_well_formed(*make_hull_block(s));
}

// Gun parts fill exactly the box (or cylinder) of their size, so that a collider fitted to one is
// the collider of a plain part of that size.
TEST(MeshGen, GunPartsFillTheBoxOfTheirSize) {
    struct Case {
        const char* what;
        MeshPtr mesh;
        Vec3 extents;
    };
    for (const Case& c : {Case{"turret", make_turret({.size = {1.9f, 0.75f, 2.3f}}), {0.95f, 0.375f, 1.15f}},
                          Case{"small turret", make_turret({.size = {0.6f, 0.35f, 0.6f}}), {0.3f, 0.175f, 0.3f}},
                          Case{"mantlet", make_mantlet({.size = {0.8f, 0.5f, 0.4f}}), {0.4f, 0.25f, 0.2f}},
                          Case{"barrel", make_barrel({.radius = 0.09f, .length = 3.6f}), {0.09f, 0.09f, 1.8f}},
                          Case{"thin barrel", make_barrel({.radius = 0.03f, .length = 0.8f}), {0.03f, 0.03f, 0.4f}}}) {
        SCOPED_TRACE(c.what);
        expect_well_formed(*c.mesh);
        EXPECT_NEAR(length(c.mesh->bounds.center), 0, 1e-5f);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(c.mesh->bounds.extents[a], c.extents[a], 1e-5f) << "axis " << a;
    }
    // The turret's roof carries its hatches: vertices stand above the body's roof line.
    const MeshPtr t = make_turret({});
    const float roof = t->bounds.max().y - std::min(0.14f * 0.75f, 0.12f);
    EXPECT_GT(std::count_if(t->vertices.begin(), t->vertices.end(), [&](Vec3 v) { return v.y > roof + 1e-4f; }), 10);
    // The barrel's bore is dark at the muzzle.
    const MeshPtr b = make_barrel({});
    bool bore = false;
    for (size_t i = 0; i < b->vertices.size(); ++i)
        if (b->uv[i].x == palette::kDark && std::hypot(b->vertices[i].x, b->vertices[i].y) < 0.05f) bore = true;
    EXPECT_TRUE(bore);
}

// A belt round two wheels of radius 0.4, 3 m apart: its outline hugs both, and its texture runs
// along it at the rate asked for, the first point again at the end a loop's length on.
TEST(MeshGen, BeltLoopsWrapTheirWheelsWithTextureAlongThem) {
    const std::vector<Vec2> outline = wrap_circles({{0, 0, 0.4f}, {3, 0, 0.4f}, {1.5f, 0.3f, 0.1f}}, 32);
    ASSERT_GT(outline.size(), 16u);
    float perimeter = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        perimeter += distance(outline[i], outline[(i + 1) % outline.size()]);
        // Every point on one of the two big circles: the small one lies inside the hull.
        const float d = std::min(distance(outline[i], Vec2{0, 0}), distance(outline[i], Vec2{3, 0}));
        EXPECT_NEAR(d, 0.4f, 1e-3f);
    }
    EXPECT_NEAR(perimeter, 2 * 3 + 2 * 3.14159f * 0.4f, 0.02f);
    const MeshPtr belt = make_belt_loop(outline, 0.5f, 0.06f, 0.25f);
    expect_well_formed(*belt);
    float u_max = 0;
    for (Vec2 uv : belt->uv) u_max = std::max(u_max, uv.x);
    EXPECT_NEAR(u_max, perimeter * 0.25f, 1e-3f);
    EXPECT_NEAR(belt->bounds.extents.x, 0.25f, 1e-5f);
    EXPECT_NEAR(belt->bounds.min().y, -0.43f, 2e-3f) << "the outer face a half thickness beyond the middle line";
    // Along the bottom run, from under one wheel to under the other, u grows forward by its length.
    float u_rear = -1, u_front = -1;
    for (size_t i = 0; i < belt->vertices.size(); ++i) {
        const Vec3 v = belt->vertices[i];
        if (belt->normals[i].y > -0.99f || v.y > belt->bounds.min().y + 1e-3f) continue;
        if (std::fabs(v.z) < 0.01f) u_rear = belt->uv[i].x;
        if (std::fabs(v.z - 3) < 0.01f) u_front = belt->uv[i].x;
    }
    ASSERT_GE(u_rear, 0);
    EXPECT_NEAR(u_front - u_rear, 3 * 0.25f, 1e-3f);
}

// Wheels in a row leave the middle ones without a point of the outline under them; a point is added
// on the lower run under each (not on the upper run, and not where one lies already), keeping the shape.
TEST(MeshGen, PointsAreAddedOnTheLowerRunUnderMiddleWheels) {
    const std::vector<Vec2> outline = wrap_circles({{0, 0, 0.4f}, {1, 0, 0.4f}, {2, 0, 0.4f}, {3, 0, 0.4f}}, 24);
    auto under = [](const std::vector<Vec2>& o, float z) {
        return std::count_if(o.begin(), o.end(), [&](Vec2 p) { return std::fabs(p.x - z) < 1e-4f && p.y < 0; });
    };
    auto over = [](const std::vector<Vec2>& o) {
        return std::count_if(o.begin(), o.end(), [&](Vec2 p) { return p.y > 0.39f; });
    };
    ASSERT_EQ(under(outline, 1), 0);
    const std::vector<Vec2> added = with_points_below(outline, {0, 1, 2, 3});
    EXPECT_EQ(added.size(), outline.size() + 2) << "the end wheels have their own points under them";
    for (float z : {1.0f, 2.0f}) {
        ASSERT_EQ(under(added, z), 1) << z;
        for (Vec2 p : added)
            if (std::fabs(p.x - z) < 1e-4f && p.y < 0) {
                EXPECT_NEAR(p.y, -0.4f, 1e-5f);
            }
    }
    EXPECT_EQ(over(added), over(outline));
    float before = 0, after = 0;
    for (size_t i = 0; i < outline.size(); ++i) before += distance(outline[i], outline[(i + 1) % outline.size()]);
    for (size_t i = 0; i < added.size(); ++i) after += distance(added[i], added[(i + 1) % added.size()]);
    EXPECT_NEAR(after, before, 1e-4f);
}

// Walls and roofs take their texture in metres; a road strip follows the ground it lies on.
TEST(MeshGen, WallsRoofsAndRoadsAreLaidInMetres) {
    const MeshPtr walls = make_walls({12, 6, 8}, 3);
    expect_well_formed(*walls);
    EXPECT_NEAR(walls->bounds.min().y, 0, 1e-5f);
    float u = 0, v = 0;
    for (Vec2 t : walls->uv) u = std::max(u, t.x), v = std::max(v, t.y);
    EXPECT_NEAR(u, 4, 1e-4f) << "12 m of wall over a 3 m repeat";
    EXPECT_NEAR(v, 8.0f / 3, 1e-4f) << "the flat roof's 8 m (the walls' 6 m give 2)";
    for (Vec3 size : {Vec3{12, 6, 8}, Vec3{8, 6, 12}}) {
        const MeshPtr roof = make_gable_roof(size, 2.5f, 0.3f);
        expect_well_formed(*roof);
        EXPECT_NEAR(roof->bounds.max().y, 8.5f, 1e-4f);
        // The ridge runs along the longer side.
        const bool along_z = size.z > size.x;
        EXPECT_GT(along_z ? roof->bounds.extents.z : roof->bounds.extents.x, size.x > size.z ? 6 : 4);
    }
    auto hill = [](float x, float z) { return 0.5f * std::sin(x * 0.1f) + 0.02f * z; };
    const MeshPtr road = make_ground_strip({{0, 0}, {0, 40}, {20, 60}}, 6, hill, 0.05f, 2, 6);
    expect_well_formed(*road);
    for (const Vec3& p : road->vertices) EXPECT_NEAR(p.y, hill(p.x, p.z) + 0.05f, 1e-4f);
    for (const Vec3& n : road->normals) EXPECT_GT(n.y, 0.9f);
    float across = 0;
    for (Vec2 t : road->uv) across = std::max(across, t.x);
    EXPECT_EQ(across, 1.0f);
}

TEST(MeshGen, CabsAndBedsStayInTheirBoxes) {
    for (const CabShape& c :
         {CabShape{},
          CabShape{.rake = 0.3f, .rear_rake = 0.2f, .side_inset = 0.1f, .window_from = 0, .grille = false}}) {
        const MeshPtr m = make_cab(c);
        expect_well_formed(*m);
        // Windows and lamps stand a centimetre proud of the faces, no more.
        for (int a = 0; a < 3; ++a) EXPECT_LE(m->bounds.extents[a], c.size[a] / 2 + 0.011f) << a;
        EXPECT_TRUE(bands(*m).count(palette::kDark)) << "dark glass";
    }
    const MeshPtr bed = make_load_bed({});
    expect_well_formed(*bed);
    EXPECT_NEAR(bed->bounds.max().y, 0.4f + 0.35f, 1e-4f) << "boards stand above the bed";
}

TEST(MeshGen, TheSameShapeGivesTheSameMesh) {
    const MeshPtr a = make_road_wheel({}), b = make_road_wheel({});
    EXPECT_EQ(a->vertices.size(), b->vertices.size());
    EXPECT_EQ(a->indices, b->indices);
    for (size_t i = 0; i < a->vertices.size(); ++i) ASSERT_EQ(a->vertices[i], b->vertices[i]);
}

}  // namespace
}  // namespace tg
