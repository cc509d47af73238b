// The bookkeeping before each step: what the sync looks at, and when a body's shape is built.
#include "physics_fixture.h"

namespace tg::test {
namespace {

class SyncTest : public PhysicsTest {
protected:
    // A raft of boxes on one body: a grid of `n` x `n` plates under one parent, each its own collider.
    RigidBody& make_raft(const std::string& name, Vec3 pos, int n, bool one_frame) {
        GameObject& raft = world.create_object(name);
        raft.set_position(pos);
        RigidBody& rb = raft.add<RigidBody>();
        rb.mass = 10;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) {
                GameObject& plate = world.create_object("Plate", &raft);
                plate.set_local_position({float(i) * 0.5f, float(i + k) * 0.05f, float(k) * 0.5f});
                auto& box = plate.add<BoxCollider>();
                box.size = {0.5f, 0.1f + 0.01f * float(i), 0.5f};
                if (!one_frame) step();
            }
        return rb;
    }
};

// Colliders added one after another in one frame give their body the same shape as when they come one
// frame at a time.
TEST_F(SyncTest, ManyCollidersAddedInOneFrameGiveTheSameShape) {
    make_ground(0);
    RigidBody& at_once = make_raft("AtOnce", {0, 5, 0}, 8, true);
    step();

    RigidBody& one_by_one = make_raft("OneByOne", {20, 5, 0}, 8, false);
    const Vec3 com_a = at_once.center_of_mass(), com_b = one_by_one.center_of_mass();
    const Vec3 inertia_a = at_once.inertia_tensor(), inertia_b = one_by_one.inertia_tensor();
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(com_a[axis], com_b[axis], 1e-4f) << "axis " << axis;
        EXPECT_NEAR(inertia_a[axis], inertia_b[axis], 1e-3f * inertia_b[axis]) << "axis " << axis;
    }
    EXPECT_GT(inertia_a.x, 0.0f);

    // Both rafts come to rest alike on the ground.
    run_seconds(4);
    const float rest_a = at_once.object().position().y;
    const float rest_b = one_by_one.object().position().y;
    EXPECT_NEAR(rest_a, rest_b, 0.01f);
    EXPECT_GT(rest_a, 0.0f);
    EXPECT_LT(rest_a, 0.5f);
}

// A query right after adding a collider sees it, and the body's centre of mass counts it, before any
// step has run.
TEST_F(SyncTest, ACollidersBodyCountsItBeforeTheNextStep) {
    RigidBody& rb = make_body_box("Crate", {0, 1, 0}, {1, 1, 1});
    step();
    GameObject& arm = world.create_object("Arm", &rb.object());
    arm.set_local_position({2, 0, 0});
    arm.add<BoxCollider>().size = {1, 1, 1};
    EXPECT_NEAR(rb.center_of_mass().x, 1.0f, 1e-4f);
    const auto hit = physics.raycast({2, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->rigidbody, &rb);
}

// Bodies at rest, with their colliders and joints, are not looked at while they sleep; a body moved by
// script is still woken and moved.
TEST_F(SyncTest, SleepingBodiesCostTheSyncNothing) {
    make_ground(0);
    std::vector<RigidBody*> crates;
    for (int i = 0; i < 20; ++i) {
        RigidBody& c = make_body_box("Crate", {float(i) * 2.0f, 0.5f, 0}, {1, 1, 1});
        if (i > 0) {
            HingeJoint& h = c.object().add<HingeJoint>();
            h.connected_body = Ref<RigidBody>(crates.back());
            h.anchor = {-1, 0, 0};
        }
        crates.push_back(&c);
    }
    RigidBody& loose = make_body_box("Loose", {0, 0.5f, 5}, {1, 1, 1});
    run_seconds(6);
    for (RigidBody* c : crates) ASSERT_TRUE(c->is_sleeping());
    ASSERT_TRUE(loose.is_sleeping());
    const Physics::SyncCounts before = physics.sync_counts();
    step(50);
    const Physics::SyncCounts after = physics.sync_counts();
    EXPECT_EQ(after.bodies - before.bodies, 0u);
    EXPECT_EQ(after.colliders - before.colliders, 0u);
    EXPECT_EQ(after.joints - before.joints, 0u);

    GameObject& moved = loose.object();
    moved.set_position(moved.position() + Vec3{0, 0, 1});
    step();
    EXPECT_FALSE(loose.is_sleeping());
    EXPECT_NEAR(moved.position().z, 6.0f, 0.01f);
    EXPECT_TRUE(crates.front()->is_sleeping()) << "the chain was not touched";
}

// A collider moved on a sleeping body (a turret turning on a parked hull) moves with the next step, and
// the body sleeps on.
TEST_F(SyncTest, AColliderMovedOnASleepingBodyMovesAtTheNextStep) {
    make_ground(0);
    RigidBody& hull = make_body_box("Hull", {0, 0.5f, 0}, {2, 1, 2});
    GameObject& turret = world.create_object("Turret", &hull.object());
    turret.set_local_position({0, 1, 0});
    GameObject& barrel = world.create_object("Barrel", &turret);
    barrel.set_local_position({0, 0, 1.5f});
    barrel.add<BoxCollider>().size = {0.2f, 0.2f, 1};
    run_seconds(6);
    ASSERT_TRUE(hull.is_sleeping());
    auto hit_at = [&](Vec3 p) {
        const auto hit = physics.raycast(p + Vec3{0, 5, 0}, {0, -1, 0}, 10);
        return hit && hit->rigidbody == &hull && hit->point.y > 1.4f;
    };
    EXPECT_TRUE(hit_at({0, 0, 1.5f}));
    turret.set_local_rotation(euler(0, 90, 0));
    step();
    EXPECT_TRUE(hit_at({1.5f, 0, 0})) << "the barrel points right now";
    EXPECT_FALSE(hit_at({0, 0, 1.5f}));
    EXPECT_TRUE(hull.is_sleeping());
}

// A gun's parts gathered under a new mount on the same hull after they were placed (as the turret's
// finishing tool does) stay on the hull and go on following their objects.
TEST_F(SyncTest, ACollidersObjectPutUnderANewParentOnItsBodyFollowsIt) {
    RigidBody& hull = make_body_box("Hull", {0, 0.5f, 0}, {2, 1, 2});
    hull.is_kinematic = true;
    GameObject& barrel = world.create_object("Barrel", &hull.object());
    barrel.set_local_position({0, 1, 1.5f});
    barrel.add<BoxCollider>().size = {0.2f, 0.2f, 1};
    step();
    GameObject& mount = world.create_object("Mount", &hull.object());
    mount.set_local_position({0, 1, 0});
    barrel.set_parent(&mount);
    step();
    auto hit_at = [&](Vec3 p) {
        const auto hit = physics.raycast(p + Vec3{0, 5, 0}, {0, -1, 0}, 10);
        return hit && hit->object.get() == &barrel;
    };
    EXPECT_TRUE(hit_at({0, 0, 1.5f}));
    mount.set_local_rotation(euler(0, 90, 0));
    step();
    EXPECT_TRUE(hit_at({1.5f, 0, 0})) << "the barrel turned with its new mount";
    EXPECT_FALSE(hit_at({0, 0, 1.5f}));
}

}  // namespace
}  // namespace tg::test
