// A vehicle that drives off the edge of its ground is reported once and stops being simulated instead of
// falling for ever.
#include <gtest/gtest.h>

#include <vector>

#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/physics.h"

namespace tg::testing {

namespace {

constexpr float kFrame = 1.0f / 60;

// Counts the warnings that contain the text, not just whether there is one, so a report repeated
// each frame fails the test.
int warnings_about(World& world, const std::string& text) {
    int n = 0;
    for (const LogLine& l : world.log().lines())
        if (l.level == LogLevel::Warning && l.text.find(text) != std::string::npos) ++n;
    return n;
}

TEST(LeavingTheScene, TankDrivenOffTheGroundIsReportedOnceAndStopped) {
    World world({.echo_log = false});
    world.subsystem<Physics>();
    GearScene s = make_gear_scene(
        world, "vehicles/medium_tank_static.json", {0, 0, 0}, 0, [](World& w) { make_flat_ground(w, 30); }, 0, 0.02f);
    ASSERT_NE(s.body, nullptr);
    s.input->set_axis("Vertical", 1);
    // Ten seconds of full throttle: time to reach the edge, fall and be stopped.
    for (int i = 0; i < 10 * 60; ++i) world.step(kFrame);
    EXPECT_EQ(warnings_about(world, "below the lowest scenery"), 1);
    // The one report names the hull by its path; its wheels and other parts raise none under that
    // path.
    EXPECT_EQ(warnings_about(world, "'" + s.hull->path() + "'"), 1);
    std::vector<Vec3> at_stop;
    const auto bodies = world.find_components<RigidBody>();
    // Filled in the order of bodies, so that the same index finds the same body below.
    for (RigidBody* rb : bodies) at_stop.push_back(rb->object().position());
    EXPECT_LT(s.hull->position().y, -90.0f);
    // Another second in which each body must keep exactly its position; one still falling would
    // move.
    for (int i = 0; i < 60; ++i) world.step(kFrame);
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i]->object().position(), at_stop[i]) << bodies[i]->object().path();
    EXPECT_EQ(warnings_about(world, "below the lowest scenery"), 1);
}

}  // namespace

}  // namespace tg::testing
