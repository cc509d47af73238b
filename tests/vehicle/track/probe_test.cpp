/*
 * Steps a tank scene at 60 steps per second and prints its motion for a person to read. The hull
 * first settles for 300 steps (5 seconds), then drives for 600 steps (10 seconds) with the input
 * axis held at 1. The one assertion is that the hull exists.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "vehicle/track/running_gear_scene.h"
#include "platform/physics/joint.h"

namespace tg::testing {

TEST(Probe, MediumTankSettles) {
    World world({.echo_log = true});
    GearScene s = make_gear_scene(world, "vehicles/medium_tank.json");
    ASSERT_NE(s.hull, nullptr);
    for (int i = 0; i < 300; ++i) {
        world.step(1.0f / 60);
        // Prints every half second, starting right after the first step.
        if (i % 30 == 0)
            std::printf("t=%.2f hull y=%.3f pitch=%.2f roll=%.2f v=%.2f\n", world.time().now(), s.hull->position().y,
                        s.pitch(), s.roll(), s.forward_speed());
    }
    for (const char* n : {"Create_RoadWheel/Suspension_L_1", "Create_RoadWheel/Suspension_L_3", "Create_RoadWheel/Suspension_R_5"}) {
        GameObject* a = s.hull->find(n);
        std::printf("%s angle %.2f\n", n, a->get<HingeJoint>()->angle());
    }
    for (const char* n : {"Create_RoadWheel/RoadWheel_L_1", "Create_SprocketWheel/SprocketWheel_L", "Create_TrackBelt/TrackBelt_L_1"}) {
        GameObject* a = s.hull->find(n);
        std::printf("%s pos %.3f %.3f %.3f\n", n, a->position().x, a->position().y, a->position().z);
    }
    // Set once before the loop, so the settling phase above runs without this input.
    s.input->set_axis("Vertical", 1);
    for (int i = 0; i < 600; ++i) {
        world.step(1.0f / 60);
        if (i % 60 == 0)
            std::printf("t=%.2f hull y=%.3f z=%.2f pitch=%.2f roll=%.2f v=%.2f\n", world.time().now(), s.hull->position().y,
                        s.hull->position().z, s.pitch(), s.roll(), s.forward_speed());
    }
}

}  // namespace tg::testing
