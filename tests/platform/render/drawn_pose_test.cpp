// Drawing between physics steps: a body at constant speed, drawn at 60 frames per second with a step
// of 0.02 s (one frame in six takes no step), advances by the same amount every frame; cameras and
// parts riding on it move with it; the simulation keeps its own poses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/drawn_pose.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpeed = 6;  // units per second along +Z

class DrawnPoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.time().set_fixed_delta(0.02f);
        body_obj.add<BoxCollider>();
        body = &body_obj.add<RigidBody>();
        body->use_gravity = false;
        body->angular_drag = 0;
        body->set_velocity(Vec3{0, 0, kSpeed});
        part.set_parent(&body_obj, false);
        part.set_local_position(Vec3{1, 2, 0});
        // Into the simulation, and far enough that the last two steps both moved it.
        for (int i = 0; i < 6; ++i) world.step(kFrame);
    }
    // Per-frame advance of `where` over `frames` frames.
    template <class F>
    std::vector<float> advances(int frames, F&& where) {
        std::vector<float> out;
        float last = where();
        for (int i = 0; i < frames; ++i) {
            world.step(kFrame);
            const float now = where();
            out.push_back(now - last);
            last = now;
        }
        return out;
    }

    World world{WorldSettings{1, false}};
    GameObject& body_obj = world.create_object("Body");
    GameObject& part = world.create_object("Part");
    RigidBody* body = nullptr;
};

TEST_F(DrawnPoseTest, ABodyAtConstantSpeedIsDrawnAdvancingEvenlyEveryFrame) {
    const float expected = kSpeed * kFrame;
    const auto drawn = advances(60, [&] { return drawn_position(body_obj).z; });
    for (size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected, expected * 0.01f) << "frame " << i;
    // The simulated pose itself moves in whole steps: some frames it stands still, some it jumps.
    const auto simulated = advances(60, [&] { return body_obj.position().z; });
    int still = 0;
    for (float a : simulated) still += a == 0;
    EXPECT_EQ(still, 10) << "one frame in six takes no physics step";
}

TEST_F(DrawnPoseTest, PartsAndCamerasOnTheBodyMoveWithIt) {
    const float expected = kSpeed * kFrame;
    const auto part_z = advances(30, [&] { return drawn_local_to_world(part).m[14]; });
    for (float a : part_z) EXPECT_NEAR(a, expected, expected * 0.01f);
    // A camera riding on the body behind it sees the body at the same screen point every frame.
    GameObject& cam_obj = world.create_object("Camera");
    cam_obj.set_parent(&body_obj, false);
    cam_obj.set_local_position(Vec3{0, 2, -8});
    Camera& cam = cam_obj.add<Camera>();
    world.step(kFrame);
    const Vec3 s0 = cam.world_to_screen_point(drawn_position(body_obj));
    for (int i = 0; i < 12; ++i) {
        world.step(kFrame);
        const Vec3 s = cam.world_to_screen_point(drawn_position(body_obj));
        EXPECT_NEAR(s.x, s0.x, 0.01f);
        EXPECT_NEAR(s.y, s0.y, 0.01f);
    }
}

TEST_F(DrawnPoseTest, DrawnPosesLagTheSimulationByLessThanOneStep) {
    for (int i = 0; i < 12; ++i) {
        world.step(kFrame);
        const float lag = body_obj.position().z - drawn_position(body_obj).z;
        EXPECT_GE(lag, -1e-4f);
        EXPECT_LE(lag, kSpeed * 0.02f + 1e-4f);
    }
    EXPECT_NEAR(body->velocity().z, kSpeed, 1e-4f) << "drawing does not disturb the simulation";
}

TEST_F(DrawnPoseTest, ATeleportIsDrawnAtOnceWithoutSweepingAcross) {
    world.step(kFrame);
    body_obj.set_position(Vec3{100, 0, 0});
    EXPECT_EQ(drawn_position(body_obj), (Vec3{100, 0, 0})) << "moved by script: drawn where it is";
    // After the next steps it moves on evenly from its new place.
    for (int i = 0; i < 3; ++i) {
        world.step(kFrame);
        EXPECT_NEAR(drawn_position(body_obj).x, 100, 1e-4f);
        EXPECT_GE(drawn_position(body_obj).z, -1e-4f);
        EXPECT_LE(drawn_position(body_obj).z, kSpeed * 0.1f);
    }
}

TEST_F(DrawnPoseTest, RestingAndKinematicBodiesAndLooseObjectsAreDrawnWhereTheyAre) {
    GameObject& loose = world.create_object("Loose");
    loose.set_position(Vec3{3, 4, 5});
    EXPECT_EQ(drawn_position(loose), (Vec3{3, 4, 5}));
    body->is_kinematic = true;
    world.step(kFrame);
    world.step(kFrame);
    EXPECT_EQ(drawn_position(body_obj), body_obj.position());
    EXPECT_EQ(drawn_position(part), part.position());
}

TEST_F(DrawnPoseTest, TheFractionIsHowFarGameTimeRanPastTheLastStep) {
    const Physics& physics = world.subsystem<Physics>();
    const Time& t = world.time();
    for (int i = 0; i < 12; ++i) {
        world.step(kFrame);
        const float f = physics.interpolation_fraction();
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 1);
        EXPECT_NEAR(f, float((t.now() - t.last_step_time()) / 0.02), 1e-4f);
    }
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// A body below the moving one that a script sets in place every frame (as a stabiliser does with a
// road wheel) has no interpolation of its own: it is drawn riding with the body above it.
TEST_F(DrawnPoseTest, ABodySetByScriptEveryFrameRidesWithTheBodyAboveIt) {
    GameObject& wheel = world.create_object("Wheel");
    wheel.set_parent(&body_obj, false);
    wheel.set_local_position(Vec3{0, -1, 0});
    wheel.add<SphereCollider>();
    auto& wb = wheel.add<RigidBody>();
    wb.use_gravity = false;
    wb.set_velocity(Vec3{0, 0, kSpeed});
    world.step(kFrame);
    for (int i = 0; i < 12; ++i) {
        wheel.set_local_position(Vec3{0, -1, 0});
        world.step(kFrame);
        wheel.set_local_position(Vec3{0, -1, 0});
        const Vec3 offset = drawn_position(wheel) - drawn_position(body_obj);
        EXPECT_NEAR(distance(offset, Vec3{0, -1, 0}), 0, 1e-4f);
    }
}

}  // namespace
}  // namespace tg
