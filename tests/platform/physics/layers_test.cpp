/*
 * Checks the layer collision matrix both as a table that can be read back and by its effect on
 * falling bodies and rays. The tests mark pairs with ignore_layer_collision, then compare the
 * result with layer_collision_ignored, with where crates end up, or with what a raycast finds. One
 * helper applies the vehicle rules and another states the expected outcome for layers 9 to 11, so
 * the table test and the drop test are held to the same answer.
 */
#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

// The vehicle layer rules that every hull applies at creation.
void apply_vehicle_layer_rules(Physics& p) {
    // Order matters here: the loop opens layers 9 and 11 to all of 0 to 11, and the calls after it
    // close single pairs again. Run last, it would reopen 9 with 9 and 9 with 11.
    for (int l = 0; l <= 11; ++l) {
        p.ignore_layer_collision(9, l, false);
        p.ignore_layer_collision(11, l, false);
    }
    p.ignore_layer_collision(9, 9, true);
    p.ignore_layer_collision(9, 11, true);
    for (int l = 0; l <= 11; ++l) p.ignore_layer_collision(10, l, true);
}

bool expected_to_collide(int vehicle_layer, int other) {
    // Written out separately from the rules above so that a slip there shows up. Layer 11 meets
    // itself but not 9, while 9 does not even meet itself.
    if (vehicle_layer == 9) return other <= 8;
    if (vehicle_layer == 10) return false;
    return other <= 8 || other == 11;  // 11
}

using LayerTest = PhysicsTest;

TEST_F(LayerTest, VehicleRulesGiveExactlyTheListedPairs) {
    apply_vehicle_layer_rules(physics);
    apply_vehicle_layer_rules(physics);  // every hull repeats them; the result is the same
    for (int v : {9, 10, 11})
        for (int l = 0; l <= 11; ++l) {
            EXPECT_EQ(!physics.layer_collision_ignored(v, l), expected_to_collide(v, l)) << v << " with " << l;
            // A pair has no direction: a rule given as (9, 11) must also read as ignored for (11,
            // 9).
            EXPECT_EQ(physics.layer_collision_ignored(v, l), physics.layer_collision_ignored(l, v));
        }
    for (int a = 0; a <= 8; ++a)
        for (int b = 0; b <= 31; ++b)
            if (b != 10) {
                EXPECT_FALSE(physics.layer_collision_ignored(a, b)) << a << " with " << b;
            }
    EXPECT_FALSE(physics.layer_collision_ignored(10, 12)) << "layers above 11 are not touched";
}

TEST_F(LayerTest, BodiesFallThroughExactlyTheIgnoredLayers) {
    apply_vehicle_layer_rules(physics);
    struct Drop {
        RigidBody* body;
        int vehicle_layer, floor_layer;
    };
    std::vector<Drop> drops;
    float x = 0;
    // Each of the 36 pairs gets its own lane. Lanes are 3 apart and floors 2 wide, so a crate
    // cannot land on a neighbour's floor.
    for (int v : {9, 10, 11})
        for (int l = 0; l <= 11; ++l, x += 3) {
            GameObject& floor = make_box("Floor", {x, -0.5f, 0}, {2, 1, 2});
            floor.set_layer(l);
            RigidBody& rb = make_body_box("Crate", {x, 1, 0}, {1, 1, 1});
            rb.object().set_layer(v);
            drops.push_back({&rb, v, l});
        }
    run_seconds(1.5f);
    for (const Drop& d : drops) {
        // The floor's top is at y = 0, so a landed crate rests with its centre near 0.5 and one
        // that passed through is below 0.
        const bool landed = d.body->object().position().y > 0;
        EXPECT_EQ(landed, expected_to_collide(d.vehicle_layer, d.floor_layer))
            << "layer " << d.vehicle_layer << " on floor layer " << d.floor_layer;
    }
}

TEST_F(LayerTest, ChangingTheMatrixOrALayerAtRunTimeTakesEffect) {
    make_ground(0);
    RigidBody& rb = make_body_box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    rb.object().set_layer(4);
    run_seconds(0.5f);
    EXPECT_NEAR(rb.object().position().y, 0.5f, 0.02f);
    physics.ignore_layer_collision(4, 0);
    run_seconds(0.5f);
    EXPECT_LT(rb.object().position().y, 0.0f) << "it falls through the ground once its layers ignore each other";
    rb.object().set_position({0, 3, 0});
    // Teleporting keeps the velocity, so the speed gained in the fall has to be cleared by hand.
    rb.set_velocity({});
    rb.object().set_layer(5);
    run_seconds(1);
    EXPECT_NEAR(rb.object().position().y, 0.5f, 0.02f) << "on another layer it lands again";
}

TEST_F(LayerTest, BadLayersAreRefused) {
    physics.ignore_layer_collision(3, 40);
    physics.ignore_layer_collision(-1, 2);
    EXPECT_EQ(logged(LogLevel::Error, "layers are 0 to 31"), 2);
    // Layer 31 is the nearest valid one to 40: had the bad index been clamped instead of refused,
    // this pair would now be ignored.
    EXPECT_FALSE(physics.layer_collision_ignored(3, 31));
}

// A body on a layer that meets nothing is left out of the pair search: it falls through the ground and
// no query finds it. Once its layer meets the ground's, it is back in both: it lands and is found.
TEST_F(LayerTest, ABodyThatMeetsNothingIsOutOfThePairSearchUntilItsLayerMeetsSomething) {
    make_ground();
    for (int l = 0; l < 32; ++l) physics.ignore_layer_collision(10, l, true);
    RigidBody& ghost = make_body_box("Ghost", {0, 2, 0}, {1, 1, 1});
    ghost.object().set_layer(10);
    step(5);
    auto across = [&](float y) { return physics.raycast({-5, y, 0}, {1, 0, 0}, 10); };
    EXPECT_FALSE(across(ghost.object().position().y)) << "no query finds it";
    run_seconds(1.5f);
    EXPECT_LT(ghost.object().position().y, -2.0f) << "it met nothing on its way down";
    // One open pair is enough to bring the body back, since the ground is on layer 0.
    physics.ignore_layer_collision(10, 0, false);
    ghost.object().set_position({0, 2, 0});
    ghost.set_velocity({});
    run_seconds(2);
    EXPECT_NEAR(ghost.object().position().y, 0.5f, 0.05f) << "it stands on the ground";
    const auto hit = across(0.5f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->rigidbody.get(), &ghost);
}

}  // namespace
}  // namespace tg::test
