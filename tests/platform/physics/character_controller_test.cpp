/*
 * Walks character controllers through simple box scenes in a stepped physics world and checks
 * where they end up. Each test builds its scene, places a character through the shared fixture and
 * requests a velocity with simple_move before each step of the walk. Results are read from
 * positions, the grounded state, collision flags or a trigger callback.
 */
#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

class CharacterTest : public PhysicsTest {
protected:
    CharacterController& make_character(Vec3 feet) {
        GameObject& o = world.create_object("Walker");
        o.set_position(feet + Vec3{0, 0.03f, 0});
        return o.add<CharacterController>();
    }
    // Walks forward (+Z) at 2 units per second for the given time.
    void walk(CharacterController& c, float seconds) {
        // The int cast drops a partial step, so a quotient rounded to just under 100 runs 99
        // steps. At 0.02 s a step that loses 0.04 units of travel.
        for (int i = 0; i < int(seconds / kStep); ++i) {
            c.simple_move({0, 0, 2});
            step();
        }
    }
};

TEST_F(CharacterTest, WalksOnFlatGroundAndStaysGrounded) {
    make_ground(0);
    CharacterController& c = make_character({0, 0, 0});
    walk(c, 2);
    EXPECT_NEAR(c.object().position().z, 4.0f, 0.1f);
    EXPECT_NEAR(c.object().position().y, 0.0f, 0.05f);
    EXPECT_TRUE(c.is_grounded());
}

TEST_F(CharacterTest, WalksUpAGentleSlope) {
    make_ground(0);
    // A 20 degree ramp rising towards +Z, starting at z = 2.
    const float angle = 20;
    // The box is 10 long, so its centre lies 5 up the slope from its foot, near y = 1.6, z = 6.7.
    // The 0.1 is half the thickness and brings the top face to ground level near z = 2.
    make_box("Ramp", {0, std::sin(angle * kDeg2Rad) * 5 - 0.1f, 2 + std::cos(angle * kDeg2Rad) * 5}, {4, 0.2f, 10},
             euler(-angle, 0, 0));
    CharacterController& c = make_character({0, 0, 0});
    walk(c, 3);
    const Vec3 p = c.object().position();
    EXPECT_GT(p.z, 5.0f);
    EXPECT_NEAR(p.y, std::tan(angle * kDeg2Rad) * (p.z - 2), 0.15f) << "on the ramp's surface";
    EXPECT_TRUE(c.is_grounded());
}

TEST_F(CharacterTest, DoesNotWalkUpAWallOrASteepSlope) {
    make_ground(0);
    make_box("Wall", {-5, 1, 3}, {4, 2, 0.5f});
    // A 65 degree face whose foot meets the ground at z = 3.
    make_box("Cliff", {5, 0, 3.11f}, {4, 0.2f, 8}, euler(-65, 0, 0));
    CharacterController& a = make_character({-5, 0, 0});
    CharacterController& b = make_character({5, 0, 0});
    for (int i = 0; i < 150; ++i) {
        a.simple_move({0, 0, 2});
        b.simple_move({0, 0, 2});
        step();
    }
    // The wall's near face is at 2.75, and the character's centre must stay at least 0.45 short of
    // it.
    EXPECT_LT(a.object().position().z, 3 - 0.25f - 0.45f);
    EXPECT_NEAR(a.object().position().y, 0.0f, 0.05f);
    EXPECT_TRUE(any(a.collision_flags() & CollisionFlags::Sides));
    EXPECT_LT(b.object().position().y, 0.35f) << "at most a step's height up the cliff";
    EXPECT_LT(b.object().position().z, 3.5f);
}

TEST_F(CharacterTest, ClimbsALowStepButNotAHighOne) {
    make_ground(0);
    make_box("Kerb", {-3, 0.1f, 4}, {2, 0.2f, 4});
    make_box("Ledge", {3, 0.5f, 4}, {2, 1, 4});
    CharacterController& low = make_character({-3, 0, 0});
    CharacterController& high = make_character({3, 0, 0});
    // Both boxes span z = 2 to 6, and 150 steps of 0.04 reach 6, so a longer loop could walk the
    // low character off the kerb's far end.
    for (int i = 0; i < 150; ++i) {
        low.simple_move({0, 0, 2});
        high.simple_move({0, 0, 2});
        step();
    }
    EXPECT_NEAR(low.object().position().y, 0.2f, 0.05f);
    EXPECT_GT(low.object().position().z, 3.0f);
    EXPECT_LT(high.object().position().z, 2.0f);
}

TEST_F(CharacterTest, FallsUnderGravityAndLands) {
    make_ground(0);
    CharacterController& c = make_character({0, 3, 0});
    EXPECT_FALSE(c.simple_move({}));
    run_seconds(0.1f);
    // Falling 3 units takes about 0.8 s, or 40 steps, so 60 leave time to land.
    for (int i = 0; i < 60; ++i) {
        c.simple_move({});
        step();
    }
    EXPECT_NEAR(c.object().position().y, 0.0f, 0.05f);
    EXPECT_TRUE(c.is_grounded());
}

TEST_F(CharacterTest, EntersTriggersAndBlocksBodies) {
    struct Counter : Component {
        int n = 0;
        void on_trigger_enter(Collider&) override { ++n; }
    };
    make_ground(0);
    GameObject& volume = make_box("Volume", {0, 1, 3}, {2, 2, 1});
    volume.get<BoxCollider>()->is_trigger = true;
    Counter& counter = volume.add<Counter>();
    CharacterController& c = make_character({0, 0, 0});
    walk(c, 3);
    EXPECT_EQ(counter.n, 1);
    // The walk ends near z = 6. Unhindered, the ball would go from z = 8 to 5 in one second and
    // pass the character.
    RigidBody& ball = make_ball("Ball", {0, 1, 6 + 0.5f + 0.5f + 1.0f}, 0.5f);
    ball.use_gravity = false;
    ball.set_velocity({0, 0, -3});
    run_seconds(1);
    EXPECT_GT(ball.object().position().z, c.object().position().z + 0.9f) << "the ball stopped at the character";
}

}  // namespace
}  // namespace tg::test
