#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

// Counts joint breaks on its object.
struct BreakListener : Component {
    int breaks = 0;
    float force = 0;
    void on_joint_break(float f) override { ++breaks, force = f; }
};

struct Puller : Component {
    Vec3 force;
    void on_physics_step() override {
        if (auto* rb = object().get<RigidBody>()) rb->add_force(force);
    }
};

using JointTest = PhysicsTest;

struct SpringCase {
    float target;
};
class HingeSpringTest : public PhysicsTest, public ::testing::WithParamInterface<SpringCase> {};

TEST_P(HingeSpringTest, SpringSettlesAtItsTargetAngle) {
    // A door on a vertical hinge: gravity does not turn it, only the spring does.
    RigidBody& door = make_body_box("Door", {0.5f, 2, 0}, {1, 2, 0.1f}, 5);
    HingeJoint& hinge = door.object().add<HingeJoint>();
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 1, 0};
    hinge.use_spring = true;
    hinge.spring = {40, 4, GetParam().target};
    run_seconds(6);
    EXPECT_NEAR(hinge.angle(), GetParam().target, 1.0f);
    // A positive angle is a positive turn about the axis: about +Y, to the right.
    const float yaw = delta_angle(0, door.object().euler_angles().y);
    EXPECT_NEAR(yaw, GetParam().target, 1.0f);
    // The door turned about its hinge line, which stays where it was.
    const Vec3 hinge_point = door.object().transform_point({-0.5f, 0, 0});
    EXPECT_TRUE(approximately(hinge_point, {0, 2, 0}, 0.01f));
    EXPECT_LT(std::fabs(hinge.velocity()), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Targets, HingeSpringTest, ::testing::Values(SpringCase{30}, SpringCase{-45}, SpringCase{0}));

TEST_F(JointTest, HingeLimitsAndMotor) {
    RigidBody& arm = make_body_box("Arm", {0.5f, 5, 0}, {1, 0.1f, 0.1f});
    arm.use_gravity = false;
    HingeJoint& hinge = arm.object().add<HingeJoint>();
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 0, 1};
    hinge.use_motor = true;
    hinge.motor = {90, 50, false};
    step(10);
    EXPECT_NEAR(hinge.velocity(), 90.0f, 2.0f) << "the motor drives at its target speed";
    EXPECT_GT(hinge.angle(), 0.0f) << "in the positive sense";
    hinge.use_limits = true;
    hinge.limits = {-20, 40};
    run_seconds(2);
    EXPECT_NEAR(hinge.angle(), 40.0f, 1.5f) << "held at the upper limit";
}

// A plain-axle hinge with nothing acting about its axis is built as the plain hinge; one with a wide
// limit that it never reaches stays six-degree. Both spin the same wheel the same way: the angle and speed they read,
// where the axle stays, and the turn of the wheel. Setting a spring later makes the plain one six-degree.
TEST_F(JointTest, PlainHingeReadsAndHoldsLikeTheSixDegreeOne) {
    struct Wheel {
        RigidBody* body;
        HingeJoint* hinge;
    };
    auto make = [&](const char* name, float x, bool limited) {
        RigidBody& w = make_body_box(name, {x, 3, 0}, {0.6f, 0.6f, 0.2f}, 20);
        HingeJoint& h = w.object().add<HingeJoint>();
        h.anchor = {0, 0, 0};
        h.axis = {0, 0, 1};
        h.use_limits = limited;
        h.limits = {-179, 179};
        h.plain_axle = true;
        w.max_angular_velocity = 50;
        return Wheel{&w, &h};
    };
    const Wheel plain = make("Plain", 0, false), six = make("Six", 3, true);
    step(1);
    for (const Wheel& w : {plain, six}) w.body->set_angular_velocity({0, 0, 1.5f});
    for (int i = 0; i < 40; ++i) {
        step(1);
        ASSERT_NEAR(plain.hinge->angle(), six.hinge->angle(), 0.5f) << "step " << i;
        ASSERT_NEAR(plain.hinge->velocity(), six.hinge->velocity(), 0.5f) << "step " << i;
    }
    EXPECT_GT(plain.hinge->angle(), 20.0f) << "a positive turn about the axis reads positive";
    EXPECT_GT(plain.hinge->velocity(), 0.9f * 1.5f * kRad2Deg) << "slowed by nothing but its angular drag";
    // Gravity pulls on both axles the whole time; neither sags.
    EXPECT_TRUE(approximately(plain.body->object().position(), {0, 3, 0}, 0.01f));
    EXPECT_TRUE(approximately(six.body->object().position(), {3, 3, 0}, 0.01f));
    plain.hinge->use_spring = true;
    plain.hinge->spring = {400, 40, 0};
    run_seconds(4);
    EXPECT_NEAR(plain.hinge->angle(), 0.0f, 2.0f) << "the spring set later pulls the wheel back";
}

