// Broken tracks and road wheels on the reference tanks, built from content as the game builds them:
// one side's belt opens and falls off, its wheels lock, the other side is untouched and still drives.
#include <gtest/gtest.h>

#include "game/combat/combat_scene.h"
#include "game/events/Event_Controller_CS.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/joint.h"

namespace tg {
namespace {

using testing::GearScene;

// Searches below top afresh on each call, so calling it again after a break shows what is still
// attached. Direction 0 is the left side and 1 the right, while the two helpers below take a bool
// instead: side 0 here goes with left == true there. The pointers are raw, so a caller that must
// outlive a break wraps the objects in Ref.
std::vector<Damage_Control_CS*> parts(GameObject& top, int type, int side) {
    std::vector<Damage_Control_CS*> out;
    for (auto* d : top.get_all_in_children<Damage_Control_CS>(true))
        if (d->Type == type && d->Direction == side) out.push_back(d);
    return out;
}

// Adds 1 for a wheel component that is on the wanted side and enabled, so a wheel that is switched
// off and one that has gone both lower the count.
int drive_wheels(GameObject& top, bool left) {
    int n = 0;
    for (auto* w : top.get_all_in_children<Drive_Wheel_CS>()) n += w->is_left() == left && w->enabled();
    return n;
}

// Must be called before the break: pieces that have left the vehicle are no longer found below
// top. The result holds Refs, not pointers, so that a test can ask later whether a piece still
// exists. The kParent components are left out because only the pieces themselves are wanted.
std::vector<Ref<GameObject>> belt_pieces(GameObject& top, bool left) {
    std::vector<Ref<GameObject>> out;
    for (auto* s : top.get_all_in_children<Static_Track_CS>(true))
        if (s->Type != Static_Track_CS::kParent && s->is_left() == left) out.emplace_back(&s->object());
    return out;
}

float yaw_of(const GameObject& o) { return o.euler_angles().y; }

TEST(TrackBreakTest, ABrokenLeftStaticBeltFallsOffAndTheTankPivotsOnTheRightOne) {
    World world{{.seed = 1, .echo_log = false}};
    GearScene s =
        testing::make_gear_scene(world, "vehicles/medium_tank_static.json", {}, 0, testing::ground_and_marker);
    ASSERT_NE(s.top, nullptr);
    // 50 frames of 0.02 s give the tank one second to start up and settle before its parts are
    // gathered.
    world.run_frames(50, 0.02f);
    const auto left_colliders = parts(*s.top, Damage_Control_CS::kTrackCollider, 0);
    const auto right_colliders = parts(*s.top, Damage_Control_CS::kTrackCollider, 1);
    ASSERT_FALSE(left_colliders.empty());
    ASSERT_FALSE(right_colliders.empty());
    const auto left = belt_pieces(*s.top, true), right = belt_pieces(*s.top, false);
    ASSERT_FALSE(left.empty());
    const int left_wheels = drive_wheels(*s.top, true), right_wheels = drive_wheels(*s.top, false);
    // Without driven wheels at the start, the zero expected after the break would prove nothing.
    ASSERT_GT(left_wheels, 0);

    // The checks up to the next run_frames have no frame in between, so the colliders must go and
    // the wheels must stop within this call. From here on left_colliders is not read again; the
    // parts are searched for anew.
    EXPECT_TRUE(left_colliders.front()->Breaker(1e6f));
    EXPECT_TRUE(parts(*s.top, Damage_Control_CS::kTrackCollider, 0).empty());
    EXPECT_EQ(parts(*s.top, Damage_Control_CS::kTrackCollider, 1).size(), right_colliders.size());
    EXPECT_EQ(drive_wheels(*s.top, true), 0);
    EXPECT_EQ(drive_wheels(*s.top, false), right_wheels);
    world.run_frames(60, 0.02f);
    for (auto& p : left) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->parent(), nullptr);  // loose, out of the vehicle
        EXPECT_NE(p->get<RigidBody>(), nullptr);
    }
    for (auto& p : right) EXPECT_TRUE(p && p->is_child_of(*s.top));

