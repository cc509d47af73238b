// Track level of detail on the real physics: the medium tank built with both running gears, switched
// between its physical and its static belt while it drives, against the tank that only has the
// physical belt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/Static_Track_CS.h"
#include "game/vehicle/track/Static_Wheel_CS.h"
#include "game/vehicle/track/Track_LOD_CS.h"
#include "game/vehicle/track/belt_metrics.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics.h"
#include "platform/render/drawable.h"

namespace tg::testing {

namespace {

const char* kLodTank = "vehicles/medium_tank_lod.json";
const char* kPhysicalTank = "vehicles/medium_tank.json";
// One physics step per frame, so that every step's change of the hull's motion is seen.
constexpr float kStep = kPhysicalBeltStep;

GearScene lod_scene(World& world, const char* vehicle = kLodTank) {
    return make_gear_scene(
        world, vehicle, Vec3{0, 0, 0}, 0, [](World& w) { make_flat_ground(w); }, 0, kStep);
}

int enabled_count(const GameObject& gear, bool (*kind)(const Component&)) {
    int n = 0;
    gear.visit_subtree(true, [&](const GameObject& o) {
        for (const Component* c : o.components()) n += kind(*c) && c->enabled();
        return true;
    });
    return n;
}
bool is_renderer(const Component& c) { return dynamic_cast<const Drawable*>(&c) != nullptr; }

int simulated_count(const GameObject& gear) {
    int n = 0;
    gear.visit_subtree(true, [&](const GameObject& o) {
        for (const RigidBody* b : o.get_all<RigidBody>()) n += b->enabled() && b->simulated();
        return true;
    });
    return n;
}

int simulated_colliders(const GameObject& gear) {
    int n = 0;
    gear.visit_subtree(true, [&](const GameObject& o) {
        for (const Collider* c : o.get_all<Collider>()) n += c->enabled() && c->simulated();
        return true;
    });
    return n;
}

float yaw_of(const GameObject& hull) { return hull.euler_angles().y; }
float angle_between(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return std::fabs(d);
}

constexpr float kCourseSeconds = 18;

}  // namespace

TEST(TrackLod, TheTemplateCarriesBothGears) {
    World world({.echo_log = false});
    GearScene s = lod_scene(world);
    ASSERT_NE(s.hull, nullptr);
    auto* lod = s.hull->get<Track_LOD_CS>();
    ASSERT_NE(lod, nullptr);
    ASSERT_TRUE(lod->Physical_Gear && lod->Static_Gear);
    EXPECT_EQ(lod->Physical_Gear->name(), "Create_TrackBelt");
    EXPECT_EQ(lod->Static_Gear->name(), "Static_Track");
    auto* parent = lod->Static_Gear->get<Static_Track_CS>();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->Type, Static_Track_CS::kParent);
    // The same belt twice: as many links as static pieces, each side.
    int pieces = 0;
    for (GameObject* c : lod->Static_Gear->children()) pieces += c->get<Static_Track_CS>() != nullptr;
    EXPECT_EQ(pieces, lod->Physical_Gear->child_count());
    EXPECT_GT(lod->Belt_Thickness, 0.05f);
    // Road wheels, sprockets, idlers and return rollers: five, one, one and three a side.
    EXPECT_EQ(lod->Wheels.size(), 20u);
    int rollers = 0;
    for (const auto& w : lod->Wheels) rollers += w->get<Static_Wheel_CS>() != nullptr;
    EXPECT_EQ(rollers, 6);
}

// The tank with track level of detail is the medium tank with the level of detail added: every object
// of the one is in the other with the same components, besides the static belt and the return rollers'
// static wheels; so the two do not drift apart when the medium tank changes.
TEST(TrackLod, TheTemplateIsTheMediumTankWithBothBelts) {
    World world({.echo_log = false});
    GameObject* plain = load_template(world, kPhysicalTank);
    GameObject* lod = load_template(world, kLodTank);
    ASSERT_TRUE(plain && lod);
    auto types = [](const GameObject& o) {
        std::vector<std::string> names;
        for (const Component* c : o.components())
            if (c->type().name() != "Track_LOD_CS" && c->type().name() != "Static_Wheel_CS")
                names.push_back(c->type().name());
        return names;
    };
    int compared = 0;
    plain->visit_subtree(true, [&](const GameObject& o) {
        const std::string path = o.path().substr(plain->path().size());
        const GameObject* twin = path.empty() ? lod : lod->find(path.substr(1));
        EXPECT_NE(twin, nullptr) << path;
        if (twin) {
            EXPECT_EQ(types(o), types(*twin)) << path;
        }
        ++compared;
        return true;
    });
    EXPECT_GT(compared, 100);
    int extra = 0;
    lod->visit_subtree(true, [&](const GameObject& o) {
        const std::string path = o.path().substr(lod->path().size());
        if (path.find("/MainBody/Static_Track") == std::string::npos)
            extra += !(path.empty() ? plain : plain->find(path.substr(1)));
        return true;
    });
    EXPECT_EQ(extra, 0) << "only the static belt is added";
    // Tuned alike: the hull asks the same solver iterations for its island, and the belt has the same links.
    const GameObject* plain_hull = plain->find("MainBody");
    const GameObject* lod_hull = lod->find("MainBody");
    ASSERT_TRUE(plain_hull && lod_hull);
    EXPECT_EQ(plain_hull->get<MainBody_Setting_CS>()->SIC, lod_hull->get<MainBody_Setting_CS>()->SIC);
    EXPECT_EQ(plain_hull->find("Create_TrackBelt")->child_count(), lod_hull->find("Create_TrackBelt")->child_count());
}

