/*
 * Checks how rigid bodies respond to forces, drag, limits, constraints, sleep, teleports and
 * changes of hierarchy. Each test builds a small scene, steps it and compares poses and velocities
 * with values worked out by hand, often with gravity off so that a single effect shows. Data
 * passes both ways between object and body: a step writes the simulated pose to the object, and a
 * script's move of the object is taken over by the body at the next step. Fields such as drag and
 * mass are judged after a step, whereas an impulse shows in the velocity at once.
 */
#include <cmath>
#include <limits>

#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

using RigidBodyTest = PhysicsTest;

TEST_F(RigidBodyTest, BallRollsDownASlopeAndComesToRest) {
    make_ground(0);
    // A 15 degree ramp falling towards +X onto the floor.
    make_box("Ramp", {-4, 1.0f, 0}, {8, 0.2f, 4}, euler(0, 0, -15));
    RigidBody& ball = make_ball("Ball", {-7, 3.0f, 0}, 0.25f);
    // Rolling alone takes little energy out of a ball on a flat floor; the angular drag is what
    // lets it stop and sleep within the time given.
    ball.angular_drag = 3;
    const float start_y = 3.0f;
    bool rolled = false;
    for (int i = 0; i < 150; ++i) {
        step();
        // With the default limit of 7 radians per second the surface speed tops out at 7 * 0.25 =
        // 1.75, so a match within a tenth is possible only while v is between 1 and about 1.94.
        // The flag therefore stays set once any step has matched.
        const float v = length(ball.velocity());
        // While it runs down, it rolls: the surface speed matches the speed of its centre.
        if (v > 1.0f && std::fabs(length(ball.angular_velocity()) * 0.25f - v) < 0.1f * v) rolled = true;
    }
    EXPECT_TRUE(rolled);
    run_seconds(20);
    EXPECT_LT(ball.object().position().y, start_y);
    EXPECT_GT(ball.object().position().x, 0.0f) << "it left the ramp along the slope";
    EXPECT_NEAR(ball.object().position().y, 0.25f, 0.02f) << "it rests on the floor";
    EXPECT_LT(length(ball.velocity()), 0.05f);
    EXPECT_TRUE(ball.is_sleeping());
}

TEST_F(RigidBodyTest, BoxStackSettlesAndSleeps) {
    // The sleep checks at the end are judged by this threshold and not by the default one.
    physics.set_sleep_threshold(0.005f);
    make_ground(0);
    std::vector<RigidBody*> stack;
    // Boxes start with gaps of 0.01 that add up: the top one begins at 4.54 and must end at 4.5
    // within 0.03, so the test fails if the gaps do not close.
    for (int i = 0; i < 5; ++i)
        stack.push_back(&make_body_box("Box" + std::to_string(i), {0, 0.5f + i * 1.01f, 0}, {1, 1, 1}));
    run_seconds(8);
    for (int i = 0; i < 5; ++i) {
        const Vec3 p = stack[size_t(i)]->object().position();
        EXPECT_NEAR(p.y, 0.5f + float(i), 0.03f) << "box " << i;
        EXPECT_NEAR(p.x, 0.0f, 0.02f) << "box " << i;
        EXPECT_NEAR(p.z, 0.0f, 0.02f) << "box " << i;
        EXPECT_TRUE(stack[size_t(i)]->is_sleeping()) << "box " << i;
    }
}

// The factor is 1 / (1 + drag * step) with a step of 0.02: drag 1 gives 1 / 1.02 and drag 100
// gives 1 / 3. Infinite drag gives 0, not a value that is not a number.
struct DragCase {
    float drag;
    float expected_factor;
};

