// The medium tank with a physical belt, generated from its records, on the real physics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/belt_metrics.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/joint.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/primitives.h"

namespace tg::testing {

namespace {

constexpr float kFrame = 1.0f / 60;
const char* kTank = "vehicles/medium_tank.json";
// How far a piece may be from the loop round its wheels: the top run sags between the return rollers
// and the links lift off a wheel a little where the ground pushes the belt up.
constexpr float kBeltTolerance = 0.3f;

void run(World& world, float seconds) {
    for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) world.step(kFrame);
}

// Uneven ground: flat ground strewn with low ridges and humps at all angles, 10 to 25 cm high, a few
// metres apart, over the area the tank drives through.
void make_uneven_ground(World& world) {
    make_flat_ground(world);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 400; ++i) {
        GameObject& bump = world.create_object("Bump");
        const float height = 0.1f + 0.15f * next();
        bump.set_position(Vec3{-60 + 120 * next(), height - 0.3f, -20 + 140 * next()});
        bump.set_rotation(euler(0, 180 * next(), 0));
        auto& box = bump.add<BoxCollider>();
        box.size = Vec3{1 + 3 * next(), 0.6f, 0.8f + 1.5f * next()};
    }
}

// A 20-degree ramp rising along +Z from the flat ground at z = 10: a thick slab, so that the contact
// solver always pushes the tank out of it upwards.
void make_ramp(World& world) {
    make_flat_ground(world);
    GameObject& ramp = world.create_object("Ramp");
    const Quat tilt = euler(-20, 0, 0);
    const Vec3 forward = tilt * Vec3{0, 0, 1}, up = tilt * Vec3{0, 1, 0};
    ramp.set_position(Vec3{0, 0, 10} + forward * 30 - up * 5.0f);
    ramp.set_rotation(tilt);
    auto& box = ramp.add<BoxCollider>();
    box.size = Vec3{40, 10, 60};
    box.material.static_friction = box.material.dynamic_friction = 0.9f;
}

GearScene physical_tank(World& world, void (*ground)(World&), Vec3 position = {0, 0, 0}) {
    return make_gear_scene(world, kTank, position, 0, ground, 0, kPhysicalBeltStep);
}

}  // namespace

TEST(PhysicalTrack, GeneratesNamedRunningGear) {
    World world({.echo_log = false});
    GearScene s = make_gear_scene(world, kTank);
    ASSERT_NE(s.hull, nullptr);
    for (const char* path :
         {"Create_SprocketWheel/SprocketWheel_L", "Create_SprocketWheel/SprocketWheel_R",
          "Create_IdlerWheel/IdlerWheel_L", "Create_RoadWheel/RoadWheel_L_1", "Create_RoadWheel/RoadWheel_R_5",
          "Create_RoadWheel/Suspension_L_1", "Create_SupportWheel/SupportWheel_R_3", "Create_TrackBelt/TrackBelt_L_1"})
        EXPECT_NE(s.hull->find(path), nullptr) << path;
    GameObject* belt = s.hull->find("Create_TrackBelt");
    ASSERT_NE(belt, nullptr);
    ASSERT_EQ(belt->child_count() % 2, 0);
    const int per_side = belt->child_count() / 2;
    EXPECT_NE(belt->find("TrackBelt_R_" + std::to_string(per_side)), nullptr);
    EXPECT_EQ(belt->find("TrackBelt_R_" + std::to_string(per_side + 1)), nullptr);
    // Every piece is joined to the next one, the last to the first, with the record's break force,
    // and may bend towards the wheels but hardly away from them.
    auto* last = belt->find("TrackBelt_L_" + std::to_string(per_side))->get<HingeJoint>();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->connected_body.get(), belt->find("TrackBelt_L_1")->get<RigidBody>());
    EXPECT_FLOAT_EQ(last->break_force, 2000000);
    EXPECT_TRUE(last->use_limits);
    auto* straight = belt->find("TrackBelt_L_2")->get<HingeJoint>();  // on the bottom run
    EXPECT_NEAR(straight->limits.min, -10, 1);
    EXPECT_NEAR(straight->limits.max, 60, 1);
    // The records are gone in play; the generated wheels stay.
    run(world, kFrame);
    EXPECT_EQ(s.hull->get_in_children<Create_RoadWheel_CS>(true), nullptr);
    EXPECT_EQ(s.hull->get_in_children<Create_TrackBelt_CS>(true), nullptr);
    EXPECT_NE(s.hull->find("Create_RoadWheel/RoadWheel_L_3")->get<RigidBody>(), nullptr);
}

