/*
 * Checks which trigger and collision callbacks fire, how often, on which side and with what data,
 * as bodies meet in a stepped physics world. Most tests attach a Recorder to one or both objects,
 * run some steps and compare its counts, names and saved collisions. SelfDestruct instead destroys
 * objects from inside a callback, to show that the step in progress and the ones after it cope
 * with that. The last tests cover how surface materials, layers and two-way friction change what a
 * contact does.
 */
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

// Counts the callbacks its object receives.
struct Recorder : Component {
    int trigger_enter = 0, trigger_stay = 0, trigger_exit = 0;
    int collision_enter = 0, collision_stay = 0, collision_exit = 0;
    // Trigger entries and exits and collision entries share this list in the order they arrive,
    // with a "-" before the name on a trigger exit. Stays and collision exits leave it alone.
    std::vector<std::string> others;
    // A stay overwrites last but not entered, so the data of the first impact is still readable in
    // entered after further steps.
    Collision last, entered;
    void on_trigger_enter(Collider& c) override { ++trigger_enter, others.push_back(c.object().name()); }
    void on_trigger_stay(Collider&) override { ++trigger_stay; }
    void on_trigger_exit(Collider& c) override { ++trigger_exit, others.push_back("-" + c.object().name()); }
    void on_collision_enter(const Collision& c) override {
        ++collision_enter, last = entered = c, others.push_back(c.object->name());
    }
    void on_collision_stay(const Collision& c) override { ++collision_stay, last = c; }
    void on_collision_exit(const Collision&) override { ++collision_exit; }
};

using ContactTest = PhysicsTest;

TEST_F(ContactTest, TriggerEnterAndExitFireOncePerEntry) {
    GameObject& volume = make_box("Volume", {0, 0, 0}, {2, 2, 2});
    volume.get<BoxCollider>()->is_trigger = true;
    Recorder& at_volume = volume.add<Recorder>();
    RigidBody& rb = make_body_box("Visitor", {-5, 0, 0}, {0.5f, 0.5f, 0.5f});
    rb.use_gravity = false;
    Recorder& at_visitor = rb.object().add<Recorder>();
    rb.set_velocity({5, 0, 0});
    // The visitor covers 10 units, from x = -5 to 5. It overlaps the volume while its centre is
    // within 1.25 of the origin, which takes 0.5 s or about 25 steps, well over the 5 stays asked
    // for below.
    run_seconds(2);  // through and out the other side
    EXPECT_EQ(at_volume.trigger_enter, 1);
    EXPECT_EQ(at_volume.trigger_exit, 1);
    EXPECT_GT(at_volume.trigger_stay, 5) << "stay fires every step inside";
    EXPECT_EQ(at_visitor.trigger_enter, 1) << "both sides are told";
    EXPECT_EQ(at_visitor.trigger_exit, 1);
    rb.set_velocity({-5, 0, 0});
    run_seconds(2);
    EXPECT_EQ(at_volume.trigger_enter, 2);
    EXPECT_EQ(at_volume.trigger_exit, 2);
    EXPECT_EQ(at_volume.collision_enter, 0) << "a trigger stops nothing and reports no collision";
    EXPECT_NEAR(rb.velocity().x, -5.0f, 1e-4f);
    const std::vector<std::string> expected = {"Visitor", "-Visitor", "Visitor", "-Visitor"};
    EXPECT_EQ(at_volume.others, expected);
}

