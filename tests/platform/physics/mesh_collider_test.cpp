/*
 * Checks triangle mesh and convex hull colliders on small meshes built in code: a flat grid that
 * serves as terrain and a cube that serves as a hull. A mesh is filled with vertices and indices,
 * has its bounds recalculated and is then handed to a MeshCollider, whose shape is judged by how
 * bodies rest or roll on it and by where rays hit. The remaining tests cover a collider without a
 * mesh and a box fitted to a mesh's bounds.
 */
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics/physics_fixture.h"
#include "platform/world/mesh.h"

namespace tg::test {
namespace {

// A flat square of many small triangles, centred on the origin, at height 0.
std::shared_ptr<Mesh> make_grid(int cells, float size) {
    // The grid has (cells + 1) squared vertices, stored row by row along Z, and two triangles per
    // cell that share a diagonal.
    auto m = std::make_shared<Mesh>();
    const float step = size / float(cells);
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) m->vertices.push_back({-size / 2 + i * step, 0, -size / 2 + j * step});
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            // a is the cell's corner, b its neighbour along Z, c its neighbour along X and d the
            // one opposite. With 4 cells, i = 1 and j = 2 give a = 7, b = 8, c = 12, d = 13. The
            // order a, b, c makes the normal point up; swapping two corners would turn it down.
            const uint32_t a = uint32_t(i * (cells + 1) + j), b = a + 1, c = a + uint32_t(cells) + 1, d = c + 1;
            m->indices.insert(m->indices.end(), {a, b, c, b, d, c});
        }
    m->recalculate_bounds();
    return m;
}

std::shared_ptr<Mesh> make_cube_mesh(float half) {
    auto m = std::make_shared<Mesh>();
    // The three low bits of i pick the sign of x, y and z: i = 5, binary 101, gives (half, -half,
    // half).
    for (int i = 0; i < 8; ++i)
        m->vertices.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    m->indices = {0, 1, 2};  // a convex hull needs only the vertices
    m->recalculate_bounds();
    return m;
}

using MeshColliderTest = PhysicsTest;

TEST_F(MeshColliderTest, BallRollsSmoothlyOverTheInsideEdgesOfATerrainMesh) {
    GameObject& terrain = world.create_object("Terrain");
    terrain.add<MeshCollider>().mesh = make_grid(40, 40);
    // Cells are 1 wide with edges at whole numbers, so a ball at z = 0.13 rolls inside one row and
    // crosses both the cell borders and the diagonals.
    RigidBody& ball = make_ball("Ball", {-15, 0.3f, 0.13f}, 0.3f);
    ball.angular_drag = 0;
    run_seconds(0.5f);
    // The limit must go up before the spin is set: rolling at 6 with radius 0.3 takes 20 radians
    // per second, well above the default maximum of 7.
    ball.max_angular_velocity = 100;
    ball.set_velocity({6, 0, 0});
    // The negative spin about Z moves the ball's lowest point at -6 along X, which cancels the 6
    // of its centre, so it starts out rolling without slip.
    ball.set_angular_velocity({0, 0, -6 / 0.3f});
    float worst_bump = 0;
    for (int i = 0; i < 200; ++i) {
        step();
        worst_bump = std::max(worst_bump, std::fabs(ball.velocity().y));
    }
    EXPECT_GT(ball.object().position().x, 5.0f);
    EXPECT_LT(worst_bump, 0.05f) << "no kicks where the triangles meet";
    EXPECT_NEAR(ball.object().position().y, 0.3f, 0.01f);
    EXPECT_NEAR(ball.object().position().z, 0.13f, 0.02f) << "it keeps its line";
}

// A triangle mesh has no thickness: a thin body that crosses it within one step, before any contact
// exists, used to be pushed out the far side. Both windings, since content may come either way.
TEST_F(MeshColliderTest, ThinFallingBoxesLandOnATerrainMeshInsteadOfPassingThrough) {
    for (bool flipped : {false, true}) {
        // Each winding gets a fresh world, so plates from the first round cannot hold up those of
        // the second.
        World w({.seed = 1, .echo_log = false});
        w.time().set_fixed_delta(0.02f);
        auto grid = make_grid(40, 40);
        if (flipped)
            for (size_t i = 0; i + 2 < grid->indices.size(); i += 3)
                std::swap(grid->indices[i + 1], grid->indices[i + 2]);
        w.create_object("Terrain").add<MeshCollider>().mesh = grid;
        std::vector<RigidBody*> boxes;
        for (int k = 0; k < 4; ++k) {
            GameObject& o = w.create_object("Plate" + std::to_string(k));
            // Higher plates arrive faster. At a gravity of 9.81 the one dropped from 1.75 covers
            // about 0.12 in its last step, twice its thickness of 0.06.
            o.set_position({-6.0f + 4.0f * float(k), 0.25f + 0.5f * float(k), 0.3f});
            o.add<BoxCollider>().size = {0.5f, 0.06f, 0.3f};
            boxes.push_back(&o.add<RigidBody>());
        }
        for (int i = 0; i < 150; ++i) w.step(0.02f);
        // A plate lying flat has its centre at half its thickness, 0.03; one that was pushed
        // through would be below 0.
        for (RigidBody* b : boxes)
            EXPECT_NEAR(b->object().position().y, 0.03f, 0.01f) << b->object().name() << (flipped ? " (flipped)" : "");
    }
}

