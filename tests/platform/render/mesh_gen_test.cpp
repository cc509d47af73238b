// Generated vehicle parts: sizes from their shape parameters, fronts wound the engine's way, only
// drawn vertices, palette bands in the texture coordinates, and the same mesh every time.
#include <gtest/gtest.h>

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

TEST(MeshGen, TheSameShapeGivesTheSameMesh) {
    const MeshPtr a = make_road_wheel({}), b = make_road_wheel({});
    EXPECT_EQ(a->vertices.size(), b->vertices.size());
    EXPECT_EQ(a->indices, b->indices);
    for (size_t i = 0; i < a->vertices.size(); ++i) ASSERT_EQ(a->vertices[i], b->vertices[i]);
}

}  // namespace
}  // namespace tg