TEST_F(ContactTest, TriggerOnABodyMovesWithItAndSeesScenery) {
    make_ground(0);
    GameObject& marker = make_box("Marker", {6, 0.5f, 0}, {1, 1, 1});
    RigidBody& rb = make_body_box("Hull", {0, 1, 0}, {1, 1, 1});
    rb.use_gravity = false;
    // The position is in world space even with a parent, so the sensor sits ahead of the hull at
    // the same height. After 4 units of travel its front edge has gone from x = 2 to 6, past the
    // marker's face at 5.5, while the hull's own front edge stops at 4.5. Only the sensor can have
    // touched the marker.
    GameObject& sensor = make_box("Sensor", {1.5f, 1, 0}, {1, 1, 1}, Quat::identity(), &rb.object());
    sensor.get<BoxCollider>()->is_trigger = true;
    Recorder& rec = sensor.add<Recorder>();
    Recorder& at_hull = rb.object().add<Recorder>();
    rb.set_velocity({4, 0, 0});
    run_seconds(1);
    EXPECT_EQ(rec.trigger_enter, 1);
    EXPECT_EQ(rec.others.at(0), "Marker");
    EXPECT_EQ(at_hull.trigger_enter, 1) << "the body's object hears its child trigger too";
    EXPECT_EQ(sensor.get<BoxCollider>()->attached_rigidbody(), &rb);
    (void)marker;
}

TEST_F(ContactTest, CollisionCallbacksDescribeTheOtherSide) {
    GameObject& ground = make_ground(0);
    Recorder& at_ground = ground.add<Recorder>();
    RigidBody& ball = make_ball("Ball", {0, 2, 0}, 0.5f);
    Recorder& at_ball = ball.object().add<Recorder>();
    // The ball's underside starts 1.5 above the ground and lands after about 0.55 s, which leaves
    // over 40 steps of resting contact for the stay count.
    run_seconds(1.5f);
    EXPECT_EQ(at_ball.collision_enter, 1);
    EXPECT_GT(at_ball.collision_stay, 10);
    EXPECT_EQ(at_ground.collision_enter, 1);
    EXPECT_EQ(at_ball.last.object, &ground);
    // The ground has a collider but no RigidBody, so the ball is given the object with a null
    // body, and code reading this field must allow for that.
    EXPECT_EQ(at_ball.last.rigidbody, nullptr);
    EXPECT_EQ(at_ground.last.rigidbody, &ball);
    ASSERT_FALSE(at_ball.last.contacts.empty());
    EXPECT_TRUE(approximately(at_ball.last.contacts[0].normal, {0, 1, 0}, 1e-2f)) << "from the ground towards the ball";
    EXPECT_NEAR(at_ball.last.contacts[0].point.y, 0.0f, 0.02f);
    ASSERT_FALSE(at_ground.last.contacts.empty());
    EXPECT_TRUE(approximately(at_ground.last.contacts[0].normal, {0, -1, 0}, 1e-2f));
    // Lift it off: the contact ends.
    ball.object().set_position({0, 5, 0});
    // Without gravity or leftover speed the ball stays where it was put, so the contact cannot
    // form again.
    ball.use_gravity = false;
    ball.set_velocity({});
    step(2);
    EXPECT_EQ(at_ball.collision_exit, 1);
    EXPECT_EQ(at_ground.collision_exit, 1);
}

TEST_F(ContactTest, ImpactReportsTheSpeedBeforeTheStep) {
    make_ground(0);
    // The underside is 0.05 above the ground and the ball moves 0.12 a step at 6 units a second,
    // so it hits at once. The later steps bring stays, which is why the check reads entered and
    // not last.
    RigidBody& ball = make_ball("Ball", {0, 0.55f, 0}, 0.5f);
    Recorder& rec = ball.object().add<Recorder>();
    ball.set_velocity({0, -6, 0});
    step(3);
    ASSERT_EQ(rec.collision_enter, 1);
    EXPECT_LT(rec.entered.relative_velocity.y, -5.9f) << "the ball's velocity relative to the ground before the hit";
    EXPECT_GT(ball.velocity().y, -1.0f) << "after the hit it has stopped";
}

// Destroys its own object (or the other one) from inside a callback.
struct SelfDestruct : Component {
    bool destroy_other = false;
    int calls = 0;
    void on_collision_enter(const Collision& c) override {
        // Counted before the destroy, because this component may belong to the object being
        // destroyed; no member is touched after that call.
        ++calls;
        if (destroy_other)
            world().destroy_now(*c.object);
        else
            world().destroy_now(object());
    }
    // Unlike the collision callback, this one ignores destroy_other and destroys whatever entered.
    void on_trigger_enter(Collider& other) override {
        ++calls;
        world().destroy_now(other.object());
    }
};