    // Full throttle: only the right side drives, so the tank turns about its locked left side.
    const float before = yaw_of(*s.hull);
    s.input->set_axis("Vertical", 1);
    world.run_frames(150, 0.02f);
    // Yaw is an angle in degrees that may wrap during the turn. From 10 to 350 the difference is
    // 340, which the next line brings to -20: a left turn of 20 degrees, enough for the check
    // below.
    float turned = yaw_of(*s.hull) - before;
    if (turned > 180) turned -= 360;
    if (turned < -180) turned += 360;
    EXPECT_LT(turned, -10);  // to the left
    s.input->set_axis("Vertical", 0);
    // 1000 frames of 0.02 s are 20 s; with the 60 and 150 frames already run, 24.2 s have passed
    // since the break.
    world.run_frames(20 * 50, 0.02f);
    for (auto& p : left) EXPECT_FALSE(p);  // gone 20 s after they came off
    for (auto& p : right) EXPECT_TRUE(p);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST(TrackBreakTest, APhysicalBeltOpensOnAHitOrATornJointAndItsSideFallsOff) {
    World world{{.seed = 1, .echo_log = false}};
    GearScene s = testing::make_gear_scene(world, "vehicles/medium_tank.json", {}, 0, testing::ground_and_marker, 0,
                                           testing::kPhysicalBeltStep);
    ASSERT_NE(s.top, nullptr);
    world.run_frames(50, 0.02f);
    // Gathers the pieces through their damage parts below top, so both sides have to be taken
    // while the belts are still on the vehicle.
    auto pieces = [&](int side) {
        std::vector<Ref<GameObject>> out;
        for (auto* d : parts(*s.top, Damage_Control_CS::kPhysicsTrack, side)) out.emplace_back(&d->object());
        return out;
    };
    const auto left = pieces(0), right = pieces(1);
    // More than ten pieces on the left, and as many on the right, make the indices 3 and 5 used
    // below valid.
    ASSERT_GT(left.size(), 10u);
    ASSERT_EQ(left.size(), right.size());
    EXPECT_TRUE(left[3]->get<Damage_Control_CS>()->Breaker(1e6f));
    EXPECT_EQ(left[3]->get<HingeJoint>(), nullptr);  // the belt opens here
    for (auto& p : left) EXPECT_EQ(p->parent(), nullptr);
    for (auto& p : right) EXPECT_TRUE(p->is_child_of(*s.top));
    EXPECT_EQ(drive_wheels(*s.top, true), 0);

    // A joint torn apart under load counts as a penetration of its piece.
    HingeJoint* joint = right[5]->get<HingeJoint>();
    ASSERT_NE(joint, nullptr);
    // A limit this low lets the belt's own load tear the joint; Breaker is not called for this
    // side, so the frames that follow must bring the break about.
    joint->break_force = 1;
    world.run_frames(5, 0.02f);
    for (auto& p : right) EXPECT_EQ(p->parent(), nullptr);
    // The left side came off five frames before this wait and the right side during them, so 20 s
    // is enough for both.
    world.run_frames(20 * 50, 0.02f);
    for (auto& p : left) EXPECT_FALSE(p);
    for (auto& p : right) EXPECT_FALSE(p);
    EXPECT_TRUE(s.hull->alive());
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

TEST(TrackBreakTest, ABrokenRoadWheelFallsOffOnLayerZeroAndVanishes) {
    World world{{.seed = 1, .echo_log = false}};
    GearScene s =
        testing::make_gear_scene(world, "vehicles/medium_tank_static.json", {}, 0, testing::ground_and_marker);
    ASSERT_NE(s.top, nullptr);
    world.run_frames(50, 0.02f);
    const auto wheels = parts(*s.top, Damage_Control_CS::kPhysicsWheel, 0);
    ASSERT_FALSE(wheels.empty());
    Damage_Control_CS* w = wheels.front();
    Ref<GameObject> wheel = &w->object();
    // A hit of exactly the part's Durability already breaks it.
    EXPECT_TRUE(w->Breaker(w->Durability));
    EXPECT_EQ(wheel->layer(), 0);
    EXPECT_EQ(wheel->parent(), nullptr);
    EXPECT_EQ(wheel->get<HingeJoint>(), nullptr);
    // Holds both when the drive component has been removed and when it is still there but
    // disabled.
    EXPECT_FALSE(wheel->get<Drive_Wheel_CS>() && wheel->get<Drive_Wheel_CS>()->enabled());
    EXPECT_FLOAT_EQ(wheel->get<RigidBody>()->angular_drag, 0.05f);
    // Brackets the wheel's lifetime: after 950 frames, 19 s, it must still exist, and after 60
    // more, 20.2 s in all, it must be gone.
    world.run_frames(50 * 19, 0.02f);
    EXPECT_TRUE(wheel);
    world.run_frames(60, 0.02f);
    EXPECT_FALSE(wheel);
    std::string line;
    EXPECT_TRUE(testing::no_warnings_or_errors(world, &line)) << line;
}

// Vehicles kept under scenario events that share one parent share their root. A broken track is the
// breaking vehicle's alone: its own top object is where the news starts.
TEST(TrackBreakTest, ABrokenTrackReachesOnlyItsOwnVehicleWhenVehiclesShareARoot) {
    World world{{.seed = 1, .echo_log = false}};
    testing::TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    testing::ground_and_marker(world);
    GameObject& group = world.create_object("Events");
    GameObject* t = load_template(world, "vehicles/medium_tank_static.json");
    ASSERT_NE(t, nullptr);
    // Done on the template before it is copied, so that both instances below come with their
    // running gear.
    generate_running_gear(*t);
    std::vector<GameObject*> tops;
    for (int i = 0; i < 2; ++i) {
        GameObject& event = world.create_object("Event_" + std::to_string(i), &group);
        auto& e = event.add<Event_Controller_CS>();
        (void)e;
        tops.push_back(&world.instantiate(*t, Vec3{i * 10.0f, 0, 0}, Quat::identity(), &event));
    }
    world.end_edit();
    world.run_frames(50, 0.02f);
    // The case depends on this: with separate roots, news spread from the root could not reach the
    // other tank anyway.
    ASSERT_EQ(&tops[0]->root(), &tops[1]->root());
    // The second tank's counts are taken before the first one is hit, to be compared unchanged
    // afterwards.
    const int other_left = drive_wheels(*tops[1], true);
    const size_t other_colliders = parts(*tops[1], Damage_Control_CS::kTrackCollider, 0).size();
    ASSERT_GT(other_left, 0);
    parts(*tops[0], Damage_Control_CS::kTrackCollider, 0).front()->Breaker(1e6f);
    EXPECT_EQ(drive_wheels(*tops[0], true), 0);
    EXPECT_EQ(drive_wheels(*tops[1], true), other_left);
    EXPECT_EQ(parts(*tops[1], Damage_Control_CS::kTrackCollider, 0).size(), other_colliders);
    world.run_frames(60, 0.02f);
    for (auto& p : belt_pieces(*tops[1], true)) EXPECT_TRUE(p && p->is_child_of(*tops[1]));
}

}  // namespace
}  // namespace tg