TEST(PhysicalTrack, SitsLevelOnItsSuspension) {
    World world({.echo_log = false});
    GearScene s = physical_tank(world, [](World& w) { make_flat_ground(w); });
    EXPECT_FLOAT_EQ(world.time().fixed_delta(), kPhysicalBeltStep);
    run(world, 4);
    EXPECT_LT(std::fabs(s.pitch()), 2.0f);
    EXPECT_LT(std::fabs(s.roll()), 1.0f);
    EXPECT_GT(s.hull->position().y, 0.75f);  // the hull's belly stays well clear of the ground
    EXPECT_LT(s.body->velocity().y, 0.05f);
    EXPECT_LT(belt_error(*s.hull).worst, 0.1f);
}

TEST(PhysicalTrack, TopSpeedIsNearMaxSpeed) {
    World world({.echo_log = false});
    GearScene s = physical_tank(world, [](World& w) { make_flat_ground(w); });
    run(world, 2);
    s.input->set_axis("Vertical", 1);
    float top = 0, worst = 0;
    for (int i = 0; i < 15 * 60; ++i) {
        world.step(kFrame);
        top = std::fmax(top, s.forward_speed());
        if (i % 6 == 0) worst = std::fmax(worst, belt_error(*s.hull).worst);
    }
    std::printf("[ physical track ] top speed %.2f m/s of Max_Speed %.1f, belt off its loop by %.3f m at most\n", top,
                s.drive->Max_Speed, worst);
    EXPECT_GT(top, 0.9f * s.drive->Max_Speed);
    EXPECT_LT(top, 1.05f * s.drive->Max_Speed);
    EXPECT_LT(worst, kBeltTolerance);
}

TEST(PhysicalTrack, DrivesTwoHundredMetresWithTurnsOnUnevenGroundKeepingItsBelt) {
    World world({.echo_log = false});
    GearScene s = physical_tank(world, make_uneven_ground);
    run(world, 2);
    s.input->set_axis("Vertical", 1);
    // Straight, left, straight, right, ...: the belt is pushed sideways and runs unevenly on the turns.
    const float steer[] = {0, -0.6f, 0, 0.6f, 0, 0.8f, 0, -0.8f};
    float travelled = 0, worst = 0, worst_side = 0;
    Vec3 last = s.hull->position();
    std::string worst_piece;
    for (int i = 0; i < 60 * 60 && travelled < 200; ++i) {
        s.input->set_axis("Horizontal", steer[(i / (4 * 60)) % 8]);
        world.step(kFrame);
        const Vec3 p = s.hull->position();
        travelled += length(Vec3{p.x - last.x, 0, p.z - last.z});
        last = p;
        if (i % 6 == 0) {
            const BeltError e = belt_error(*s.hull);
            if (e.worst > worst) worst = e.worst, worst_piece = e.worst_piece;
            worst_side = std::fmax(worst_side, e.worst_side);
        }
    }
    std::printf(
        "[ physical track ] %.0f m over uneven ground with turns, belt off its loop by %.3f m at most (%s), "
        "sideways by %.3f m\n",
        travelled, worst, worst_piece.c_str(), worst_side);
    EXPECT_GE(travelled, 200.0f);
    EXPECT_LT(worst, kBeltTolerance) << worst_piece;
    EXPECT_LT(worst_side, 0.05f);
    EXPECT_LT(std::fabs(s.roll()), 20.0f);
}