TEST_F(ContactTest, ObjectDestroyedInsideItsOwnCollisionCallback) {
    GameObject& ground = make_ground(0);
    Recorder& at_ground = ground.add<Recorder>();
    // A Ref tests false once its object is destroyed, so the shells can be checked afterwards
    // where a plain reference would dangle.
    std::vector<Ref<GameObject>> shells;
    for (int i = 0; i < 4; ++i) {
        RigidBody& shell = make_ball("Shell", {float(i) * 2, 1.0f, 0}, 0.2f);
        shell.object().add<SelfDestruct>();
        // A second listener on the same object runs after the first destroyed it: it must be skipped.
        shell.object().add<Recorder>();
        shells.emplace_back(&shell.object());
    }
    run_seconds(1.5f);
    for (auto& s : shells) EXPECT_FALSE(s) << "destroyed";
    EXPECT_EQ(physics.body_count(), 0);
    EXPECT_EQ(physics.collider_count(), 1);
    // An upper bound, because a shell may already be gone when the ground's turn to be told comes.
    // The stay count must be exactly zero, as no shell outlives its first contact.
    EXPECT_LE(at_ground.collision_enter, 4);
    EXPECT_EQ(at_ground.collision_stay, 0);
    // Runs on after the destruction, so that anything still kept for the dead shells would be used
    // here.
    run_seconds(0.5f);
}

TEST_F(ContactTest, DestroyingTheOtherSideInsideACallbackIsSafe) {
    GameObject& ground = make_ground(0);
    ground.add<SelfDestruct>().destroy_other = true;
    std::vector<Ref<GameObject>> balls;
    for (int i = 0; i < 3; ++i) {
        RigidBody& b = make_ball("Ball", {float(i) * 3, 1.0f, 0}, 0.3f);
        b.object().add<Recorder>();
        balls.emplace_back(&b.object());
    }
    GameObject& volume = make_box("Volume", {20, 0, 0}, {4, 4, 4});
    volume.get<BoxCollider>()->is_trigger = true;
    volume.add<SelfDestruct>();
    // The visitor's underside falls from 4.5 to the volume's top at y = 2 in about 0.7 s. It gets
    // there before the ground at y = 0, whose own SelfDestruct would also destroy it.
    RigidBody& visitor = make_body_box("Visitor", {20, 5, 0}, {1, 1, 1});
    run_seconds(2);
    for (auto& b : balls) EXPECT_FALSE(b);
    EXPECT_EQ(world.find("Visitor"), nullptr) << "destroyed by the trigger it entered";
    EXPECT_TRUE(ground.alive());
    (void)visitor;
}

TEST_F(ContactTest, DisablingAColliderEndsItsContactsAtOnce) {
    GameObject& volume = make_box("Volume", {0, 0, 0}, {4, 4, 4});
    volume.get<BoxCollider>()->is_trigger = true;
    Recorder& rec = volume.add<Recorder>();
    RigidBody& rb = make_body_box("Visitor", {0, 0, 0}, {1, 1, 1});
    rb.use_gravity = false;
    step(2);
    ASSERT_EQ(rec.trigger_enter, 1);
    // The exit callback runs inside this call, so code that disables a collider must expect
    // listeners to run before it returns. The steps that follow must not report the same exit
    // again.
    rb.object().get<BoxCollider>()->set_enabled(false);
    EXPECT_EQ(rec.trigger_exit, 1) << "told when the collider goes, not a step later";
    step(2);
    EXPECT_EQ(rec.trigger_exit, 1);
    rb.object().get<BoxCollider>()->set_enabled(true);
    step(2);
    EXPECT_EQ(rec.trigger_enter, 2);
    // Destroying the object ends the overlap in the same immediate way as disabling its collider.
    world.destroy_now(rb.object());
    EXPECT_EQ(rec.trigger_exit, 2);
    step(2);
    EXPECT_EQ(rec.trigger_exit, 2);
}

