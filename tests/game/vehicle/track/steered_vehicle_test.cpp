// The wheeled reference vehicles (the truck and the car "P45"), generated from their records, on the
// real physics: they sit level, reach their top speed, and steer their front wheels and their heading
// as the mouse, keyboard and AI schemes ask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/ai/AI_CS.h"
#include "game/vehicle/track/Drive_Wheel_CS.h"
#include "game/vehicle/track/Steer_Wheel_CS.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "platform/physics/joint.h"

namespace tg::testing {

namespace {

constexpr float kFrame = 1.0f / 60;

struct Wheeled {
    const char* file;
    const char* top_name;
    float mass_min, mass_max;  // the whole vehicle, kilograms
    // How far a hub may give off its steering angle under the tyres' side force at full lock: the
    // steering holds it there, and the solver lets it give a little.
    float hub_compliance;
};

const Wheeled kVehicles[] = {
    {"vehicles/truck.json", "Truck", 9000, 11000, 2},
    {"vehicles/p45.json", "P45", 1300, 1700, 2},
};

void run(World& world, float seconds) {
    for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) world.step(kFrame);
}

// The hull's heading in degrees, positive to the right of the world's Z axis.
float heading(const GearScene& s) {
    const Vec3 f = s.hull->forward();
    return std::atan2(f.x, f.z) / 0.017453292f;
}

float wrap(float d) {
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

struct SteeredScene : GearScene {
    Steer_Wheel_CS* steer_l = nullptr;
    Steer_Wheel_CS* steer_r = nullptr;
    AI_CS* ai = nullptr;
};

// The vehicle on flat ground under the given scheme; with `with_ai` an AI object (and its eye) is added
// below the hull in the same edit phase, so that the vehicle runs under AI control as content would.
SteeredScene make_steered_scene(World& world, const Wheeled& v, int input_type, bool with_ai = false) {
    SteeredScene s;
    s.input = &TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    make_flat_ground(world, 2000);
    GameObject* t = load_template(world, v.file);
    if (t) {
        s.top = &world.instantiate(*t, Vec3{0, 0, 0}, Quat::identity());
        if (auto* hull_settings = s.top->get_in_children<MainBody_Setting_CS>()) s.hull = &hull_settings->object();
        s.body = s.hull ? s.hull->get<RigidBody>() : nullptr;
        s.drive = s.hull ? s.hull->get<Drive_Control_CS>() : nullptr;
        s.settings = s.hull ? s.hull->get<MainBody_Setting_CS>() : nullptr;
        if (auto* id = s.top->get<Tank_ID_Control_CS>()) id->Input_Type = input_type;
        if (s.hull && with_ai) {
            GameObject& ai = world.create_object("AI_Core", s.hull);
            ai.set_local_position(Vec3{0, 2.5f, 0});
            s.ai = &ai.add<AI_CS>();
            world.create_object("AI_Eye", &ai);
        }
        if (s.hull)
            for (auto* steer : s.hull->get_all_in_children<Steer_Wheel_CS>(true))
                (steer->object().name() == "SteeringHub_L" ? s.steer_l : s.steer_r) = steer;
    }
    s.camera = &world.create_object("Camera");
    s.camera->set_position(Vec3{0, 60, 0});
    s.camera->set_rotation(euler(90, 0, 0));
    s.camera->add<Camera>().far_clip = 2000;
    world.end_edit();
    return s;
}

// The hub's angle on its king pin, as the joint's spring has turned it.
float hub_angle(const Steer_Wheel_CS& steer) { return steer.object().get<HingeJoint>()->angle(); }

float total_mass(const GameObject& top) {
    float m = 0;
    top.visit_subtree(true, [&](const GameObject& o) {
        if (auto* b = o.get<RigidBody>()) m += b->mass;
        return true;
    });
    return m;
}

class SteeredVehicle : public ::testing::TestWithParam<Wheeled> {};

}  // namespace

TEST_P(SteeredVehicle, IsBuiltWithSteeredFrontWheelsAndSitsLevel) {
    World world({.echo_log = false});
    SteeredScene s = make_steered_scene(world, GetParam(), 0);
    ASSERT_NE(s.hull, nullptr);
    EXPECT_EQ(s.top->name(), GetParam().top_name);
    ASSERT_NE(s.steer_l, nullptr);
    ASSERT_NE(s.steer_r, nullptr);
    for (const char* name : {"SteeredWheel_L", "SteeredWheel_R"}) {
        GameObject* wheel = s.steer_l->object().parent()->find(std::string("SteeringHub_") + name[13] + "/" + name);
        ASSERT_NE(wheel, nullptr) << name;
        EXPECT_NE(wheel->get<Drive_Wheel_CS>(), nullptr);
    }
    const float mass = total_mass(*s.top);
    EXPECT_GT(mass, GetParam().mass_min);
    EXPECT_LT(mass, GetParam().mass_max);
    run(world, 4);
    EXPECT_LT(std::fabs(s.pitch()), 1.5f);
    EXPECT_LT(std::fabs(s.roll()), 1.5f);
    EXPECT_LT(std::fabs(s.body->velocity().y), 0.05f);
    EXPECT_LT(length(s.body->velocity()), 0.1f) << "it stands still without a drive command";
}

TEST_P(SteeredVehicle, TopSpeedIsNearMaxSpeed) {
    World world({.echo_log = false});
    SteeredScene s = make_steered_scene(world, GetParam(), 0);
    ASSERT_NE(s.hull, nullptr);
    run(world, 1);
    s.input->set_axis("Vertical", 1);
    float top = 0;
    for (int i = 0; i < 25 * 60; ++i) {
        world.step(kFrame);
        top = std::fmax(top, s.forward_speed());
    }
    if (std::getenv("TG_PROBE")) std::printf("%s top speed %.2f of %.2f\n", GetParam().file, top, s.drive->Max_Speed);
    EXPECT_GT(top, 0.85f * s.drive->Max_Speed);
    EXPECT_LT(top, 1.1f * s.drive->Max_Speed);
    EXPECT_LT(std::fabs(wrap(heading(s))), 10.0f) << "it runs straight";
}

// Full reverse with no steering: the tyres' drag ahead of the king pins would swing sprung hubs round;
// held at their angle, the wheels stay straight and the vehicle backs up straight at its top speed.
TEST_P(SteeredVehicle, ReversesStraightAtItsTopSpeed) {
    World world({.echo_log = false});
    SteeredScene s = make_steered_scene(world, GetParam(), 0);
    ASSERT_NE(s.steer_l, nullptr);
    run(world, 1);
    const float start_heading = heading(s);
    s.input->set_axis("Vertical", -1);
    float top = 0, worst_hub = 0;
    for (int i = 0; i < 25 * 60; ++i) {
        world.step(kFrame);
        top = std::fmax(top, -s.forward_speed());
        worst_hub = std::fmax(worst_hub, std::fmax(std::fabs(hub_angle(*s.steer_l)), std::fabs(hub_angle(*s.steer_r))));
    }
    const float turned = wrap(heading(s) - start_heading);
    if (std::getenv("TG_PROBE"))
        std::printf("%s reverse: top %.2f, hubs within %.2f deg, heading %+.2f\n", GetParam().file, top, worst_hub,
                    turned);
    EXPECT_GT(top, 0.97f * s.drive->Max_Speed);
    EXPECT_LT(worst_hub, 0.5f) << "the hubs stay straight";
    EXPECT_LT(std::fabs(turned), 5.0f) << "it backs up straight";
}

// Mouse scheme: "d" and "a" steer fully at Rotation_Speed, "e" and "q" a little, and with no key the
// wheels come back to straight at the same rate.
TEST_P(SteeredVehicle, MouseSchemeSteersAtTheRotationSpeedAndTurnsTheHeading) {
    World world({.echo_log = false});
    SteeredScene s = make_steered_scene(world, GetParam(), 4);
    ASSERT_NE(s.steer_l, nullptr);
    run(world, 1);
    for (int i = 0; i < 2; ++i) press(world, *s.input, Key::W, kFrame);  // speed step 2: half speed
    run(world, 6);
    ASSERT_GT(s.forward_speed(), 0.3f * s.drive->Max_Speed);
    struct Case {
        Key key;
        float sign;
        float angle;
    };
    for (const Case c : {Case{Key::D, 1, 35}, Case{Key::A, -1, 35}, Case{Key::E, 1, 10.5f}, Case{Key::Q, -1, 10.5f}}) {
        SCOPED_TRACE(int(c.key));
        const float start_heading = heading(s);
        const float start_angle = s.steer_l->current_angle();
        s.input->hold(c.key);
        run(world, 0.25f);
        // 45 degrees per second towards the target.
        const float expected = start_angle + c.sign * std::fmin(45 * 0.25f, std::fabs(c.sign * c.angle - start_angle));
        EXPECT_NEAR(s.steer_l->current_angle(), expected, 1.0f);
        run(world, 1.75f);
        EXPECT_NEAR(s.steer_l->current_angle(), c.sign * c.angle, 1e-3f);
        EXPECT_NEAR(s.steer_r->current_angle(), c.sign * c.angle, 1e-3f);
        EXPECT_NEAR(hub_angle(*s.steer_l), c.sign * c.angle, GetParam().hub_compliance)
            << "the hub is held at its steering angle";
        EXPECT_NEAR(hub_angle(*s.steer_r), c.sign * c.angle, GetParam().hub_compliance);
        const float turned = wrap(heading(s) - start_heading);
        if (std::getenv("TG_PROBE"))
            std::printf("%s mouse key %d: heading %+.1f, hub %.1f, speed %.1f\n", GetParam().file, int(c.key), turned,
                        hub_angle(*s.steer_l), s.forward_speed());
        EXPECT_GT(c.sign * turned, c.angle >= 35 ? 20.0f : 2.0f) << "the heading turns the way the wheels point";
        s.input->release(c.key);
        run(world, 1);
        EXPECT_NEAR(s.steer_l->current_angle(), 0, 1e-3f) << "with no key the wheels come back straight";
    }
}

// Keyboard scheme: the steering follows the Horizontal axis and stays where it is when it is released.
TEST_P(SteeredVehicle, KeyboardSchemeSteersWithTheAxisAndHoldsTheAngle) {
    World world({.echo_log = false});
    SteeredScene s = make_steered_scene(world, GetParam(), 0);
    ASSERT_NE(s.steer_l, nullptr);
    run(world, 1);
    s.input->set_axis("Vertical", 0.5f);
    run(world, 5);
    for (float h : {-1.0f, 0.5f}) {
        SCOPED_TRACE(h);
        s.input->set_axis("Horizontal", h);
        run(world, 1.2f);  // the wheels swing over to the new angle
        EXPECT_NEAR(s.steer_l->current_angle(), 35 * h, 1e-3f);
        const float start_heading = heading(s);
        run(world, 1.5f);
        EXPECT_NEAR(hub_angle(*s.steer_r), 35 * h, GetParam().hub_compliance);
        const float turned = wrap(heading(s) - start_heading);
        if (std::getenv("TG_PROBE"))
            std::printf("%s keyboard %.1f: heading %+.1f speed %.1f\n", GetParam().file, h, turned, s.forward_speed());
        EXPECT_GT(turned * h, 5.0f) << "the heading turns the way the wheels point";
        s.input->set_axis("Horizontal", 0);
        run(world, 1);
        EXPECT_NEAR(s.steer_l->current_angle(), 35 * h, 1e-3f) << "a released axis leaves the wheels where they are";
    }
}

// AI scheme: the wheels steer to Max_Angle times the turn order, with the slow-turn factor divided out.
TEST_P(SteeredVehicle, AiSchemeSteersByTheTurnOrder) {
    World world({.echo_log = false});
    SteeredScene s = make_steered_scene(world, GetParam(), 10, /*with_ai=*/true);
    ASSERT_NE(s.ai, nullptr);
    ASSERT_NE(s.steer_l, nullptr);
    run(world, 1);
    // The orders are this test's: the AI has introduced itself and stops driving.
    s.ai->set_enabled(false);
    EXPECT_EQ(s.steer_l->input_type(), 10);
    s.ai->Speed_Order = 0.6f;
    run(world, 5);
    struct Case {
        float order;
        bool slow;
        float angle;
    };
    for (const Case c : {Case{0.2f, true, 17.5f}, Case{-0.5f, false, -17.5f}}) {
        SCOPED_TRACE(c.order);
        // Straight ahead again first, so that each case starts from a steady run.
        s.ai->Turn_Order = 0;
        s.ai->Slow_Turn_Flag = false;
        run(world, 3);
        s.ai->Turn_Order = c.order;
        s.ai->Slow_Turn_Flag = c.slow;
        s.ai->Slow_Turn_Rate = 0.4f;
        const float start_heading = heading(s);
        run(world, 2.5f);
        EXPECT_NEAR(s.steer_l->current_angle(), c.angle, 1e-3f);
        EXPECT_NEAR(hub_angle(*s.steer_l), c.angle, GetParam().hub_compliance);
        const float turned = wrap(heading(s) - start_heading);
        if (std::getenv("TG_PROBE"))
            std::printf("%s AI %.1f: heading %+.1f speed %.1f\n", GetParam().file, c.order, turned, s.forward_speed());
        EXPECT_GT(turned * c.angle, 0.0f) << "the heading turns the way the wheels point";
        EXPECT_GT(std::fabs(turned), 5.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Wheeled, SteeredVehicle, ::testing::ValuesIn(kVehicles),
                         [](const auto& info) { return std::string(info.param.top_name); });

}  // namespace tg::testing