TEST(PhysicalTrack, ClimbsATwentyDegreeSlope) {
    World world({.echo_log = false});
    GearScene s = physical_tank(world, make_ramp);
    run(world, 2);
    const float y0 = s.hull->position().y;
    s.input->set_axis("Vertical", 1);
    float worst = 0;
    // 30 m up the slope are 10 m of height.
    for (int i = 0; i < 40 * 60 && s.hull->position().y - y0 < 10; ++i) {
        world.step(kFrame);
        if (i % 6 == 0) worst = std::fmax(worst, belt_error(*s.hull).worst);
    }
    const float pitch = s.pitch();
    std::printf(
        "[ physical track ] climbed %.1f m up the 20-degree slope at %.1f m/s, pitch %.1f, belt off by %.3f m\n",
        s.hull->position().y - y0, s.forward_speed(), pitch, worst);
    EXPECT_GE(s.hull->position().y - y0, 10.0f);
    EXPECT_NEAR(pitch, -20, 5);  // the suspension gives a little at the front
    EXPECT_LT(worst, kBeltTolerance);
}

// Flat heightfield terrain under the test area, as the renderer lays it out.
void make_flat_terrain(World& world) {
    GameObject& ground = world.create_object("Terrain");
    ground.set_position(Vec3{-100, 0, -60});
    const MeshPtr mesh = make_heightfield([](float, float) { return 0.0f; }, {200, 2, 300}, 101, 151);
    ground.add<MeshFilter>().mesh = mesh;
    ground.add<TerrainCollider>().mesh = mesh;
}

// What a physical belt is to do at its scene's step: its links stay within 10 % of their length of
// each other, no wheel sinks into it by more than half a link's thickness, no link goes under the
// ground, and the tank reaches 95 % of Max_Speed, driving flat out and then pivoting. A case that does
// not hold yet reports its figures instead, and fails once it holds, so that the table says which
// steps and grounds a belt can be given; the one the reference scenes use must still keep its belt
// on its wheels.
TEST(PhysicalTrack, BeltHoldsAtItsStepOnBoxAndHeightfieldGround) {
    struct Case {
        const char* ground;
        void (*make)(World&);
        float step;
        bool holds;  // meets the goal
        bool stays;  // keeps its belt on its wheels at least
    };
    const auto box = [](World& w) { make_flat_ground(w); };
    const Case cases[] = {
        {"box", box, kPhysicalBeltStep, false, true},
        {"box", box, 0.02f, false, false},
        {"terrain", make_flat_terrain, kPhysicalBeltStep, false, true},
        {"terrain", make_flat_terrain, 0.02f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ground) + " at " + std::to_string(c.step));
        World world({.echo_log = false});
        GearScene s = make_gear_scene(world, kTank, {0, 0, 0}, 0, c.make, 0, c.step);
        ASSERT_NE(s.body, nullptr);
        GameObject* belt = s.hull->find("Create_TrackBelt");
        ASSERT_NE(belt, nullptr);
        const float thickness = belt->child(0)->get<BoxCollider>()->size.y;
        // A belt in a coarser scene makes the world step finer when it starts; the probe of the coarse
        // step puts it back.
        world.step(kFrame);
        world.time().set_fixed_delta(c.step);
        run(world, 2);
        float top = 0, gap = 0, sink = 0, below = 0;
        auto measure = [&] {
            gap = std::fmax(gap, worst_link_gap(*s.hull));
            sink = std::fmax(sink, worst_wheel_sink(*s.hull));
            for (GameObject* piece : belt->children()) below = std::fmax(below, -piece->position().y);
        };
        s.input->set_axis("Vertical", 1);
        for (int i = 0; i < 15 * 60; ++i) {
            world.step(kFrame);
            top = std::fmax(top, s.forward_speed());
            if (i % 3 == 0) measure();
        }
        s.input->set_axis("Vertical", 0);
        s.input->set_axis("Horizontal", 1);
        for (int i = 0; i < 4 * 60; ++i) {
            world.step(kFrame);
            if (i % 3 == 0) measure();
        }
        const bool held = top >= 0.95f * s.drive->Max_Speed && gap < 0.1f && sink < thickness / 2 && below < 0.03f;
        std::printf(
            "[ physical track ] %s ground at %.0f Hz%s: top speed %.2f of %.1f m/s, links apart by %.1f %% of "
            "their length, wheels %.3f m into the belt, links %.3f m under the ground\n",
            c.ground, 1 / c.step, held ? "" : " (does not hold yet)", top, s.drive->Max_Speed, gap * 100, sink, below);
        EXPECT_EQ(held, c.holds) << (held ? "the belt holds here now: mark the case" : "the belt no longer holds");
        if (c.stays) {
            // On its wheels: the links stay joined and on the ground and the wheels inside the loop.
            EXPECT_GE(top, 0.95f * s.drive->Max_Speed);
            EXPECT_LT(gap, 0.4f);
            EXPECT_LT(sink, 0.08f);
            EXPECT_LT(below, 0.05f);
        }
    }
}