TEST_F(ContactTest, SurfaceMaterialsCombine) {
    // Two boxes slide on a floor with friction 0 and 1; bounciness combines by maximum.
    GameObject& floor = make_ground(0);
    // With no friction on the floor, the outcome depends on each box's own value and combine mode:
    // the minimum of 0 and 0 lets the ice slide on, while the maximum of 0 and 1 brakes the rubber
    // from 4 to rest in about 0.4 s.
    floor.get<BoxCollider>()->material.dynamic_friction = 0;
    floor.get<BoxCollider>()->material.static_friction = 0;
    RigidBody& ice = make_body_box("Ice", {0, 0.5f, 0}, {1, 1, 1});
    ice.object().get<BoxCollider>()->material = {0, 0, 0, PhysicsCombine::Minimum, PhysicsCombine::Average};
    RigidBody& rubber = make_body_box("Rubber", {0, 0.5f, 5}, {1, 1, 1});
    rubber.object().get<BoxCollider>()->material = {1, 1, 0, PhysicsCombine::Maximum, PhysicsCombine::Average};
    RigidBody& ball = make_ball("Ball", {10, 3, 0}, 0.5f);
    ball.object().get<SphereCollider>()->material = {0.6f, 0.6f, 0.9f, PhysicsCombine::Average,
                                                     PhysicsCombine::Maximum};
    step(5);
    ice.set_velocity({4, 0, 0});
    rubber.set_velocity({4, 0, 0});
    run_seconds(1);
    EXPECT_NEAR(ice.velocity().x, 4.0f, 0.05f) << "minimum of 0 and 0: no friction";
    EXPECT_NEAR(rubber.velocity().x, 0.0f, 0.05f) << "maximum of 0 and 1 stops it";
    float highest_after_bounce = 0;
    bool fell = false;
    for (int i = 0; i < 100; ++i) {
        step();
        // Upward speed means the ball has bounced. Heights count only from then on, since a ball
        // still falling from 3 would otherwise pass the check. A 2.5 unit drop at bounciness 0.9
        // rebounds by about 0.81 of that, to a centre height near 2.5.
        if (ball.velocity().y > 0.5f) fell = true;
        if (fell) highest_after_bounce = std::max(highest_after_bounce, ball.object().position().y);
    }
    EXPECT_GT(highest_after_bounce, 1.5f) << "bounciness 0.9 by maximum";
}

TEST_F(ContactTest, TriggerOnAKinematicBodyMovedByScript) {
    make_box("Post", {5, 0, 0}, {1, 1, 1});
    RigidBody& rb = make_body_box("Carrier", {0, 0, 0}, {0.2f, 0.2f, 0.2f});
    rb.is_kinematic = true;
    // The sensor encloses the carrier's own box, so the single entry expected below also shows
    // that a trigger does not report the body it is attached to.
    GameObject& sensor = make_box("Sensor", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, Quat::identity(), &rb.object());
    sensor.get<BoxCollider>()->is_trigger = true;
    Recorder& rec = sensor.add<Recorder>();
    // Each step moves the carrier 0.1. The sensor overlaps the post while its centre is between
    // 4.25 and 5.75, about 15 steps, and is well clear by x = 10.
    for (int i = 0; i <= 100; ++i) {
        rb.object().set_position({i * 0.1f, 0, 0});
        step();
    }
    EXPECT_EQ(rec.trigger_enter, 1);
    EXPECT_EQ(rec.trigger_exit, 1);
    EXPECT_GT(rec.trigger_stay, 3);
}

