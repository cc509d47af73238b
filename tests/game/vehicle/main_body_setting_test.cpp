// The hull settings: the vehicle layers' collision rules, the hull body's tuning, the introduction to
// the hull's tree and the soft landing, on real hulls in a real physics world.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "platform/nav/nav_obstacle.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

// Records who sent the introduction and how often, so a test can tell a message that never came
// from one that came twice.
struct MainScript_Probe : Component {
    Ref<MainBody_Setting_CS> got;
    int calls = 0;
    void Get_MainScript(Ref<MainBody_Setting_CS> s) {
        got = s;
        ++calls;
    }
};
// The handler is registered under its name as a string, and that string has to match the message
// name for the probe to be called.
TG_COMPONENT(MainScript_Probe, "MainScript_Probe") { t.handler<&MainScript_Probe::Get_MainScript>("Get_MainScript"); }

namespace {

class MainBodySettingTest : public ::testing::Test {
protected:
    struct Hull {
        GameObject* top;
        GameObject* hull;
        RigidBody* body;
        MainBody_Setting_CS* settings;
    };
    // `setup` runs on the new components before their creation callbacks.
    template <class F>
    Hull hull(F setup) {
        // Edit phases nest: a test may open one round this call, and the creation callbacks then
        // wait for the outer end. That lets it add more objects to the tree before the hull
        // settings start.
        world.begin_edit();
        Hull h;
        h.top = &world.create_object("Tank");
        h.hull = &world.create_object("MainBody", h.top);
        h.hull->set_position(Vec3{0, 3, 0});
        h.body = &h.hull->add<RigidBody>();
        h.body->mass = 2000;
        h.hull->add<BoxCollider>().size = Vec3{2.4f, 1.2f, 6.5f};
        h.settings = &h.hull->add<MainBody_Setting_CS>();
        setup(h);
        world.end_edit();
        return h;
    }
    Hull hull() {
        return hull([](Hull&) {});
    }

