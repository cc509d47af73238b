/*
 * Builds shapes and checks them by their geometry rather than against stored vertices. A shared
 * helper compares each triangle's cross product with its normals, while the other tests look at
 * bounds, error texts and chosen vertices. Both the direct builders and the OBJ reader are held to
 * the same left-handed winding. The last test edits a finished mesh and checks that its derived
 * data follows.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/math/print.h"
#include "platform/render/primitives.h"

namespace tg {
namespace {

// Every face must be wound clockwise-front, i.e. its cross product must agree with its normals,
// and every normal must point away from the centre of a convex shape.
void expect_consistent(const Mesh& m, bool convex_about_origin, const char* what) {
    // A failed size check leaves the helper before the loop can index past the end, but the
    // calling test goes on to its next shape.
    ASSERT_EQ(m.normals.size(), m.vertices.size()) << what;
    ASSERT_EQ(m.uv.size(), m.vertices.size()) << what;
    ASSERT_EQ(m.indices.size() % 3, 0u) << what;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const Vec3 a = m.vertices[m.indices[i]], b = m.vertices[m.indices[i + 1]], c = m.vertices[m.indices[i + 2]];
        const Vec3 face = cross(b - a, c - a);
        const Vec3 n = m.normals[m.indices[i]];
        // Strictly greater than zero, so a triangle of no area fails too: its cross product is
        // zero.
        EXPECT_GT(dot(face, n), 0) << what << " triangle " << i / 3;
        if (convex_about_origin) {
            // The origin lies inside these shapes, so a triangle's middle also gives its outward
            // direction. A flat plane through the origin would give 0 here, hence the flag.
            EXPECT_GT(dot(face, (a + b + c) / 3.0f), 0) << what << " triangle " << i / 3;
        }
    }
}

TEST(Primitives, WindingAndNormalsAgreeOnEveryShape) {
    expect_consistent(*make_box({2, 1, 3}), true, "box");
    expect_consistent(*make_sphere(0.7f, 12, 8), true, "sphere");
    for (Axis a : {Axis::X, Axis::Y, Axis::Z}) expect_consistent(*make_cylinder(0.4f, 0.2f, a, 10), true, "cylinder");
    expect_consistent(*make_plane({4, 4}, 3), false, "plane");
    expect_consistent(*make_heightfield([](float x, float z) { return std::sin(x) * std::cos(z); }, {10, 0, 10}, 9, 7),
                      false, "heightfield");
}

TEST(Primitives, SizesShowInTheBounds) {
    struct Case {
        MeshPtr mesh;
        Vec3 size;
    };
    const Case cases[] = {
        {make_box({2, 1, 3}), {2, 1, 3}},
        {make_cylinder(0.5f, 0.2f, Axis::X), {0.2f, 1, 1}},  // a wheel: thin along X
        {make_cylinder(0.5f, 2, Axis::Z), {1, 1, 2}},
        {make_sphere(1.5f), {3, 3, 3}},
        {make_plane({4, 6}), {4, 0, 6}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(approximately(c.mesh->bounds.size(), c.size, 1e-3f)) << c.mesh->name << c.mesh->bounds;
}

TEST(Primitives, HeightfieldFromArrayChecksItsLength) {
    std::string error;
    // A 2 x 2 grid needs four heights and gets three: the result is an empty mesh, not a null one.
    const MeshPtr bad = make_heightfield(std::vector<float>{1, 2, 3}, 2, 2, {1, 1, 1}, &error);
    EXPECT_TRUE(bad->vertices.empty());
    EXPECT_NE(error.find("2 x 2"), std::string::npos) << error;
    const MeshPtr ok = make_heightfield(std::vector<float>{0, 1, 2, 3}, 2, 2, {10, 2, 20});
    ASSERT_EQ(ok->vertices.size(), 4u);
    // Index 3 is the far corner in x and z, and its height 3 is scaled by the size's y of 2 to
    // give 6.
    EXPECT_TRUE(approximately(ok->vertices[3], Vec3{10, 6, 20}));
    EXPECT_NEAR(ok->bounds.max().y, 6, 1e-5f);
}

TEST(Primitives, ObjIsMirroredIntoTheLeftHandedFrameWithOutwardFaces) {
    // A tetrahedron written the usual way: counter-clockwise faces seen from outside, right-handed.
    const std::string obj = R"(# test
v 0 0 0
v 1 0 0
v 0 1 0
v 0 0 1
vt 0 0
f 1 3 2
f 1 2 4
f 1 4 3
f 2 3 4
)";
    std::string error;
    const MeshPtr m = parse_obj(obj, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->indices.size(), 12u);
    EXPECT_NEAR(m->bounds.min().x, -1, 1e-6f) << "x is mirrored";
    // One corner sits at the origin, so outward is measured from the vertices' average, which lies
    // inside the solid. Mirroring x alone would turn faces inward: "1 3 2" has cross product (0,
    // 0, -1) as written but (0, 0, 1) once mirrored, so the corner order must be reversed too.
    Vec3 centre;
    for (Vec3 v : m->vertices) centre += v / float(m->vertices.size());
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        const Vec3 a = m->vertices[m->indices[i]], b = m->vertices[m->indices[i + 1]],
                   c = m->vertices[m->indices[i + 2]];
        EXPECT_GT(dot(cross(b - a, c - a), (a + b + c) / 3.0f - centre), 0) << "face " << i / 3 << " points outward";
    }
    // The face names vertices 2 and 3 where one exists, so parsing yields null and the error gives
    // the face's line.
    EXPECT_FALSE(parse_obj("v 0 0 0\nf 1 2 3\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(load_obj("/nonexistent/file.obj", &error));
    EXPECT_NE(error.find("/nonexistent/file.obj"), std::string::npos);
}

TEST(MeshData, NormalsAndVersionFollowVertexChanges) {
    MeshPtr m = make_plane({2, 2});
    const uint32_t v0 = m->version;
    std::vector<Vec3> verts = m->vertices;
    for (Vec3& v : verts) v.y += 0.05f;
    m->set_vertices(verts);
    EXPECT_NE(m->version, v0);
    EXPECT_NEAR(m->bounds.center.y, 0.05f, 1e-6f);
    m->recalculate_normals();
    for (Vec3 n : m->normals) EXPECT_TRUE(approximately(n, Vec3::up(), 1e-5f)) << n;
}

}  // namespace
}  // namespace tg