TEST_F(MeshColliderTest, ScaledTerrainMeshScalesItsShape) {
    GameObject& terrain = world.create_object("Terrain");
    terrain.set_local_scale({2, 1, 2});
    terrain.set_position({0, 1, 0});
    terrain.add<MeshCollider>().mesh = make_grid(4, 10);
    // The unscaled grid ends at x = 5, so x = 9 is a hit only if the scale reached the shape, and
    // the height of 1 comes from the object's position.
    auto inside = physics.raycast({9, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(inside) << "the grid reaches x = 10 once scaled by 2";
    EXPECT_NEAR(inside->point.y, 1.0f, 1e-4f);
    EXPECT_FALSE(physics.raycast({11, 5, 0}, {0, -1, 0}));
    EXPECT_FALSE(physics.raycast({0, -5, 0}, {0, 1, 0})) << "the underside of a terrain is not hit";
}

TEST_F(MeshColliderTest, ConvexMeshBodyRestsOnItsHull) {
    make_ground(0);
    GameObject& hull = world.create_object("Hull");
    hull.set_position({0, 3, 0});
    MeshCollider& mc = hull.add<MeshCollider>();
    mc.mesh = make_cube_mesh(0.5f);
    // The flag is in place before the first step, and so no warning about a concave mesh is
    // expected at the end.
    mc.convex = true;
    hull.add<RigidBody>();
    run_seconds(2);
    EXPECT_NEAR(hull.position().y, 0.5f, 0.03f);
    EXPECT_EQ(logged(LogLevel::Warning, "concave"), 0);
}

TEST_F(MeshColliderTest, ConcaveMeshUnderABodyIsMadeConvexWithAWarning) {
    make_ground(0);
    GameObject& hull = world.create_object("Hull");
    hull.set_position({0, 3, 0});
    hull.add<MeshCollider>().mesh = make_cube_mesh(0.5f);
    hull.add<RigidBody>();
    run_seconds(2);
    // The count is exactly one although 100 steps have run: the conversion is reported once, not
    // per step.
    EXPECT_EQ(logged(LogLevel::Warning, "MeshCollider of 'Hull' is concave but belongs to a rigid body"), 1);
    EXPECT_NEAR(hull.position().y, 0.5f, 0.03f);
}

TEST_F(MeshColliderTest, MissingMeshIsReportedAndInert) {
    GameObject& o = world.create_object("Empty");
    o.add<MeshCollider>();
    step();
    EXPECT_EQ(logged(LogLevel::Error, "MeshCollider of 'Empty' has no mesh"), 1);
    // The ray passes straight through the object's position, so a placeholder shape there would be
    // hit.
    EXPECT_FALSE(physics.raycast({0, 5, 0}, {0, -1, 0}));
}

TEST_F(MeshColliderTest, BoxFitsAMeshsBounds) {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{-1, 0, 2}, {3, 1, 4}, {0, -2, 3}};
    mesh->recalculate_bounds();
    GameObject& o = world.create_object("Shell");
    BoxCollider& box = o.add<BoxCollider>();
    box.fit_to_mesh(*mesh);
    // The vertices span -1 to 3, -2 to 1 and 2 to 4, which puts the centre at (1, -0.5, 3) and
    // makes the size (4, 3, 2).
    EXPECT_TRUE(approximately(box.center, {1, -0.5f, 3}));
    EXPECT_TRUE(approximately(box.size, {4, 3, 2}));
    const Bounds b = box.bounds();
    EXPECT_TRUE(approximately(b.min(), {-1, -2, 2}, 0.05f));
    EXPECT_TRUE(approximately(b.max(), {3, 1, 4}, 0.05f));
}

}  // namespace
}  // namespace tg::test