class DragTest : public PhysicsTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, LinearAndAngularDragScaleVelocityOncePerStep) {
    const DragCase c = GetParam();
    RigidBody& rb = make_body_box("Body", {0, 10, 0}, {1, 1, 1});
    rb.use_gravity = false;
    rb.drag = c.drag;
    rb.angular_drag = c.drag;
    rb.set_velocity({10, 0, 0});
    // A spin of 5 is below the default maximum of 7, so drag is the only thing that changes it.
    rb.set_angular_velocity({0, 5, 0});
    step();
    EXPECT_NEAR(rb.velocity().x, 10 * c.expected_factor, 1e-3f);
    EXPECT_NEAR(rb.angular_velocity().y, 5 * c.expected_factor, 1e-3f);
    step();
    // The second step multiplies by the factor again: for drag 1 the speed goes from 10 to 9.804
    // and then to 9.612.
    EXPECT_NEAR(rb.velocity().x, 10 * c.expected_factor * c.expected_factor, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Factors, DragTest,
                         ::testing::Values(DragCase{0, 1.0f}, DragCase{1, 1 / 1.02f}, DragCase{100, 1 / 3.0f},
                                           DragCase{std::numeric_limits<float>::infinity(), 0.0f}));

TEST_F(RigidBodyTest, InfiniteDragHoldsABodyAgainstGravityAndForces) {
    RigidBody& rb = make_body_box("Body", {0, 10, 0}, {1, 1, 1});
    rb.drag = kInfinity;
    rb.angular_drag = kInfinity;
    for (int i = 0; i < 20; ++i) {
        // Without drag each step would add 500 * 0.02 = 10 to the speed. As the body must not move
        // at all, drag has to act after the forces are added and before the velocity moves the
        // body.
        rb.add_force({0, 0, 500});
        rb.add_torque({0, 100, 0});
        step();
    }
    EXPECT_NEAR(rb.object().position().y, 10.0f, 1e-5f);
    EXPECT_NEAR(rb.object().position().z, 0.0f, 1e-5f);
    EXPECT_TRUE(approximately(rb.object().rotation(), Quat::identity()));
}

// Applies a torque about its own Y axis every physics step, as a drive wheel does.
struct Spinner : Component {
    float torque = 0;
    // A force lasts one step, so a steady drive has to add it again in each. The object must carry
    // a RigidBody, since the result of get is used unchecked.
    void on_physics_step() override { object().get<RigidBody>()->add_relative_torque({0, torque, 0}); }
};

TEST_F(RigidBodyTest, MaximumAngularVelocityCapsADrivenWheel) {
    GameObject& wheel = world.create_object("Wheel");
    wheel.set_position({0, 2, 0});
    wheel.set_local_euler_angles({0, 0, 90});  // spin axis (local Y) along world X
    wheel.add<SphereCollider>().radius = 0.3f;
    RigidBody& rb = wheel.add<RigidBody>();
    rb.mass = 30;
    rb.max_angular_velocity = 12;
    HingeJoint& hinge = wheel.add<HingeJoint>();
    // The hinge turns about the same local Y axis that the Spinner drives, and the object's
    // rotation lays that axis along world X. This is why the x component of the spin is compared
    // below.
    hinge.axis = {0, 1, 0};
    // A solid sphere of mass 30 and radius 0.3 has an inertia of 0.4 * 30 * 0.09 = 1.08. This
    // torque would add about 37 radians per second in one step, three times the limit, so the
    // wheel is held at it throughout.
    wheel.add<Spinner>().torque = 2000;
    run_seconds(1);
    EXPECT_NEAR(length(rb.angular_velocity()), 12.0f, 0.05f);
    EXPECT_NEAR(std::fabs(rb.angular_velocity().x), 12.0f, 0.1f) << "spinning about its axle";
    // Lowering the limit must also slow a wheel that already turns faster, and within one step.
    rb.max_angular_velocity = 4;
    step();
    EXPECT_LE(length(rb.angular_velocity()), 4.0f + 1e-3f);
    // Zero is a real limit and does not mean unlimited. The Spinner goes on pushing during these
    // steps.
    rb.max_angular_velocity = 0;
    step(5);
    EXPECT_LE(length(rb.angular_velocity()), 1e-4f) << "a limit of 0 holds the wheel still";
}

struct ForceCase {
    ForceMode mode;
    float expected_velocity;  // after one step, force 10 along X on a body of mass 2
};

class ForceModeTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, ModesScaleByMassAndStep) {
    RigidBody& rb = make_body_box("Body", {0, 10, 0}, {1, 1, 1}, 2);
    rb.use_gravity = false;
    // The force is applied once, before the first step. The second step adds nothing, so the
    // unchanged speed also shows that this body has no linear drag by default.
    rb.add_force({10, 0, 0}, GetParam().mode);
    step();
    EXPECT_NEAR(rb.velocity().x, GetParam().expected_velocity, 1e-4f);
    step();
    EXPECT_NEAR(rb.velocity().x, GetParam().expected_velocity, 1e-4f) << "forces last one step";
}

