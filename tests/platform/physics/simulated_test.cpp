// Bodies taken out of the simulation and put back (RigidBody::set_simulated).
#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

using SimulatedTest = PhysicsTest;

// Out of the simulation a body stands where it is, nothing meets it and no query finds it; back in,
// it falls again from where its object is then and lands on the ground.
TEST_F(SimulatedTest, AnUnsimulatedBodyStandsTouchesNothingAndComesBackWhereItsObjectIs) {
    make_ground();
    RigidBody& box = make_body_box("Box", {0, 3, 0}, {1, 1, 1});
    RigidBody& ball = make_ball("Ball", {0, 6, 0}, 0.25f);
    step(5);
    box.set_simulated(false);
    const Vec3 held = box.object().position();
    run_seconds(1.5f);
    EXPECT_EQ(box.object().position(), held) << "it does not move";
    EXPECT_LT(ball.object().position().y, 0.5f) << "the ball fell through it to the ground";
    EXPECT_FALSE(physics.raycast(held + Vec3{3, 0, 0}, Vec3{-1, 0, 0}, 6).has_value());
    EXPECT_TRUE(physics.overlap_sphere(held, 0.2f).empty());
    EXPECT_TRUE(box.enabled());
    // Moved while out, set moving, and back in.
    box.object().set_position(Vec3{3, 2, 0});
    box.set_velocity(Vec3{0, 1, 0});
    box.set_simulated(true);
    EXPECT_EQ(box.velocity(), (Vec3{0, 1, 0}));
    ASSERT_TRUE(physics.raycast(Vec3{6, 2, 0}, Vec3{-1, 0, 0}, 6).has_value());
    step();
    EXPECT_GT(box.object().position().y, 2.0f) << "it starts with the velocity it was given";
    run_seconds(2);
    EXPECT_NEAR(box.object().position().y, 0.5f, 0.05f) << "on the ground again";
    EXPECT_NEAR(box.object().position().x, 3.0f, 0.05f);
}

// A body left out while it rests on the ground meets the ground again when it comes back in the same
// place: the broadphase looks for its pairs again.
TEST_F(SimulatedTest, ABodyPutBackInPlaceFindsItsContactsAgain) {
    make_ground();
    RigidBody& box = make_body_box("Box", {0, 0.5f, 0}, {1, 1, 1});
    run_seconds(1);
    box.set_simulated(false);
    step(3);
    box.set_simulated(true);
    run_seconds(1);
    EXPECT_NEAR(box.object().position().y, 0.5f, 0.02f);
}

// The joints of a body out of the simulation hold nothing, and hold again as they were set up once it
// is back; the joint is not built anew.
TEST_F(SimulatedTest, ItsJointsHoldNothingWhileItIsOutAndHoldAgainAsBefore) {
    RigidBody& anchor = make_body_box("Anchor", {0, 5, 0}, {0.2f, 0.2f, 0.2f});
    anchor.is_kinematic = true;
    RigidBody& bob = make_body_box("Bob", {1, 5, 0}, {0.2f, 0.2f, 0.2f});
    HingeJoint& hinge = bob.object().add<HingeJoint>();
    hinge.connected_body = &anchor;
    hinge.anchor = {-1, 0, 0};
    hinge.axis = {0, 0, 1};
    run_seconds(1);
    const float swung = hinge.angle();
    anchor.set_simulated(false);
    run_seconds(1);
    EXPECT_GT(length(bob.object().position() - Vec3{0, 5, 0}), 2.0f) << "with the anchor out, the bob falls free";
    bob.set_simulated(false);
    bob.object().set_position(Vec3{1, 5, 0});
    bob.object().set_rotation(Quat::identity());
    bob.set_velocity(Vec3{});
    anchor.set_simulated(true);
    bob.set_simulated(true);
    run_seconds(2);
    EXPECT_NEAR(length(bob.object().position() - Vec3{0, 5, 0}), 1.0f, 0.05f) << "on its arm again";
    EXPECT_TRUE(std::isfinite(swung));
}

// A collider of its own (scenery here) leaves and comes back the same way; a collider that is part of
// a body's shape cannot leave alone and says so.
TEST_F(SimulatedTest, ACollidersOwnObjectLeavesAndComesBackAPartOfABodysShapeDoesNot) {
    GameObject& ground = make_ground();
    auto* floor = ground.get<BoxCollider>();
    RigidBody& ball = make_ball("Ball", {0, 2, 0}, 0.25f);
    run_seconds(1);
    EXPECT_NEAR(ball.object().position().y, 0.25f, 0.05f);
    floor->set_simulated(false);
    EXPECT_FALSE(physics.raycast(Vec3{0, 5, 3}, Vec3{0, -1, 0}, 10).has_value());
    run_seconds(0.5f);
    EXPECT_LT(ball.object().position().y, -0.5f) << "the ball falls through the floor";
    floor->set_simulated(true);
    EXPECT_TRUE(physics.raycast(Vec3{0, 5, 3}, Vec3{0, -1, 0}, 10).has_value());
    RigidBody& box = make_body_box("Box", {5, 3, 0}, {1, 1, 1});
    step();
    box.object().get<BoxCollider>()->set_simulated(false);
    EXPECT_TRUE(box.object().get<BoxCollider>()->simulated());
    EXPECT_EQ(logged(LogLevel::Warning, "cannot leave the simulation alone"), 1);
}

}  // namespace
}  // namespace tg::test
