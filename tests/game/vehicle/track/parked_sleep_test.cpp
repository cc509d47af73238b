// Parked vehicles let the simulation put them to sleep, and wake when driven again.
#include <gtest/gtest.h>

#include <string>

#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"

namespace tg::testing {

namespace {

constexpr float kFrame = 1.0f / 60;

struct Awake {
    int awake = 0, bodies = 0;
};

Awake count_awake(World& world) {
    Awake a;
    for (RigidBody* rb : world.find_components<RigidBody>()) {
        ++a.bodies;
        if (!rb->is_sleeping()) ++a.awake;
    }
    return a;
}

TEST(ParkedVehicle, FallsAsleepAndWakesWhenDriven) {
    struct Case {
        std::string vehicle;
        float step;
    };
    for (const Case& c :
         {Case{"vehicles/medium_tank_static.json", 0.02f}, Case{"vehicles/medium_tank_scroll.json", 0.02f},
          Case{"vehicles/medium_tank.json", kPhysicalBeltStep}}) {
        SCOPED_TRACE(c.vehicle);
        World world({.echo_log = false});
        world.subsystem<Physics>();
        GearScene s = make_gear_scene(world, c.vehicle, {0, 0, 0}, 0, c.step);
        ASSERT_NE(s.body, nullptr);
        s.input->set_axis("Vertical", 0);
        for (int i = 0; i < 15 * 60; ++i) world.step(kFrame);
        const Awake parked = count_awake(world);
        EXPECT_EQ(parked.awake, 0) << "of " << parked.bodies;
        const Vec3 at_rest = s.hull->position();
        s.input->set_axis("Vertical", 1);
        for (int i = 0; i < 3 * 60; ++i) world.step(kFrame);
        EXPECT_GT(length(s.hull->position() - at_rest), 5.0f);
        EXPECT_EQ(count_awake(world).awake, parked.bodies);
    }
}

}  // namespace

}  // namespace tg::testing