TEST_F(ContactTest, TriggersFollowTheLayerMatrix) {
    physics.ignore_layer_collision(2, 9);
    GameObject& volume = make_box("Volume", {0, 0, 0}, {2, 2, 2});
    volume.set_layer(2);
    volume.get<BoxCollider>()->is_trigger = true;
    Recorder& rec = volume.add<Recorder>();
    for (int layer : {9, 11}) {
        // At z = 0.2 and -0.2 the two 0.3 boxes pass 0.1 apart, so they cross the volume side by
        // side without touching each other.
        RigidBody& rb =
            make_body_box("Layer" + std::to_string(layer), {-5, 0, layer == 9 ? 0.2f : -0.2f}, {0.3f, 0.3f, 0.3f});
        rb.object().set_layer(layer);
        rb.use_gravity = false;
        rb.set_velocity({5, 0, 0});
    }
    run_seconds(2);
    const std::vector<std::string> expected = {"Layer11", "-Layer11"};
    EXPECT_EQ(rec.others, expected);
}

// A wheel on its axle under a heavy body, which the drive spins up faster than the ground at the start
// of every step, sliding sideways. Bullet's friction acts along the way a contact slides at the start
// of the step, here nearly along the wheel: across it, only the wheel's own small inertia is held. With
// friction both ways the island holds the whole body sideways.
TEST_F(ContactTest, TwoWayFrictionHoldsADrivenWheelSideways) {
    make_ground(0);
    struct Wheel {
        RigidBody* wheel;
        RigidBody* body;
    };
    std::vector<Wheel> wheels;
    // The one-way rig is built first, so wheels[0] is one-way and wheels[1] two-way in the checks
    // at the end.
    for (bool two_way : {false, true}) {
        const float x = two_way ? 5.0f : -5.0f;
        RigidBody& body = make_body_box(two_way ? "Two_Way" : "One_Way", {x, 0.3f, 0}, {0.2f, 0.2f, 0.2f}, 400);
        body.use_gravity = false;
        body.constraints = RigidbodyConstraints::FreezeRotation;
        body.two_way_friction = two_way;
        // The body's box lies inside the wheel's ball, so its layer is made to ignore layer 0
        // below and the hinge does the linking.
        body.object().set_layer(10);
        RigidBody& wheel = make_ball("Wheel", {x, 0.3f, 0}, 0.3f, 20);
        wheel.object().get<SphereCollider>()->material = {0.8f, 0.8f, 0, PhysicsCombine::Average,
                                                          PhysicsCombine::Average};
        // The drive torque adds roughly 17 rad/s in a single step to a solid 20 kg ball of radius
        // 0.3 before friction acts, so a low cap would cut the spin short.
        wheel.max_angular_velocity = 100;
        auto& axle = wheel.object().add<HingeJoint>();
        axle.connected_body = &body;
        axle.axis = {1, 0, 0};
        wheels.push_back({&wheel, &body});
    }
    physics.ignore_layer_collision(10, 0);
    step(5);
    for (const Wheel& w : wheels) {
        // Body and wheel get the same sideways speed along the axle, so the hinge has no
        // difference to correct and only ground friction can slow the pair.
        w.body->set_velocity({1, 0, 0});
        w.wheel->set_velocity({1, 0, 0});
    }
    for (int i = 0; i < 25; ++i) {
        // The load and drive are added again before each of the 25 steps. A torque of 600 at
        // radius 0.3 pushes with 2000 N against a load of about 3200 N with the wheel's own
        // weight, which takes a friction of about 0.63.
        for (const Wheel& w : wheels) {
            w.body->add_force({0, -3000, 0});  // its share of the vehicle's weight
            w.wheel->add_torque({600, 0, 0});  // the drive, within what that load lets the tyre grip
        }
        step();
    }
    const float one_way = std::fabs(wheels[0].body->velocity().x), two_way = std::fabs(wheels[1].body->velocity().x);
    std::printf("sideways after 0.5 s: one way %.3f m/s, both ways %.3f m/s; along %.2f and %.2f m/s\n", one_way,
                two_way, wheels[0].body->velocity().z, wheels[1].body->velocity().z);
    EXPECT_GT(wheels[1].body->velocity().z, 1.0f) << "the drive moves it along";
    EXPECT_LT(two_way, 0.05f) << "held sideways while it is driven";
    EXPECT_GT(one_way, 0.5f) << "without it, the driven wheel slides on sideways";
}

}  // namespace
}  // namespace tg::test