TEST_F(JointTest, LoadedJointBreaksAtItsBreakForceAndCallsBackOnce) {
    // A 2 kg weight hangs from the world: the joint carries 19.62 N.
    RigidBody& weight = make_body_box("Weight", {0, 5, 0}, {0.5f, 0.5f, 0.5f}, 2);
    HingeJoint& hinge = weight.object().add<HingeJoint>();
    hinge.anchor = {0, 0.5f, 0};
    hinge.break_force = 25;
    BreakListener& listener = weight.object().add<BreakListener>();
    Puller& puller = weight.object().add<Puller>();
    run_seconds(1);
    EXPECT_EQ(listener.breaks, 0);
    EXPECT_NEAR(weight.object().position().y, 5.0f, 0.01f);
    EXPECT_NEAR(hinge.current_force().y, 19.62f, 0.5f) << "the joint holds the weight up";
    puller.force = {0, -10, 0};  // now 29.6 N
    run_seconds(0.2f);
    EXPECT_EQ(listener.breaks, 1);
    EXPECT_GT(listener.force, 25.0f);
    EXPECT_LT(listener.force, 35.0f);
    EXPECT_EQ(weight.object().get<HingeJoint>(), nullptr) << "the broken joint is gone";
    run_seconds(1);
    EXPECT_EQ(listener.breaks, 1);
    EXPECT_LT(weight.object().position().y, 2.0f) << "and the weight falls";
}

TEST_F(JointTest, BreakTorqueCountsTheTorqueAtTheAnchor) {
    // A horizontal beam held at one end by a fixed joint: 1 kg at 1 m carries about 9.81 N m.
    RigidBody& beam = make_body_box("Beam", {1, 5, 0}, {2, 0.1f, 0.1f}, 1);
    FixedJoint& weld = beam.object().add<FixedJoint>();
    weld.anchor = {-1, 0, 0};
    weld.break_torque = 12;
    BreakListener& listener = beam.object().add<BreakListener>();
    run_seconds(0.5f);
    EXPECT_EQ(listener.breaks, 0);
    EXPECT_NEAR(length(weld.current_torque()), 9.81f, 0.5f);
    beam.mass = 1.5f;
    run_seconds(0.5f);
    EXPECT_EQ(listener.breaks, 1);
}

TEST_F(JointTest, JointBreakingAndDestroyedInItsCallbackLeavesNoDanglingState) {
    struct Destroyer : Component {
        void on_joint_break(float) override { world().destroy_now(object()); }
    };
    std::vector<Ref<GameObject>> links;
    RigidBody* prev = nullptr;
    for (int i = 0; i < 6; ++i) {
        RigidBody& link = make_body_box("Link", {float(i), 8, 0}, {0.9f, 0.2f, 0.2f});
        HingeJoint& h = link.object().add<HingeJoint>();
        h.connected_body = prev;
        h.anchor = {-0.5f, 0, 0};
        h.axis = {0, 0, 1};
        h.break_force = i == 3 ? 5.0f : kInfinity;
        if (i == 3) link.object().add<Destroyer>();
        links.emplace_back(&link.object());
        prev = &link;
    }
    run_seconds(1);
    EXPECT_FALSE(links[3]);
    EXPECT_EQ(physics.joint_count(), 4) << "the joint of link 4 lost its partner and stops acting";
    run_seconds(1);
    EXPECT_LT(links[5]->position().y, 0.0f) << "the loose end falls";
}