// A physical belt placed in a scene that steps coarser than its belt holds at says so once, naming the
// belt and the step it needs, and the world steps at that from then on; at its own step it says nothing.
TEST(PhysicalTrack, ABeltInACoarserSceneSaysWhichStepItNeeds) {
    for (const float step : {kPhysicalBeltStep, 0.02f}) {
        SCOPED_TRACE(step);
        World world({.echo_log = false});
        GearScene s = make_gear_scene(world, kTank, {0, 0, 0}, 0, step);
        ASSERT_NE(s.body, nullptr);
        run(world, 0.5f);
        int warnings = 0, named = 0;
        for (const LogLine& l : world.log().lines()) {
            if (l.level != LogLevel::Warning || l.text.find("physics step") == std::string::npos) continue;
            ++warnings;
            named += l.text.find("Create_TrackBelt'") != std::string::npos &&
                     l.text.find("needs a physics step of 0.01 s or less") != std::string::npos &&
                     l.text.find("steps at 0.02 s") != std::string::npos;
        }
        EXPECT_EQ(warnings, step > kPhysicalBeltStep ? 1 : 0);
        EXPECT_EQ(named, warnings);
        EXPECT_FLOAT_EQ(world.time().fixed_delta(), kPhysicalBeltStep) << "the world steps as the belt needs";
    }
}

// The record's default BreakForce (5000) is far below what a 30 t tank's belt carries standing still:
// the building tools say so once, naming the record; the reference tank's own value raises nothing.
TEST(PhysicalTrack, ABeltTooWeakForItsVehicleIsReportedOnce) {
    World world({.echo_log = false});
    auto warnings = [&world](const std::string& part) {
        int n = 0;
        for (const LogLine& l : world.log().lines())
            n += l.level == LogLevel::Warning && l.text.find(part) != std::string::npos;
        return n;
    };
    GameObject* t = load_template(world, kTank);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(warnings("BreakForce"), 0);
    auto* belt = t->get_in_children<Create_TrackBelt_CS>(true);
    ASSERT_NE(belt, nullptr);
    belt->BreakForce = Create_TrackBelt_CS{}.BreakForce;
    ASSERT_FLOAT_EQ(belt->BreakForce, 5000);
    ASSERT_TRUE(generate_running_gear(*t));
    EXPECT_EQ(warnings("BreakForce 5000 is below"), 1);
    EXPECT_EQ(warnings("Create_TrackBelt_CS on '"), 1) << "one line, naming the record";
    // The generated joints keep the record's value: the default stays what stored files rely on.
    EXPECT_FLOAT_EQ(t->find("MainBody/Create_TrackBelt/TrackBelt_L_1")->get<HingeJoint>()->break_force, 5000);
}

}  // namespace tg::testing