// An instance whose track-belt record is overridden gets both belts built again from the changed
// record, round wheels of the same size; building a built tank again changes nothing.
TEST(TrackLod, BothBeltsAreBuiltAgainFromAnOverriddenRecord) {
    World world({.echo_log = false});
    GameObject* t = load_template(world, kLodTank);
    ASSERT_NE(t, nullptr);
    GameObject* hull = t->find("MainBody");
    ASSERT_NE(hull, nullptr);
    const float built_radius = hull->find("Create_RoadWheel/RoadWheel_L_1")->get<SphereCollider>()->radius;
    const int built_objects = int(world.object_count());
    ASSERT_TRUE(generate_running_gear(*t));
    EXPECT_EQ(int(world.object_count()), built_objects);
    hull->find("Create_TrackBelt")->get<Create_TrackBelt_CS>()->Track_Mass = 40;
    ASSERT_TRUE(generate_running_gear(*t));
    auto* lod = hull->get<Track_LOD_CS>();
    ASSERT_TRUE(lod->Static_Gear && lod->Physical_Gear);
    EXPECT_EQ(hull->get_all_in_children<Static_Track_CS>(true).size(), size_t(lod->Physical_Gear->child_count() + 1));
    EXPECT_FLOAT_EQ(lod->Physical_Gear->child(0)->get<RigidBody>()->mass, 40);
    EXPECT_FLOAT_EQ(lod->Static_Gear->get<Static_Track_CS>()->Mass, 40);
    EXPECT_FLOAT_EQ(hull->find("Create_RoadWheel/RoadWheel_L_1")->get<SphereCollider>()->radius, built_radius);
    EXPECT_EQ(lod->Wheels.size(), 20u);
}

// The main camera's distance picks the gear, with hysteresis; the gear not in use has no enabled
// body, collider, joint or renderer, and the wheels stand for the static belt with its thickness.
TEST(TrackLod, TheMainCameraDistancePicksTheGearWithHysteresis) {
    World world({.echo_log = false});
    GearScene s = lod_scene(world);
    ASSERT_NE(s.hull, nullptr);
    s.camera->set_tag("MainCamera");
    s.camera->get<Camera>()->field_of_view = 60;  // the distances count as they are at the default view
    s.camera->set_position(Vec3{0, 2, -30});
    world.step(kStep);
    auto* lod = s.hull->get<Track_LOD_CS>();
    ASSERT_NE(lod, nullptr);
    GameObject& links = *lod->Physical_Gear;
    GameObject& pieces = *lod->Static_Gear;
    const int link_count = links.child_count();
    GameObject* wheel = s.hull->find("Create_RoadWheel/RoadWheel_L_1");
    ASSERT_NE(wheel, nullptr);
    const float bare = wheel->get<SphereCollider>()->radius;
    GameObject* link = links.child(0);
    GameObject* roller = s.hull->find("Create_SupportWheel/SupportWheel_L_1");
    ASSERT_NE(roller, nullptr);

    struct Case {
        float distance;
        bool physical;
    };
    // In, out to between the distances (kept), beyond (static), back between (kept), in again.
    const Case cases[] = {{30, true}, {50, true}, {70, false}, {50, false}, {30, true}, {65, false}, {35, true}};
    int switches = 0;
    bool last = true;
    for (const Case& c : cases) {
        s.camera->set_position(s.hull->position() + Vec3{0, 2, -c.distance});
        world.step(kStep);
        switches += c.physical != last;
        last = c.physical;
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(lod->Is_Physical(), c.physical);
        const int on = c.physical ? link_count : 0;
        EXPECT_EQ(simulated_count(links), on);
        EXPECT_EQ(enabled_count(links, is_renderer), on);
        // Nothing meets a link of the belt out of use.
        const auto found = world.subsystem<Physics>().overlap_sphere(link->position(), 0.05f);
        EXPECT_EQ(std::count(found.begin(), found.end(), link->get<BoxCollider>()), c.physical ? 1 : 0);
        EXPECT_EQ(enabled_count(pieces, is_renderer), c.physical ? 0 : link_count);
        // The track colliders that shells meet on a static belt: four a side.
        EXPECT_EQ(simulated_colliders(pieces), c.physical ? 0 : 8);
        EXPECT_NEAR(wheel->get<SphereCollider>()->radius, bare + (c.physical ? 0 : lod->Belt_Thickness), 1e-5f);
        EXPECT_EQ(roller->get<RigidBody>()->simulated(), c.physical);
        EXPECT_EQ(roller->get<Static_Wheel_CS>()->enabled(), !c.physical);
    }
    EXPECT_EQ(lod->switch_count(), switches);
    // Through a gun sight's 20-degree view a tank 100 m away looks as near as one at 31 m.
    s.camera->set_position(s.hull->position() + Vec3{0, 2, -100});
    world.step(kStep);
    EXPECT_FALSE(lod->Is_Physical());
    s.camera->get<Camera>()->field_of_view = 20;
    world.step(kStep);
    EXPECT_TRUE(lod->Is_Physical());
}