TEST_F(JointTest, RemovingAJointByScriptReleasesTheBody) {
    RigidBody& weight = make_body_box("Weight", {0, 5, 0}, {0.5f, 0.5f, 0.5f});
    HingeJoint& hinge = weight.object().add<HingeJoint>();
    hinge.anchor = {0, 0.5f, 0};
    run_seconds(0.5f);
    EXPECT_NEAR(weight.object().position().y, 5.0f, 0.01f);
    world.destroy_now(hinge);
    run_seconds(0.5f);
    EXPECT_LT(weight.object().position().y, 4.0f);
    EXPECT_EQ(physics.joint_count(), 0);
}

TEST_F(JointTest, JointWithoutABodyIsReportedAndInert) {
    GameObject& o = make_box("Loose", {0, 1, 0}, {1, 1, 1});
    o.add<HingeJoint>();
    step(3);
    EXPECT_EQ(logged(LogLevel::Error, "HingeJoint of 'Loose' needs an enabled RigidBody"), 1);
    o.add<RigidBody>();
    step();
    EXPECT_EQ(physics.joint_count(), 1) << "it starts working once its object has a body";
}

TEST_F(JointTest, ConfigurableJointSteersAnAxle) {
    RigidBody& hull = make_body_box("Hull", {0, 5, 0}, {2, 0.5f, 3}, 50);
    hull.use_gravity = false;
    hull.is_kinematic = true;
    GameObject& knuckle = make_box("Knuckle", {1.2f, 5, 1}, {0.2f, 0.2f, 0.2f}, Quat::identity(), &hull.object());
    RigidBody& krb = knuckle.add<RigidBody>();
    krb.use_gravity = false;
    ConfigurableJoint& j = knuckle.add<ConfigurableJoint>();
    j.connected_body = &hull;
    j.axis = {1, 0, 0};
    j.secondary = {0, 1, 0};
    j.x_motion = j.y_motion = j.z_motion = JointMotion::Locked;
    j.angular_x_motion = j.angular_z_motion = JointMotion::Locked;
    j.angular_y_motion = JointMotion::Limited;
    j.angular_y_limit = 40;
    j.angular_y_drive = {200, 20};
    j.target_angles = {0, 25, 0};
    run_seconds(3);
    EXPECT_NEAR(delta_angle(0, knuckle.local_euler_angles().y), 25.0f, 1.5f);
    EXPECT_TRUE(approximately(knuckle.local_position(), {1.2f, 0, 1}, 0.01f)) << "position locked";
    j.target_angles = {0, 60, 0};
    run_seconds(3);
    EXPECT_NEAR(delta_angle(0, knuckle.local_euler_angles().y), 40.0f, 1.5f) << "stops at the limit";
}

}  // namespace
}  // namespace tg::test

namespace tg::test {

// A long chain of hinged links carrying a heavy load, as a track belt does. The iterative solver never
// holds forty links quite rigid, but each step must take back most of the drift: with Bullet's default
// correction of a fifth per step the chain hangs 1.7 m longer, here under half a metre.
TEST_F(JointTest, LongHingeChainUnderLoadHoldsTogether) {
    constexpr int kLinks = 40;
    constexpr float kPitch = 0.3f;
    std::vector<RigidBody*> links;
    for (int i = 0; i < kLinks; ++i) {
        RigidBody& link = make_body_box("Link", {0, -kPitch * (float(i) + 0.5f), 0}, {0.5f, kPitch * 0.9f, 0.06f}, 30);
        HingeJoint& hinge = link.object().add<HingeJoint>();
        hinge.axis = {1, 0, 0};
        hinge.anchor = {0, kPitch / 2, 0};
        if (!links.empty()) hinge.connected_body = links.back();
        links.push_back(&link);
    }
    // A quarter tonne at the end, solved with the iterations a vehicle's hull asks for.
    links.back()->mass = 250;
    links.back()->solver_iterations = 14;
    run_seconds(3);
    const float length = -links.back()->object().position().y - kPitch / 2;
    const float stretch = length - kPitch * (kLinks - 1);
    std::printf("[ joints ] a chain of %d links under 2.5 kN stretches by %.3f m\n", kLinks, stretch);
    EXPECT_LT(stretch, 0.6f);
}

}  // namespace tg::test

