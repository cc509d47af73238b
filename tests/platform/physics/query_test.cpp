/*
 * Checks rays, sphere casts and sphere overlaps against small static scenes and a few bodies. The
 * tests vary layer mask, trigger handling, length and an ignored body, then compare the object,
 * point and distance found with positions worked out from the boxes. Some query without stepping
 * the world first, which holds the physics to seeing colliders as soon as they are made, switched
 * off or destroyed.
 */
#include <algorithm>
#include <limits>

#include "platform/physics/physics_fixture.h"

namespace tg::test {
namespace {

class QueryTest : public PhysicsTest {
protected:
    // Along +Z from the origin: a box on layer 2, a box on layer 10, a trigger on layer 0, a wall.
    void build_lane() {
        // The boxes are 1 deep, so a ray from the origin meets their near faces at 2.5, 5.5, 8.5
        // and 11.5.
        make_box("Sensor", {0, 0, 3}, {1, 1, 1}).set_layer(2);
        make_box("Hidden", {0, 0, 6}, {1, 1, 1}).set_layer(10);
        GameObject& track = make_box("Track", {0, 0, 9}, {1, 1, 1});
        track.get<BoxCollider>()->is_trigger = true;
        make_box("Wall", {0, 0, 12}, {1, 1, 1});
    }
};

TEST_F(QueryTest, RayMaskSkipsLayersTwoAndTenAndHitsTriggers) {
    build_lane();
    // -1029 is all bits except 2 and 10: ~(4 + 1024). The ray therefore passes Sensor and Hidden,
    // and the trigger on layer 0 is the first hit.
    auto hit = physics.raycast({0, 0, 0}, {0, 0, 1}, kInfinity, -1029);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Track");
    EXPECT_NEAR(hit->distance, 8.5f, 1e-3f);
    EXPECT_TRUE(approximately(hit->point, {0, 0, 8.5f}, 1e-3f));
    EXPECT_TRUE(approximately(hit->normal, {0, 0, -1}, 1e-3f));

    auto solid = physics.raycast({0, 0, 0}, {0, 0, 1}, kInfinity, -1029, QueryTriggers::Ignore);
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->object->name(), "Wall");

    auto any = physics.raycast({0, 0, 0}, {0, 0, 2});  // direction need not be unit length
    ASSERT_TRUE(any);
    EXPECT_EQ(any->object->name(), "Sensor");
    // The distance is in world units, not in multiples of the direction given: counted in lengths
    // of (0, 0, 2) it would be 1.25.
    EXPECT_NEAR(any->distance, 2.5f, 1e-3f);

    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}, 2.0f)) << "too short";
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}, kInfinity, 1 << 5)) << "nothing on layer 5";
}

