/*
 * Checks which colliders of a world are baked into the navigation mesh, and when. The tests place
 * scenery first and then give an agent a destination, because the first request triggers the bake;
 * scenery added later counts only after build_from_scene. The results are read from the agent's
 * path status and corners and from the number of warnings in the world's log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Measured on the ground plane only; no corners or a single one give 0.
float path_length(const std::vector<Vec3>& c) {
    float len = 0;
    for (size_t i = 1; i < c.size(); ++i) len += std::hypot(c[i].x - c[i - 1].x, c[i].z - c[i - 1].z);
    return len;
}

class SceneryTest : public ::testing::Test {
protected:
    void SetUp() override { world.log().set_echo(false); }

    // Here size is the full extent, not half of it: a width of 16 at x = 0 reaches from -8 to 8.
    // The collider is returned so that a test can make it a trigger or give its object a body.
    BoxCollider& box(const char* name, Vec3 pos, Vec3 size) {
        GameObject& o = world.create_object(name);
        o.set_position(pos);
        BoxCollider& b = o.add<BoxCollider>();
        b.size = size;
        return b;
    }

    NavAgent& agent_at(Vec3 p) {
        GameObject& a = world.create_object("Agent");
        a.set_position(p);
        return a.add<NavAgent>();
    }

    World world;
};

TEST_F(SceneryTest, BakesStaticBoxAndMeshCollidersOnly) {
    // One thick and centred at y = -0.5, the box has its top at y = 0, level with the quads that
    // join it at x = 20 and x = -20.
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    box("Wall", {0, 1.5f, 0}, {16, 3, 1});
    // A floor continued by a mesh collider: a quad at x = 20..40, its faces turned up.
    auto quad = std::make_shared<Mesh>();
    quad->vertices = {{20, 0, -20}, {20, 0, 20}, {40, 0, 20}, {40, 0, -20}};
    quad->indices = {0, 1, 2, 0, 2, 3};
    GameObject& m = world.create_object("Field");
    m.add<MeshCollider>().mesh = quad;
    // The same quad mirrored to x = -40..-20: the mirroring turns its faces down unless the bake turns
    // them back.
    GameObject& mirrored = world.create_object("Mirrored");
    // For the first triangle the product of its edges has y = 40 * 20 = 800, pointing up; with x
    // negated it becomes -800, pointing down.
    mirrored.set_local_scale({-1, 1, 1});
    mirrored.add<MeshCollider>().mesh = quad;
    // Neither a trigger nor a body the simulation moves is scenery: were they baked, each of these
    // walls across the whole ground would cut the north off.
    box("Trigger", {0, 1.5f, 5}, {80, 3, 1}).is_trigger = true;
    BoxCollider& crate = box("Crate", {0, 1.5f, 6}, {80, 3, 1});
    // A kinematic body is moved by code rather than by forces, yet it must be left out of the bake
    // as well.
    crate.object().add<RigidBody>().is_kinematic = true;

    NavAgent& agent = agent_at({0, 0, -10});
    // The bake happens here, so all the scenery has to be in place by now.
    ASSERT_TRUE(agent.set_destination({0, 0, 10}));
    EXPECT_EQ(agent.path_status(), PathStatus::Complete);
    EXPECT_GT(path_length(agent.corners()), 2 * std::hypot(8.5f, 10.0f) - 0.5f) << "the wall is baked";
    // The way there crosses x = 20, so a complete path also shows that the box and the quad were
    // joined without a seam.
    ASSERT_TRUE(agent.set_destination({30, 0, 0}));
    EXPECT_EQ(agent.path_status(), PathStatus::Complete) << "the mesh collider is baked";
    EXPECT_NEAR(agent.corners().back().x, 30, 0.01f);
    ASSERT_TRUE(agent.set_destination({-30, 0, 0}));
    EXPECT_EQ(agent.path_status(), PathStatus::Complete) << "the mirrored mesh collider is baked";
    EXPECT_NEAR(agent.corners().back().x, -30, 0.01f);
    EXPECT_EQ(world.log().count(LogLevel::Warning,
                                "Navigation: the scene has no static scenery to bake a "
                                "navigation mesh from; agents get no paths."),
              0);
}

TEST_F(SceneryTest, OnlyMovingBodiesMeansNoScenery) {
    // The only collider belongs to a moving body, which leaves nothing to bake.
    box("Crate", {0, 0, 0}, {10, 1, 10}).object().add<RigidBody>();
    NavAgent& agent = agent_at({0, 1, 0});
    EXPECT_FALSE(agent.set_destination({2, 1, 2}));
    EXPECT_FALSE(agent.set_destination({3, 1, 3}));
    // Two requests failed but the warning was logged once, so an agent that keeps asking does not
    // flood the log.
    EXPECT_EQ(world.log().count(LogLevel::Warning,
                                "Navigation: the scene has no static scenery to bake a "
                                "navigation mesh from; agents get no paths."),
              1);
}

TEST_F(SceneryTest, SceneryAddedAfterTheFirstBakeNeedsAnExplicitRebuild) {
    box("Ground", {0, -0.5f, 0}, {40, 1, 40});
    NavAgent& agent = agent_at({0, 0, -10});
    ASSERT_TRUE(agent.set_destination({0, 0, 10}));
    EXPECT_NEAR(path_length(agent.corners()), 20, 0.5f);
    box("Wall", {0, 1.5f, 0}, {16, 3, 1});
    ASSERT_TRUE(world.subsystem<Navigation>().build_from_scene());
    // No new destination is set: the corners are read again after the rebuild, and the detour
    // round the wall replaces the straight 20.
    EXPECT_GT(path_length(agent.corners()), 25) << "the agent re-plans on the new bake";
}

}  // namespace
}  // namespace tg