// Force scales by step and inverse mass, 10 * 0.02 / 2 = 0.1. Acceleration leaves out the mass and
// gives 0.2, Impulse leaves out the step and gives 5, and VelocityChange leaves out both and gives
// 10.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ForceCase{ForceMode::Force, 10 * 0.02f / 2},
                                           ForceCase{ForceMode::Acceleration, 10 * 0.02f},
                                           ForceCase{ForceMode::Impulse, 10 / 2.0f},
                                           ForceCase{ForceMode::VelocityChange, 10}));

TEST_F(RigidBodyTest, ForceAtPositionOffTheCentreAlsoTurns) {
    RigidBody& rb = make_body_box("Body", {0, 10, 0}, {2, 2, 2});
    rb.use_gravity = false;
    rb.add_force_at_position({0, 0, 6}, {1, 10, 0}, ForceMode::Impulse);
    // No step has run yet: an impulse changes the velocity as soon as it is added.
    EXPECT_NEAR(rb.velocity().z, 6.0f, 1e-4f);
    // Inertia of a unit-mass cube of side 2 about its centre: 2/3. Torque r x F = (1,0,0) x (0,0,6).
    EXPECT_NEAR(rb.angular_velocity().y, -9.0f, 1e-3f);
    step();
    // The maximum is applied by the step, not by the impulse, which is why -9 could be read just
    // before.
    EXPECT_NEAR(rb.angular_velocity().y, -7.0f, 1e-3f) << "capped by the default maximum";
    rb.max_angular_velocity = 100;
    rb.set_angular_velocity({});
    // The point is taken from the current centre of mass because the step has moved the body by 6
    // * 0.02 = 0.12 along Z.
    const Vec3 side = rb.world_center_of_mass() + Vec3{1, 0, 0};
    rb.add_force_at_position({0, 0, 1}, side, ForceMode::Impulse);
    EXPECT_NEAR(rb.angular_velocity().y, -1.5f, 1e-3f);
    // The turning part is spin cross offset: (0, -1.5, 0) x (1, 0, 0) = (0, 0, 1.5).
    EXPECT_TRUE(approximately(rb.point_velocity(side) - rb.velocity(), {0, 0, 1.5f}, 1e-3f));
}

TEST_F(RigidBodyTest, NonFiniteInputIsRefusedAndLogged) {
    RigidBody& rb = make_body_box("Crate", {0, 10, 0}, {1, 1, 1});
    // With gravity off and the three inputs refused nothing acts on the body, so the velocity and
    // position below can be compared exactly.
    rb.use_gravity = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rb.add_force({nan, 0, 0});
    rb.set_velocity({0, kInfinity, 0});
    rb.add_torque({0, 0, nan}, ForceMode::Impulse);
    step();
    EXPECT_TRUE(logged(LogLevel::Error, "RigidBody of 'Crate' refused a non-finite force"));
    EXPECT_TRUE(logged(LogLevel::Error, "refused a non-finite velocity"));
    EXPECT_TRUE(logged(LogLevel::Error, "refused a non-finite torque"));
    EXPECT_EQ(rb.velocity(), (Vec3{}));
    EXPECT_EQ(rb.object().position(), (Vec3{0, 10, 0}));
    // The mass is a plain assignment, so the bad value is looked for in the log only after the
    // next step, which also puts the last good mass back in the field.
    rb.mass = nan;
    step();
    EXPECT_TRUE(logged(LogLevel::Error, "refused a mass"));
    EXPECT_EQ(rb.mass, 1.0f) << "the previous mass stays";
}

TEST_F(RigidBodyTest, BodyThatBecomesNonFiniteIsFrozenAndReportedOnce) {
    make_ground(0);
    RigidBody& bad = make_body_box("Bad", {0, 5, 0}, {1, 1, 1});
    RigidBody& good = make_ball("Good", {5, 5, 0}, 0.5f);
    bad.use_gravity = false;
    // Each push is finite and so passes the check on input, but their sum of 6e38 is beyond the
    // largest float, about 3.4e38, and the velocity becomes infinite.
    bad.add_force({3e38f, 0, 0}, ForceMode::VelocityChange);
    bad.add_force({3e38f, 0, 0}, ForceMode::VelocityChange);
    step(10);
    // One line after ten steps: the body is reported when it is frozen and not again.
    EXPECT_EQ(logged(LogLevel::Error, "became non-finite"), 1);
    EXPECT_TRUE(is_finite(bad.object().position()));
    EXPECT_EQ(bad.object().position(), (Vec3{0, 5, 0}));
    run_seconds(2);
    EXPECT_NEAR(good.object().position().y, 0.5f, 0.02f) << "the rest of the world goes on";
}