TEST_F(QueryTest, RaycastAllReturnsEveryHitNearestFirst) {
    build_lane();
    auto hits = physics.raycast_all({0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(hits.size(), 4u);
    const char* names[] = {"Sensor", "Hidden", "Track", "Wall"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(hits[i].object->name(), names[i]);
    // The mask drops Sensor and Hidden and the trigger setting drops Track, which leaves the wall.
    EXPECT_EQ(physics.raycast_all({0, 0, 0}, {0, 0, 1}, kInfinity, -1029, QueryTriggers::Ignore).size(), 1u);
}

TEST_F(QueryTest, RayHitsTheChildColliderOfABody) {
    RigidBody& hull = make_body_box("Hull", {0, 5, 0}, {2, 1, 2});
    // Without this the hull would start to fall in the step below and the expected height of 5.5
    // would be off.
    hull.use_gravity = false;
    GameObject& turret = make_box("Turret", {0, 6, 0}, {1, 1, 1}, Quat::identity(), &hull.object());
    turret.set_layer(11);
    hull.object().set_layer(9);
    step();
    auto top = physics.raycast({0, 20, 0}, {0, -1, 0});
    ASSERT_TRUE(top);
    // A hit names the object that carries the collider, while body_object() names the one that
    // carries the body; for a child collider the two differ.
    EXPECT_EQ(top->object.get(), &turret);
    EXPECT_EQ(top->body_object(), &hull.object());
    // The mask is tested against the collider's own layer, 11 for the turret, and not against the
    // layer of the body it belongs to.
    auto masked = physics.raycast({0, 20, 0}, {0, -1, 0}, kInfinity, 1 << 9);
    ASSERT_TRUE(masked) << "the ray passes the child on a masked-out layer";
    EXPECT_EQ(masked->object.get(), &hull.object());
    EXPECT_NEAR(masked->point.y, 5.5f, 1e-3f);
}

TEST_F(QueryTest, OverlapSphereFindsEachColliderOnce) {
    make_ground(0);
    RigidBody& near_body = make_body_box("Near", {2, 0.5f, 0}, {1, 1, 1});
    make_box("Far", {20, 0.5f, 0}, {1, 1, 1});
    GameObject& sensor = make_box("Sensor", {-2, 0.5f, 0}, {1, 1, 1});
    sensor.get<BoxCollider>()->is_trigger = true;
    sensor.set_layer(2);
    step();
    // The sphere reaches x = -3 to 3. Near starts at 1.5, Sensor ends at -1.5 and the ground's top
    // is 0.5 below the centre, while Far starts at 19.5.
    auto found = physics.overlap_sphere({0, 0.5f, 0}, 3);
    auto has = [&](const std::string& name) {
        // Counting, rather than just looking for the name, makes a collider that is returned twice
        // fail the test.
        return std::count_if(found.begin(), found.end(), [&](Collider* c) { return c->object().name() == name; });
    };
    EXPECT_EQ(has("Near"), 1);
    EXPECT_EQ(has("Ground"), 1);
    EXPECT_EQ(has("Sensor"), 1);
    EXPECT_EQ(has("Far"), 0);
    // Triggers are still allowed here, so it is the mask alone that removes the sensor on layer 2.
    auto masked = physics.overlap_sphere({0, 0.5f, 0}, 3, -1029, QueryTriggers::Collide);
    EXPECT_EQ(std::count(masked.begin(), masked.end(), sensor.get<BoxCollider>()), 0);
    EXPECT_EQ(std::count(masked.begin(), masked.end(), near_body.object().get<BoxCollider>()), 1);
}

TEST_F(QueryTest, SphereCastStopsAtTheFirstSurface) {
    make_box("Wall", {0, 0, 10}, {4, 4, 1});
    auto hit = physics.sphere_cast({0, 0, 0}, 0.5f, {0, 0, 1});
    ASSERT_TRUE(hit);
    // The distance is how far the centre travels: the wall's face is at 9.5 and the radius is 0.5,
    // so contact comes at 9.0.
    EXPECT_NEAR(hit->distance, 9.0f, 0.02f);
    EXPECT_EQ(hit->object->name(), "Wall");
}

TEST_F(QueryTest, BadQueriesAreRefusedWithALogLine) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(physics.raycast({nan, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_TRUE(physics.overlap_sphere({0, 0, 0}, -1).empty());
    // One line for each call: an origin that is not a number, a direction of zero length and a
    // negative radius.
    EXPECT_EQ(logged(LogLevel::Error, "refused"), 3);
}

TEST_F(QueryTest, NewCollidersAreSeenAtOnceAndRemovedOnesAreNot) {
    GameObject& box = make_box("Box", {0, 0, 5}, {1, 1, 1});
    EXPECT_TRUE(physics.raycast({0, 0, 0}, {0, 0, 1})) << "no step needed";
    box.get<BoxCollider>()->set_enabled(false);
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}));
    // Enabled again before it is destroyed; otherwise the last ray would miss because the collider
    // was off, and the destruction would go untested.
    box.get<BoxCollider>()->set_enabled(true);
    world.destroy_now(box);
    EXPECT_FALSE(physics.raycast({0, 0, 0}, {0, 0, 1}));
}

}  // namespace
}  // namespace tg::test

namespace tg::test {
namespace {

class IgnoringRayTest : public PhysicsTest {};

TEST_F(IgnoringRayTest, ARayPastItsOwnBodyFindsWhatTheFullRayFinds) {
    make_box("Sensor", {0, 0, 3}, {1, 1, 1}).set_layer(2);
    GameObject& trigger = make_box("Track", {0, 0, 5}, {1, 1, 1});
    trigger.get<BoxCollider>()->is_trigger = true;
    make_box("Wall", {0, 0, 8}, {1, 1, 1});
    // Self reaches from z = -1 to 1, so the rays in the loop start inside it. The comparison holds
    // only if a ray does not report a box it starts in.
    RigidBody& self = make_body_box("Self", {0, 0, 0}, {0.5f, 0.5f, 2});
    self.use_gravity = false;
    // A neighbouring body whose box the ray starts beside.
    RigidBody& other = make_body_box("Other", {0, 0, 1.5f}, {0.5f, 0.5f, 0.5f});
    other.use_gravity = false;
    step();
    struct Case {
        float length;
        int mask;
        QueryTriggers triggers;
    };
    // The near face of Other is at 1.25. The ray of length 1 ends before it and the mask for layer
    // 5 excludes it, so those two cases compare misses and the other four compare hits.
    for (const Case c : {Case{10, -1, QueryTriggers::Collide}, Case{10, -1029, QueryTriggers::Collide},
                         Case{10, -1029, QueryTriggers::Ignore}, Case{1, -1, QueryTriggers::Collide},
                         Case{4.4f, -1029, QueryTriggers::Collide}, Case{6, 1 << 5, QueryTriggers::Collide}}) {
        SCOPED_TRACE(c.length);
        auto full = physics.raycast({0, 0, 0}, {0, 0, 1}, c.length, c.mask, c.triggers);
        auto past = physics.raycast({0, 0, 0}, {0, 0, 1}, c.length, c.mask, c.triggers, &self);
        ASSERT_EQ(bool(full), bool(past));
        // Two misses count as agreement, and there is no hit to read then.
        if (!full) continue;
        EXPECT_EQ(full->object.get(), past->object.get());
        EXPECT_FLOAT_EQ(full->distance, past->distance);
        EXPECT_TRUE(approximately(full->normal, past->normal, 1e-5f));
    }
    // Its own collider is never a hit, even starting outside it.
    auto back = physics.raycast({0, 0, -5}, {0, 0, 1}, 20, -1, QueryTriggers::Collide, &self);
    // Unless Self is ignored, this ray would stop at its face at z = -1, before it reaches Other.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->object->name(), "Other");
}

}  // namespace
}  // namespace tg::test
