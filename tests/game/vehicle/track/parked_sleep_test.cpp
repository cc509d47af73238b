// Parked vehicles let the simulation put them to sleep, and wake when driven again.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/joint.h"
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

// Parked side by side, a group of physical-track tanks falls asleep whole, as one does alone: the belt's
// sideways hold rests once the parking brake has held the hull for a while, and no tank is kept awake by its links
// settling back and forth between its wheels. Driven again, each tank's hold is back.
TEST(ParkedVehicle, ATenTankGroupOfPhysicalTracksFallsAsleepWhole) {
    const char* tank = "vehicles/medium_tank.json";
    World world({.echo_log = false});
    world.subsystem<Physics>();
    GearScene s = make_gear_scene(
        world, tank, {0, 0, 0}, 0,
        [&](World& w) {
            make_flat_ground(w);
            if (GameObject* t = load_template(w, tank))
                for (int i = 1; i < 10; ++i) {
                    GameObject& other = w.instantiate(*t, Vec3{float(i % 6) * 8.0f, 0, float(i / 6) * 12.0f}, Quat{});
                    // Not selectable: the first tank stays the player's.
                    if (auto* id = other.get<Tank_ID_Control_CS>()) id->Tank_ID = 0;
                }
        },
        0, kPhysicalBeltStep);
    ASSERT_NE(s.body, nullptr);
    s.input->set_axis("Vertical", 0);
    for (int i = 0; i < 15 * 60; ++i) world.step(kFrame);
    const Awake parked = count_awake(world);
    EXPECT_EQ(parked.bodies, 10 * 103);
    EXPECT_EQ(parked.awake, 0) << "of " << parked.bodies;
    // Every link's hold to its hull; how many of them damp.
    auto holding = [&] {
        int n = 0, damping = 0;
        for (const ConfigurableJoint* j : world.find_components<ConfigurableJoint>())
            ++n, damping += j->x_drive.damper > 0;
        return std::pair{n, damping};
    };
    EXPECT_EQ(holding(), std::pair(10 * 72, 0));
    // The current tank drives off; its links are held again, the others rest on.
    s.input->set_axis("Vertical", 1);
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    EXPECT_EQ(holding(), std::pair(10 * 72, 72));
}

}  // namespace

}  // namespace tg::testing