TEST_F(RigidBodyTest, ObjectMovedByScriptTeleportsItsBody) {
    RigidBody& rb = make_body_box("Body", {0, 10, 0}, {1, 1, 1});
    rb.use_gravity = false;
    rb.set_velocity({1, 0, 0});
    step();
    rb.object().set_position({50, 3, 0});
    step();
    // The step takes over the new position first and then moves the body by its kept velocity: 50
    // + 1 * 0.02.
    EXPECT_NEAR(rb.object().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(rb.object().position().y, 3.0f, 1e-4f);
    EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-5f) << "teleporting keeps the velocity";
    // Re-parenting with the world pose kept does not move it.
    GameObject& holder = world.create_object("Holder");
    holder.set_position({7, 7, 7});
    holder.set_local_euler_angles({0, 90, 0});
    rb.object().set_parent(&holder, true);
    const Vec3 before = rb.object().position();
    step();
    // The velocity is in world space, so the body still moves 0.02 along world X although its new
    // parent is turned by 90 degrees.
    EXPECT_TRUE(approximately(rb.object().position(), before + Vec3{0.02f, 0, 0}, 1e-3f));
}

TEST_F(RigidBodyTest, ChildBodiesAreWrittenAfterTheirParents) {
    make_ground(0);
    RigidBody& hull = make_body_box("Hull", {0, 3, 0}, {2, 0.5f, 3}, 20);
    GameObject& wheel = world.create_object("Wheel", &hull.object());
    wheel.set_local_position({1.5f, -0.5f, 0});
    wheel.add<SphereCollider>().radius = 0.4f;
    RigidBody& wrb = wheel.add<RigidBody>();
    wheel.add<HingeJoint>().connected_body = &hull;
    // Moving a parent object carries its children along. Were the wheel written before the hull,
    // the hull's own move would then shift it away from its body.
    run_seconds(3);
    // The wheel's object agrees with its own body, wherever the hull went.
    EXPECT_TRUE(approximately(wheel.position(), wrb.world_center_of_mass(), 1e-3f));
    EXPECT_NEAR(wheel.local_position().x, 1.5f, 0.02f);
    EXPECT_NEAR(wheel.local_position().y, -0.5f, 0.02f);
    // A collider belongs to the nearest body at or above its object, so the wheel's sphere does
    // not become part of the hull.
    EXPECT_EQ(wheel.get<SphereCollider>()->attached_rigidbody(), &wrb);
    EXPECT_EQ(hull.object().get<BoxCollider>()->attached_rigidbody(), &hull);
}

TEST_F(RigidBodyTest, KinematicBodyFollowsItsObjectAndPushesOthers) {
    make_ground(0);
    RigidBody& pusher = make_body_box("Pusher", {-3, 0.5f, 0}, {1, 1, 1});
    pusher.is_kinematic = true;
    RigidBody& crate = make_body_box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    for (int i = 0; i < 100; ++i) {
        // The object moves 0.05 per step and starts to touch the crate at x = -1. The last pass, i
        // = 99, puts it at 1.95 with its front face at 2.45.
        pusher.object().set_position({-3 + i * 0.05f, 0.5f, 0});
        step();
    }
    EXPECT_NEAR(pusher.object().position().x, 1.95f, 1e-4f);
    EXPECT_GT(crate.object().position().x, 2.3f) << "pushed ahead of the kinematic body";
}