    // The log is still recorded with the echo off, so the tests can search it for messages.
    World world{{.seed = 1, .echo_log = false}};
};

TEST_F(MainBodySettingTest, TheVehicleLayersGetTheirCollisionRules) {
    auto& physics = world.subsystem<Physics>();
    // Layers 9 and 3 must collide again afterwards, so this pair shows that the settings also
    // clear an old rule, not just add new ones. The 11 with 11 pair below does the same.
    physics.ignore_layer_collision(9, 3);  // whatever the project's matrix said before
    physics.ignore_layer_collision(11, 11);
    // Two hulls, so the rules are applied twice and the second pass must leave the same table as
    // the first.
    hull();
    hull();
    // The expected table: 9 ignores 9, 10 and 11 but meets 0 to 8; 10 ignores all twelve layers;
    // 11 ignores 9 and 10 but meets 0 to 8 and itself.
    for (int layer = 0; layer <= 11; ++layer) {
        EXPECT_EQ(physics.layer_collision_ignored(9, layer), layer >= 9) << "9 and " << layer;
        EXPECT_TRUE(physics.layer_collision_ignored(10, layer)) << "10 and " << layer;
        EXPECT_EQ(physics.layer_collision_ignored(11, layer), layer == 9 || layer == 10) << "11 and " << layer;
    }
}

TEST_F(MainBodySettingTest, TheHullBodyGetsItsSolverIterationsAndTheTreeItsIntroduction) {
    world.begin_edit();
    GameObject& outside = world.create_object("Outside");
    auto& stranger = outside.add<MainScript_Probe>();
    // SIC is set in the setup callback because the body's iteration count is expected as soon as
    // the edit phase ends, with no step in between.
    Hull h = hull([&](Hull& x) { x.settings->SIC = 20; });
    GameObject& wheel = world.create_object("Wheel", h.hull);
    auto& below = wheel.add<MainScript_Probe>();
    // One probe above the hull and one in another tree: both must stay at zero calls, since the
    // introduction goes down from the hull and nowhere else.
    auto& above = h.top->add<MainScript_Probe>();
    world.end_edit();
    EXPECT_EQ(h.body->solver_iterations, 20);
    EXPECT_EQ(below.calls, 1);
    EXPECT_EQ(below.got.get(), h.settings);
    EXPECT_EQ(above.calls, 0);
    EXPECT_EQ(stranger.calls, 0);
    world.step(0.02f);
    // The world-wide count is a lower bound: after a step it must be at least what this body asks
    // for.
    EXPECT_GE(world.subsystem<Physics>().solver_iterations(), 20);
}

TEST_F(MainBodySettingTest, OnlyAKinematicHullCarvesTheNavigationMesh) {
    Hull parked = hull([](Hull& h) { h.body->is_kinematic = true; });
    // The second hull differs from the first only in not being kinematic, so the missing obstacle
    // at the end can only come from that.
    Hull rolling = hull();
    auto* obstacle = parked.hull->get<NavObstacle>();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_TRUE(obstacle->carving);
    EXPECT_FLOAT_EQ(obstacle->carving_move_threshold, 1);
    EXPECT_EQ(rolling.hull->get<NavObstacle>(), nullptr);
}

TEST_F(MainBodySettingTest, ASoftLandingFallsWithoutTippingAndThenClearsEveryFreeze) {
    // The ground's top face is at y = 0.5 and the unturned hull box would end at 3 - 0.6 = 2.4, so
    // the hull starts well clear and contact doesn't level it at the start.
    world.create_object("Ground").add<BoxCollider>().size = Vec3{100, 1, 100};
    Hull h = hull([](Hull& x) {
        x.settings->Soft_Landing_Flag = true;
        x.body->drag = 0.3f;
        // This freeze would hold the hull in the air if it were kept. The landing replaces it with
        // FreezeRotation, and at the end clears it instead of putting it back, unlike the drag,
        // which returns to 0.3.
        x.body->constraints = RigidbodyConstraints::FreezePositionY;
        x.hull->set_euler_angles(Vec3{0, 0, 10});  // dropped with a list
    });
    EXPECT_FLOAT_EQ(h.body->drag, 20);
    EXPECT_EQ(h.body->constraints, RigidbodyConstraints::FreezeRotation);
    // The spin and the torque would each turn a free body; with the rotation frozen, the 10-degree
    // list has to survive both.
    h.body->set_angular_velocity(Vec3{0, 0, 3});
    h.body->add_torque(Vec3{50000, 0, 0});
    const float y0 = h.hull->position().y;
    world.run_frames(50, 0.02f);  // 1 s of the 1.5 s landing
    EXPECT_LT(h.hull->position().y, y0 - 0.1f);
    EXPECT_NEAR(h.hull->euler_angles().z, 10, 0.01f);
    // Compared as an angle difference, because a tiny negative tilt may read as nearly 360
    // degrees.
    EXPECT_NEAR(delta_angle(0, h.hull->euler_angles().x), 0, 0.01f);
    // 50 + 30 frames of 0.02 s make 1.6 s, just past the end of the landing.
    world.run_frames(30, 0.02f);
    EXPECT_FLOAT_EQ(h.body->drag, 0.3f);
    EXPECT_EQ(h.body->constraints, RigidbodyConstraints::None);
}

TEST_F(MainBodySettingTest, WithoutSoftLandingTheBodyIsLeftAlone) {
    Hull h = hull([](Hull& x) {
        x.body->drag = 0.3f;
        x.body->constraints = RigidbodyConstraints::FreezePositionY;
    });
    // 2 s, longer than the 1.5 s landing, so a late reset of drag or constraints would show up
    // too.
    world.run_frames(100, 0.02f);
    EXPECT_FLOAT_EQ(h.body->drag, 0.3f);
    EXPECT_EQ(h.body->constraints, RigidbodyConstraints::FreezePositionY);
}

TEST_F(MainBodySettingTest, ANonFiniteLandingTimeEndsTheLandingAtOnce) {
    Hull h = hull([](Hull& x) {
        x.settings->Soft_Landing_Flag = true;
        // Any ordering comparison with NaN is false, so a landing timed against it could fail to
        // end. Two frames must be enough to finish it.
        x.settings->Landing_Time = std::nanf("");
    });
    world.run_frames(2, 0.02f);
    EXPECT_EQ(h.body->constraints, RigidbodyConstraints::None);
    // The setup left the drag alone, so the value put back is the body's own 0 and not the
    // landing's 20.
    EXPECT_FLOAT_EQ(h.body->drag, 0);
    EXPECT_TRUE(world.log().contains(
        LogLevel::Error,
        "MainBody_Setting_CS on 'Tank/MainBody': Landing_Time must be a finite number; the landing ends at once."));
}

TEST_F(MainBodySettingTest, AHullWithoutARigidBodyIsReported) {
    GameObject& bare = world.create_object("Bare");
    world.begin_edit();
    // Built by hand, since the fixture's hull() would add a rigid body.
    bare.add<MainBody_Setting_CS>();
    world.end_edit();
    EXPECT_TRUE(
        world.log().contains(LogLevel::Error, "MainBody_Setting_CS on 'Bare' finds no rigid body on the hull."));
}

}  // namespace
}  // namespace tg