namespace {

// The hull's motion after a step.
struct Motion {
    float speed = 0, height = 0, pitch = 0, roll = 0, turn = 0;
};
Motion motion_of(const GearScene& g) {
    return Motion{g.forward_speed(), g.hull->position().y, g.pitch(), g.roll(), g.body->angular_velocity().y};
}
// The largest change of the hull's motion in one step.
struct Worst {
    float speed = 0, height = 0, tilt = 0, turn = 0;
    void take(const Motion& a, const Motion& b) {
        speed = std::fmax(speed, std::fabs(b.speed - a.speed));
        height = std::fmax(height, std::fabs(b.height - a.height));
        tilt = std::fmax(tilt, std::fmax(angle_between(b.pitch, a.pitch), angle_between(b.roll, a.roll)));
        turn = std::fmax(turn, std::fabs(b.turn - a.turn));
    }
};

struct Drive {
    float distance = 0;  // from the start, over the ground
    float yaw = 0;
    int switches = 0;
    Worst at_switch;  // in the step of a switch and the two after it
    Worst elsewhere;
    float belt_error = 0;  // of the physical belt at the end
};

using Input = float (*)(float);

// Drives `vehicle` on the course given by throttle and steering for kCourseSeconds after a second on
// the ground. `lod_mode` holds the level of detail in one gear; `switching` changes gear every 2 s.
Drive drive_course(const char* vehicle, Input throttle, Input steer, int lod_mode, bool switching) {
    World world({.echo_log = false});
    GearScene s = lod_scene(world, vehicle);
    Drive d;
    if (!s.hull) return d;
    auto* lod = s.hull->get<Track_LOD_CS>();
    if (lod) lod->Mode = lod_mode;
    const Vec3 start = s.hull->position();
    Motion last = motion_of(s);
    int since_switch = 1000;
    const int settle = int(std::lround(1.0f / kStep));
    const int period = int(std::lround(2.0f / kStep));
    const int steps = int(std::lround(kCourseSeconds / kStep));
    for (int i = 0; i < settle + steps; ++i) {
        const bool driving = i >= settle;
        const float t = float(i - settle) * kStep;
        s.input->set_axis("Vertical", driving ? throttle(t) : 0.0f);
        s.input->set_axis("Horizontal", driving ? steer(t) : 0.0f);
        if (lod && switching && driving && i > settle && (i - settle) % period == 0) {
            lod->Mode =
                lod->Mode == Track_LOD_CS::kPhysicalOnly ? Track_LOD_CS::kStaticOnly : Track_LOD_CS::kPhysicalOnly;
            since_switch = 0;
            ++d.switches;
        }
        world.step(kStep);
        const Motion now = motion_of(s);
        if (driving) (since_switch < 3 ? d.at_switch : d.elsewhere).take(last, now);
        last = now;
        ++since_switch;
    }
    const Vec3 moved = s.hull->position() - start;
    d.distance = length(Vec3{moved.x, 0, moved.z});
    d.yaw = yaw_of(*s.hull);
    if (lod) {
        EXPECT_EQ(lod->switch_count(), d.switches);
        // Back on the physical belt, its links lie round the wheels.
        lod->Mode = Track_LOD_CS::kPhysicalOnly;
        for (int i = 0; i < 100; ++i) world.step(kStep);
        EXPECT_TRUE(lod->Is_Physical());
    }
    d.belt_error = belt_error(*s.hull).worst;
    return d;
}

// Full ahead, off the throttle (the wheels hold), full ahead, half reverse, full ahead.
float throttle_course(float t) {
    if (t >= 7 && t < 10) return 0;
    if (t >= 14 && t < 15) return -0.5f;
    return 1;
}
float full_ahead(float) { return 1; }
float straight(float) { return 0; }
// Ahead, a lane change, ahead, a left turn, ahead.
float turns(float t) {
    if (t >= 5 && t < 6.5f) return 0.3f;
    if (t >= 6.5f && t < 8) return -0.3f;
    if (t >= 11 && t < 13) return -0.5f;
    return 0;
}

void print(const char* what, const Drive& d) {
    std::printf(
        "[ track lod ] %-28s %7.2f m, heading %6.1f, %d switches; largest change in a step at a switch / "
        "elsewhere: speed %.3f / %.3f m/s, height %.4f / %.4f m, tilt %.2f / %.2f deg, turn %.3f / %.3f rad/s\n",
        what, d.distance, d.yaw, d.switches, d.at_switch.speed, d.elsewhere.speed, d.at_switch.height,
        d.elsewhere.height, d.at_switch.tilt, d.elsewhere.tilt, d.at_switch.turn, d.elsewhere.turn);
}

}  // namespace