namespace tg::test {
namespace {

// Each island is solved with its own bodies' iteration request: a hanging chain that asks for few
// iterations stretches more than its twin that asks for many, even while another body in the scene
// asks for many too.
TEST_F(JointTest, EachIslandUsesItsOwnSolverIterations) {
    auto chain = [&](float x, int iterations) {
        RigidBody* above = nullptr;
        RigidBody* last = nullptr;
        for (int i = 0; i < 12; ++i) {
            RigidBody& link = make_body_box("Link", {x, 20 - 0.5f * float(i), 0}, {0.2f, 0.5f, 0.2f}, i == 11 ? 50 : 1);
            link.solver_iterations = iterations;
            HingeJoint& j = link.object().add<HingeJoint>();
            j.anchor = {0, 0.25f, 0};
            j.axis = {1, 0, 0};
            if (above) j.connected_body = Ref<RigidBody>(above);
            above = last = &link;
        }
        return last;
    };
    RigidBody* loose = chain(0, 2);
    RigidBody* stiff = chain(10, 60);
    make_body_box("Crate", {20, 20, 0}, {1, 1, 1}).solver_iterations = 60;
    run_seconds(2);
    const float loose_drop = 20 - 5.5f - loose->object().position().y;
    const float stiff_drop = 20 - 5.5f - stiff->object().position().y;
    EXPECT_GT(loose_drop, stiff_drop * 2 + 0.01f) << loose_drop << " vs " << stiff_drop;
    EXPECT_EQ(physics.solver_iterations(), 60);
}

}  // namespace
}  // namespace tg::test

namespace tg::test {
namespace {

// A limited hinge with neither spring nor motor: the angle sign, the limit and the anchor hold, and a
// motor switched on later drives it from the same zero angle.
TEST_F(JointTest, HingeWithoutSpringOrMotorKeepsLimitsAngleAndAnchorAndTakesAMotorLater) {
    RigidBody& arm = make_body_box("Arm", {0.5f, 5, 0}, {1, 0.1f, 0.1f});
    HingeJoint& hinge = arm.object().add<HingeJoint>();
    hinge.anchor = {-0.5f, 0, 0};
    hinge.axis = {0, 0, 1};
    hinge.use_limits = true;
    hinge.limits = {-20, 45};
    run_seconds(3);
    // Gravity turns the arm down, a negative turn about +Z, until the lower limit holds it.
    EXPECT_NEAR(hinge.angle(), -20, 1.5f);
    EXPECT_NEAR(delta_angle(0, arm.object().euler_angles().z), -20, 1.5f);
    EXPECT_TRUE(approximately(arm.object().transform_point({-0.5f, 0, 0}), {0, 5, 0}, 0.01f));
    EXPECT_LT(std::fabs(hinge.velocity()), 1.0f);
    hinge.use_motor = true;
    hinge.motor = {60, 500, false};
    step(10);
    EXPECT_NEAR(hinge.velocity(), 60, 10);
    run_seconds(2);
    EXPECT_NEAR(hinge.angle(), 45, 1.5f);
    EXPECT_NEAR(delta_angle(0, arm.object().euler_angles().z), 45, 1.5f);
}

}  // namespace
}  // namespace tg::test