TEST_F(RigidBodyTest, BodyAddedAtRunTimeTakesOverItsColliderAndGivesItBack) {
    make_ground(0);
    GameObject& crate = make_box("Crate", {0, 3, 0}, {1, 1, 1});
    step(10);
    EXPECT_EQ(crate.get<BoxCollider>()->attached_rigidbody(), nullptr);
    // An exact comparison is right here, since no step writes to the position of an object without
    // a body.
    EXPECT_EQ(crate.position().y, 3.0f) << "static scenery does not fall";
    RigidBody& rb = crate.add<RigidBody>();
    EXPECT_EQ(crate.get<BoxCollider>()->attached_rigidbody(), &rb);
    run_seconds(2);
    EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
    // This destroys the component and not the object: the crate and its collider live on as
    // scenery.
    world.destroy_now(rb);
    EXPECT_EQ(crate.get<BoxCollider>()->attached_rigidbody(), nullptr);
    crate.set_position({0, 5, 0});
    step(10);
    EXPECT_EQ(crate.position().y, 5.0f);
    auto hit = physics.raycast({0, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 5.5f, 1e-3f) << "the collider moved with its object as scenery";
}

TEST_F(RigidBodyTest, CompoundOfChildCollidersCarriesScaleAndCentreOfMass) {
    RigidBody& rb = make_body_box("Body", {0, 10, 0}, {2, 2, 2}, 4);
    rb.use_gravity = false;
    GameObject& arm = world.create_object("Arm", &rb.object());
    arm.set_local_position({3, 0, 0});
    arm.set_local_scale({2, 2, 2});
    arm.add<BoxCollider>().size = {1, 1, 1};
    step();
    // Volumes 8 and 8 (the scaled child): the centre of mass is half way.
    EXPECT_TRUE(approximately(rb.center_of_mass(), {1.5f, 0, 0}, 1e-4f));
    // At x = 3 the ray meets the arm, which spans 2 to 4, and misses the body's own box, which
    // ends at 1. The top would be at 10.5 if the scale were lost.
    auto hit = physics.raycast({3, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 11.0f, 1e-3f) << "the child box is scaled to 2";
    EXPECT_EQ(hit->collider.get(), arm.get<BoxCollider>());
    EXPECT_EQ(hit->rigidbody.get(), &rb);
    EXPECT_EQ(hit->body_object(), &rb.object());
    // A centre set by hand replaces the computed one and can be read back without a step.
    rb.set_center_of_mass({0, 0, 0});
    EXPECT_EQ(rb.center_of_mass(), (Vec3{}));
    EXPECT_TRUE(approximately(rb.world_center_of_mass(), {0, 10, 0}, 1e-4f));
}

TEST_F(RigidBodyTest, SphereColliderRadiusChangesAtRunTime) {
    make_ground(0);
    RigidBody& wheel = make_ball("Wheel", {0, 0.5f, 0}, 0.5f);
    run_seconds(0.5f);
    EXPECT_NEAR(wheel.object().position().y, 0.5f, 0.02f);
    // The ball already rests on its old radius, so the new one must both reach the shape and let
    // the body sink by 0.2.
    wheel.object().get<SphereCollider>()->radius = 0.3f;
    run_seconds(1);
    EXPECT_NEAR(wheel.object().position().y, 0.3f, 0.02f) << "a wheel that lost its belt sits lower";
}

TEST_F(RigidBodyTest, CollidersFollowTheNearestBodyWhenObjectsAreReparented) {
    RigidBody& hull = make_body_box("Hull", {0, 5, 0}, {2, 1, 2});
    RigidBody& other = make_body_box("Other", {10, 5, 0}, {2, 1, 2});
    hull.use_gravity = other.use_gravity = false;
    GameObject& turret = make_box("Turret", {0, 6, 0}, {1, 1, 1}, Quat::identity(), &hull.object());
    BoxCollider& armour = *turret.get<BoxCollider>();
    // Ownership is known before the first step, as soon as the child is made.
    EXPECT_EQ(armour.attached_rigidbody(), &hull);
    // The turret comes off: it gets a body of its own and leaves the hull's compound.
    RigidBody& own = turret.add<RigidBody>();
    EXPECT_EQ(armour.attached_rigidbody(), &own);
    turret.set_parent(&other.object(), true);
    step();
    EXPECT_EQ(armour.attached_rigidbody(), &own) << "its own body still claims it";
    world.destroy_now(own);
    // After a change of parent or the loss of a body the new owner is read once a step has run.
    step();
    EXPECT_EQ(armour.attached_rigidbody(), &other) << "without one, the new parent's body does";
    turret.set_parent(nullptr, true);
    step();
    EXPECT_EQ(armour.attached_rigidbody(), nullptr) << "and at the root it is scenery";
}

TEST_F(RigidBodyTest, SleepWakeAndForcesThatWake) {
    make_ground(0);
    RigidBody& crate = make_body_box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    step();
    crate.sleep();
    EXPECT_TRUE(crate.is_sleeping());
    step(10);
    EXPECT_TRUE(crate.is_sleeping());
    crate.add_force({0, 0, 2000});
    // The force wakes the body when it is added. A body left asleep through the step would never
    // act on it.
    EXPECT_FALSE(crate.is_sleeping());
    step(5);
    EXPECT_GT(crate.velocity().z, 0.1f);
}

// A script that holds a resting body in place by nudging it back every frame (a stabiliser keeping a
// wheel on its track) must not keep it awake; a move larger than a resting body's drift wakes it.
TEST_F(RigidBodyTest, NudgesWithinRestingDriftLetABodySleepAndRealMovesWakeIt) {
    make_ground(0);
    RigidBody& crate = make_body_box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    GameObject& o = crate.object();
    // The nudges alternate in sign and cancel out in pairs, so over the 300 steps the crate goes
    // nowhere.
    for (int i = 0; i < 300; ++i) {
        o.set_position(o.position() + Vec3{i % 2 ? 1e-4f : -1e-4f, 0, 0});
        step();
    }
    EXPECT_TRUE(crate.is_sleeping());
    // Half a unit is thousands of times the nudge above, so it must count as a teleport and wake
    // the crate.
    o.set_position(o.position() + Vec3{0, 0, 0.5f});
    step();
    EXPECT_FALSE(crate.is_sleeping());
    // The crate stays where it was put: the move is not turned into a speed that would carry it
    // on.
    EXPECT_NEAR(o.position().z, 0.5f, 0.01f);
}

// A body that leaves the scene (off the edge of the ground) is reported once and stops being simulated,
// together with what is jointed to it; bodies still in the scene go on.
TEST_F(RigidBodyTest, BodyFallingFarBelowTheSceneryIsReportedOnceAndStopped) {
    // This ground ends at x = 5, so the cart at 20 and the trailer at 21.5 fall past it from the
    // start.
    make_ground(0, {10, 1, 10});
    RigidBody& cart = make_body_box("Cart", {20, 5, 0}, {1, 1, 1});
    RigidBody& trailer = make_body_box("Trailer", {21.5f, 5, 0}, {1, 1, 1});
    HingeJoint& hitch = trailer.object().add<HingeJoint>();
    // The anchor is in the trailer's space: 21.5 - 0.75 = 20.75, half way between the two bodies.
    hitch.anchor = {-0.75f, 0, 0};
    hitch.connected_body = Ref<RigidBody>(&cart);
    RigidBody& crate = make_body_box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    run_seconds(6);
    EXPECT_EQ(logged(LogLevel::Warning, "below the lowest scenery"), 1);
    // The pair is stopped as one group, so just one of the two names is logged; the test leaves
    // open which.
    EXPECT_EQ(logged(LogLevel::Warning, "'Cart'") + logged(LogLevel::Warning, "'Trailer'"), 1);
    const float cart_y = cart.object().position().y;
    const float trailer_y = trailer.object().position().y;
    EXPECT_LT(cart_y, -100.0f);
    // Six seconds of free fall at 9.81 would end near -170, so a height above -130 shows that the
    // cart was stopped on the way.
    EXPECT_GT(cart_y, -130.0f);
    run_seconds(2);
    // The exact comparison tells a body that is no longer simulated from one that merely slowed
    // down.
    EXPECT_EQ(cart.object().position().y, cart_y);
    EXPECT_EQ(trailer.object().position().y, trailer_y);
    EXPECT_EQ(logged(LogLevel::Warning, "below the lowest scenery"), 1);
    // The crate on the ground is not affected, and still reacts.
    crate.add_force({0, 0, 500}, ForceMode::Impulse);
    step(5);
    EXPECT_GT(crate.object().position().z, 0.1f);
    EXPECT_NEAR(crate.object().position().y, 0.5f, 0.05f);
}

TEST_F(RigidBodyTest, FrozenAxesHoldInWorldSpace) {
    RigidBody& rb = make_body_box("Body", {0, 5, 0}, {1, 1, 1});
    // The flags combine: Y and all rotation are held, while X and Z stay free, so the speed of 1
    // still carries the body 1 unit in a second.
    rb.constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
    rb.set_velocity({1, 0, 0});
    rb.add_torque({0, 50, 0}, ForceMode::Impulse);
    run_seconds(1);
    EXPECT_NEAR(rb.object().position().y, 5.0f, 1e-4f) << "gravity cannot move it along Y";
    EXPECT_NEAR(rb.object().position().x, 1.0f, 0.01f);
    EXPECT_TRUE(approximately(rb.object().rotation(), Quat::identity()));
    // Constraints can be lifted while the body is running. Half a second of fall from 5 then
    // brings it to about 3.8.
    rb.constraints = RigidbodyConstraints::None;
    run_seconds(0.5f);
    EXPECT_LT(rb.object().position().y, 4.0f);
}

}  // namespace
}  // namespace tg::test