// A tank switched between its belts every 2 s on a course with a lane change and a turn: no switch
// shows as a jump in the hull's pose or speed; each step's change at a switch stays within what driving
// the course without switching brings.
TEST(TrackLod, ASwitchIsNoJumpInPoseOrSpeed) {
    const Drive reference = drive_course(kPhysicalTank, full_ahead, turns, 0, false);
    const Drive d = drive_course(kLodTank, full_ahead, turns, Track_LOD_CS::kPhysicalOnly, true);
    print("physical belt", reference);
    print("switching every 2 s", d);
    EXPECT_GE(d.switches, 8);
    const Worst& r = reference.elsewhere;
    EXPECT_LE(d.at_switch.speed, 1.5f * std::fmax(r.speed, d.elsewhere.speed));
    EXPECT_LE(d.at_switch.height, 1.5f * std::fmax(r.height, d.elsewhere.height));
    EXPECT_LE(d.at_switch.tilt, 1.5f * std::fmax(r.tilt, d.elsewhere.tilt));
    EXPECT_LE(d.at_switch.turn, 1.5f * std::fmax(r.turn, d.elsewhere.turn));
    EXPECT_LT(d.belt_error, 0.3f);
}

// On a course of full ahead, coasting to a stop, reversing and full ahead again, the tank switched
// every 2 s ends where the never-switching tanks end: its distance differs from the physical tank's by
// no more than the static belt's own does (plus 1 %), so that a switch adds nothing of its own, and
// so does its heading (within 3 degrees at least).
TEST(TrackLod, SwitchingEveryTwoSecondsAddsNothingToTheGearsOwnDifference) {
    const Drive physical = drive_course(kPhysicalTank, throttle_course, straight, 0, false);
    const Drive fixed_static = drive_course(kLodTank, throttle_course, straight, Track_LOD_CS::kStaticOnly, false);
    const Drive d = drive_course(kLodTank, throttle_course, straight, Track_LOD_CS::kPhysicalOnly, true);
    print("physical belt", physical);
    print("static belt", fixed_static);
    print("switching every 2 s", d);
    std::printf("[ track lod ] distance against the physical tank: static %+.2f %%, switching %+.2f %%\n",
                100 * (fixed_static.distance / physical.distance - 1), 100 * (d.distance / physical.distance - 1));
    ASSERT_GT(physical.distance, 100.0f) << "the course is driven";
    EXPECT_GE(d.switches, 8);
    const float own = std::fabs(fixed_static.distance - physical.distance);
    EXPECT_LE(std::fabs(d.distance - physical.distance), own + 0.01f * physical.distance);
    // The physical tank may drift off a straight line by itself; the switching one stays within 3
    // degrees of it, or within the static tank's own drift from it and a degree.
    EXPECT_LE(angle_between(d.yaw, physical.yaw),
              std::fmax(3.0f, angle_between(fixed_static.yaw, physical.yaw) + 1.0f));
}

}  // namespace tg::testing
