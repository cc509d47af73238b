// The proving ground's slopes, driven by the static-track tank as a player drives it: the 20-degree
// ramp takes it to the top, the 30-degree slope beside it is too steep and it slides back. Its rolling
// ground, like the battlefield, is heightfield terrain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/core/test_input.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg::testing {

namespace {

TEST(ProvingGround, TheTankClimbsTheTwentyDegreeRampAndNotTheThirtyDegreeSlope) {
    struct Case {
        const char* slope;
        float x;    // the middle of the slope across
        float top;  // the height of its top above the apron
        bool climbs;
    };
    for (const Case& c : {Case{"Ramp", 0, 7.5f, true}, Case{"Steep_Ramp", -30, 7, false}}) {
        SCOPED_TRACE(c.slope);
        World world({.echo_log = false});
        TestInput& input = TestInput::install(world);
        ASSERT_TRUE(world.subsystem<SceneManager>().load_now("content/scenes/tank_proving_ground.json").ok());
        ASSERT_NE(world.find(c.slope), nullptr);
        GameObject* tank = world.find("Tank_Static");
        ASSERT_NE(tank, nullptr);
        // 4 m short of the foot of the slope, facing it, so that it climbs on its tracks, not its run-up.
        tank->set_position(Vec3{c.x, 0, 33});
        GameObject* hull = tank->find("MainBody");
        ASSERT_NE(hull, nullptr);
        Drive_Control_CS* drive = hull->get<Drive_Control_CS>();
        ASSERT_NE(drive, nullptr);
        world.step(1.0f / 60);
        for (Drive_Control_CS* d : world.find_components<Drive_Control_CS>()) d->Receive_Current_ID(drive->tank_id());
        world.run_frames(60, 1.0f / 60);
        input.set_axis("Vertical", 1);
        float highest = -1e9f;
        for (int i = 0; i < 25 * 60; ++i) {
            world.step(1.0f / 60);
            highest = std::fmax(highest, hull->position().y);
        }
        const Vec3 end = hull->position();
        std::printf("[ proving ground ] %s: highest %.2f m, after 25 s at %.2f m, %.1f m along, x %.1f\n", c.slope,
                    highest, end.y, end.z - 33, end.x);
        if (c.climbs) {
            EXPECT_GT(highest, c.top + 0.5f) << "the tank did not get onto the top";
        } else {
            // Never onto the top, and back down by at least a metre from the highest it got: it slides
            // back or stalls at the foot, whatever the throttle.
            EXPECT_LT(highest, c.top);
            EXPECT_LT(end.y, highest - 1);
        }
    }
}

// The ground vehicles drive on in the proving ground and the battle is heightfield terrain; the proving
// ground's has a ditch across the way every 50 m, a metre deep against the ground on either side.
TEST(ProvingGround, TheRollingGroundIsTerrainWithDitchesAndSoIsTheBattlefield) {
    for (const char* scene : {"content/scenes/tank_proving_ground.json", "content/scenes/battle.json"}) {
        SCOPED_TRACE(scene);
        World world({.echo_log = false});
        TestInput::install(world);
        ASSERT_TRUE(world.subsystem<SceneManager>().load_now(scene).ok());
        world.step(1.0f / 60);
        EXPECT_EQ(world.find_components<MeshCollider>().size(), 0u) << "ground collides as loose triangles";
        ASSERT_EQ(world.find_components<TerrainCollider>().size(), 1u);
    }
    World world({.echo_log = false});
    TestInput::install(world);
    ASSERT_TRUE(world.subsystem<SceneManager>().load_now("content/scenes/tank_proving_ground.json").ok());
    world.step(1.0f / 60);
    Physics& physics = world.subsystem<Physics>();
    auto ground = [&](float x, float z) {
        const auto hit = physics.raycast({x, 50, z}, {0, -1, 0}, 100);
        EXPECT_TRUE(hit && hit->collider->type().name() == std::string("TerrainCollider")) << x << ", " << z;
        return hit ? hit->point.y : 0.0f;
    };
    for (float z = -435; z < -60; z += 50)
        for (float x : {-250.0f, -100.0f, 50.0f}) {
            const float beside = (ground(x, z - 10) + ground(x, z + 10)) / 2;
            EXPECT_LT(ground(x, z), beside - 0.7f) << "no ditch at " << x << ", " << z;
        }
}

}  // namespace

}  // namespace tg::testing
