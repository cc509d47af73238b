// Heightfield terrain: the collider matches the heightfield mesh it is built from, carries bodies, and
// refuses what it cannot be.
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/physics_fixture.h"
#include "platform/render/primitives.h"
#include "platform/world/mesh.h"

namespace tg::test {
namespace {

using TerrainTest = PhysicsTest;

float hills(float x, float z) { return 2.0f * std::sin(x * 0.15f) * std::cos(z * 0.11f) + 0.05f * x; }

// The terrain and a triangle-mesh collider of the same mesh, side by side, answer rays alike: what is
// drawn (the mesh) is what the terrain collides with, also moved and scaled.
TEST_F(TerrainTest, RaysHitTheSameSurfaceAsTheMeshItIsBuiltFrom) {
    const MeshPtr mesh = make_heightfield(hills, {60, 4, 40}, 31, 21);
    struct Case {
        Vec3 position, scale;
    };
    for (const Case c : {Case{{0, 0, 0}, {1, 1, 1}}, Case{{-30, -3, 12}, {1.5f, 0.5f, 2}}}) {
        World w{WorldSettings{1, false}};
        Physics& p = w.subsystem<Physics>();
        GameObject& terrain = w.create_object("Terrain");
        terrain.set_position(c.position);
        terrain.set_local_scale(c.scale);
        terrain.add<TerrainCollider>().mesh = mesh;
        GameObject& twin = w.create_object("Twin");
        twin.set_position(c.position + Vec3{500, 0, 0});
        twin.set_local_scale(c.scale);
        twin.add<MeshCollider>().mesh = mesh;
        w.step(kStep);
        for (float x = 0.7f; x < 60; x += 3.1f)
            for (float z = 0.3f; z < 40; z += 2.7f) {
                const Vec3 at = c.position + Vec3{x * c.scale.x, 50, z * c.scale.z};
                auto a = p.raycast(at, {0, -1, 0});
                auto b = p.raycast(at + Vec3{500, 0, 0}, {0, -1, 0});
                ASSERT_TRUE(a && b) << x << ", " << z;
                EXPECT_EQ(a->object.get(), &terrain);
                EXPECT_NEAR(a->point.y, b->point.y, 2e-3f) << x << ", " << z;
                EXPECT_GT(a->normal.y, 0.5f);
            }
    }
}

// Bodies stand and roll on it; a ball let go on a slope rolls down it and stays on the surface.
TEST_F(TerrainTest, CarriesBodiesAndABallRollsDownhill) {
    const MeshPtr mesh = make_heightfield([](float x, float) { return 0.3f * x; }, {40, 12, 20}, 21, 11);
    world.create_object("Terrain").add<TerrainCollider>().mesh = mesh;
    RigidBody& crate = make_body_box("Crate", {30, 10, 5}, {1, 1, 1});
    crate.object().get<BoxCollider>()->material.static_friction = 1;
    crate.object().get<BoxCollider>()->material.dynamic_friction = 1;
    RigidBody& ball = make_ball("Ball", {20, 7, 10}, 0.5f);
    float lowest_gap = 1e9f;
    for (int i = 0; i < int(3 / kStep); ++i) {
        step();
        const Vec3 b = ball.object().position();
        lowest_gap = std::fmin(lowest_gap, b.y - 0.5f - 0.3f * b.x);
    }
    EXPECT_LT(ball.object().position().x, 15.0f);
    EXPECT_GT(lowest_gap, -0.05f) << "the ball sank into the slope";
    const Vec3 c = crate.object().position();
    EXPECT_NEAR(c.y, 0.3f * c.x + 0.5f / std::cos(std::atan(0.3f)), 0.1f);
}

// Thin plates (a track link's size) lying on the ground, each with a road wheel's weight dropped on
// it, stay on the surface: ground has a solid side, where a lone triangle lets a plate squeezed past its
// middle be pushed out below.
TEST_F(TerrainTest, ThinPlatesUnderHeavyWheelsStayOnTheSurface) {
    const MeshPtr mesh = make_heightfield(hills, {60, 4, 40}, 31, 21);
    world.create_object("Terrain").add<TerrainCollider>().mesh = mesh;
    struct Case {
        Vec3 at;
        float mass;    // of the wheel
        float height;  // it falls from, above the plate
    };
    const Case cases[] = {
        {{10.3f, 0, 10.7f}, 2500, 0.5f}, {{21.1f, 0, 19.9f}, 5000, 1.0f},  {{33.0f, 0, 8.0f}, 10000, 2.0f},
        {{44.6f, 0, 30.2f}, 5000, 3.0f}, {{52.0f, 0, 20.0f}, 20000, 1.0f},
    };
    std::vector<RigidBody*> plates;
    for (const Case& c : cases) {
        const float ground = hills(c.at.x, c.at.z);
        RigidBody& plate = make_body_box("Plate", {c.at.x, ground + 0.05f, c.at.z}, {0.5f, 0.06f, 0.3f}, 34);
        plates.push_back(&plate);
        make_ball("Wheel", {c.at.x, ground + 0.5f + c.height, c.at.z}, 0.4f, c.mass);
    }
    float deepest = -1e9f;
    for (int i = 0; i < int(2 / kStep); ++i) {
        step();
        for (RigidBody* plate : plates) {
            const Vec3 p = plate->object().position();
            for (const RaycastHit& hit : physics.raycast_all(p + Vec3{0, 20, 0}, {0, -1, 0}, 40))
                if (!hit.rigidbody) {
                    deepest = std::fmax(deepest, hit.point.y - p.y);
                    break;
                }
        }
    }
    EXPECT_LT(deepest, 0.03f) << "a plate's middle went under the surface";
}

// A box wider than a sharp ridge comes to rest on the ridge's crest, which pokes into its underside
// between its corners, rather than sinking over it until its corners reach the slopes.
TEST_F(TerrainTest, ABoxWiderThanARidgeRestsOnItsCrest) {
    const MeshPtr mesh = make_heightfield([](float x, float) { return 3 - std::fabs(x - 20); }, {40, 3, 20}, 21, 11);
    world.create_object("Terrain").add<TerrainCollider>().mesh = mesh;
    RigidBody& slab = make_body_box("Slab", {20, 4, 10}, {4, 0.5f, 3}, 2000);
    float lowest = 1e9f;
    for (int i = 0; i < int(2 / kStep); ++i) {
        step();
        lowest = std::fmin(lowest, slab.object().position().y);
    }
    // Resting on the crest (3 m) its middle is 0.25 m above it; balanced there or tipped onto a slope,
    // it never sinks past the crest.
    EXPECT_GT(lowest, 3.0f) << "the crest went into the slab";
}

TEST_F(TerrainTest, RefusesWhatIsNotAStaticHeightfield) {
    GameObject& box = world.create_object("BoxTerrain");
    box.add<TerrainCollider>().mesh = tg::make_box({4, 1, 4});
    GameObject& moving = world.create_object("MovingTerrain");
    moving.add<TerrainCollider>().mesh = make_heightfield(hills, {10, 1, 10}, 5, 5);
    moving.add<RigidBody>();
    step();
    EXPECT_EQ(logged(LogLevel::Error, "TerrainCollider of 'BoxTerrain' has a mesh that is not a heightfield grid"), 1);
    EXPECT_EQ(logged(LogLevel::Error, "TerrainCollider of 'MovingTerrain' has a rigid body above it"), 1);
    EXPECT_FALSE(physics.raycast({0, 10, 0}, {0, -1, 0}).has_value());
}

}  // namespace
}  // namespace tg::test
