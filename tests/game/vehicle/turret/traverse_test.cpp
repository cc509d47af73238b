// The turret traverse on a vehicle in a real world: the automatic traverse's way round and limits, its
// rate steps, the mouse scheme's aiming modes with real ray casts through the main camera, the fine
// adjustment, trouble and the starting yaw.
#include <gtest/gtest.h>

#include <cmath>

#include "game/vehicle/turret/turret_rig.h"
#include "platform/input/input.h"
#include "platform/ui/widgets.h"

namespace tg {
namespace {

using testing::Rig;
using testing::RigOptions;

// An aim point `yaw` degrees right of the hull's forward axis, level with the turret, 50 units away.
GameObject& make_aim(Rig& rig, float yaw, float distance = 50) {
    GameObject& aim = rig.world.create_object("Aim");
    const Vec3 dir = euler(0, yaw, 0) * rig.hull->forward();
    aim.set_position(rig.turret_base().position() + dir * distance);
    return aim;
}

void lock_on(Rig& rig, GameObject& aim) { rig.world.broadcast(*rig.hull, "AI_Set_Lock_On", Payload(&aim)); }

struct WayCase {
    float aim_yaw;
    float expected_sign;  // of the traverse rate on the way
};

class ShorterWay : public ::testing::TestWithParam<WayCase> {};

TEST_P(ShorterWay, AtTheRearTheTurretTakesTheShorterWay) {
    Rig rig;
    rig.frames(1);
    lock_on(rig, make_aim(rig, GetParam().aim_yaw));
    rig.frames(10);
    EXPECT_EQ(sign(rig.traverse().Current_Rate), GetParam().expected_sign);
    rig.seconds(25);
    const float yaw = rig.turret_base().local_euler_angles().y;
    EXPECT_NEAR(std::fabs(delta_angle(yaw, GetParam().aim_yaw)), 0, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Rear, ShorterWay, ::testing::Values(WayCase{178, 1}, WayCase{-178, -1}, WayCase{90, 1}));

TEST(Traverse, LimitsStopTheTurretWithRateZeroAndItNeverPassesTheRear) {
    Rig rig;
    auto& t = rig.traverse_settings();
    t.Limit_Flag = true;
    rig.frames(1);
    EXPECT_FLOAT_EQ(rig.traverse().Max_Right, 170);
    EXPECT_FLOAT_EQ(rig.traverse().Max_Left, -170);
    // Just left of straight behind: the shorter way would pass through the rear, the limited turret
    // goes the long way round to its left limit instead.
    lock_on(rig, make_aim(rig, -175));
    float lowest = 0, highest = 0;
    for (int i = 0; i < 30 * 50; ++i) {
        rig.frames(1);
        lowest = std::fmin(lowest, rig.traverse().ang_y());
        highest = std::fmax(highest, rig.traverse().ang_y());
    }
    EXPECT_FLOAT_EQ(rig.traverse().ang_y(), -170);
    EXPECT_EQ(rig.traverse().Current_Rate, 0);
    EXPECT_GE(lowest, -170);
    EXPECT_LE(highest, 0.001f);
}

TEST(Traverse, AutomaticRateStepsAtTwoHundredthsOfASecond) {
    Rig rig;
    rig.frames(1);
    lock_on(rig, make_aim(rig, 30));
    auto& t = rig.traverse();
    // At 30 degrees of error the target rate is 1 and the rate grows by 0.02 / 0.5 per step.
    float previous = t.Current_Rate;
    for (int i = 0; i < 5; ++i) {
        rig.frames(1);
        EXPECT_NEAR(t.Current_Rate - previous, 0.04f, 1e-5f);
        previous = t.Current_Rate;
    }
    rig.seconds(10);
    EXPECT_NEAR(t.ang_y(), 30, 0.05f);
    // Within the buffer angle the rate may change by 0.02 / 0.1 per step: a new aim 3 degrees on asks
    // for a rate of 3 / 5.2, reached in three steps of 0.2.
    rig.world.find("Aim")->set_position(rig.turret_base().position() + euler(0, 33, 0) * rig.hull->forward() * 50);
    const float settled = t.Current_Rate;
    rig.frames(1);
    EXPECT_NEAR(t.Current_Rate - settled, 0.2f, 1e-4f);
    rig.frames(1);
    EXPECT_NEAR(t.Current_Rate - settled, 0.4f, 1e-4f);
    rig.seconds(5);
    EXPECT_NEAR(t.ang_y(), 33, 0.05f);
}

TEST(Traverse, StartYawIsReadInZeroTo360AndBoundsFollowIt) {
    RigOptions o;
    o.turret_yaw = -10;
    Rig rig(o);
    rig.traverse_settings().Limit_Flag = true;
    rig.frames(1);
    EXPECT_NEAR(rig.traverse().ang_y(), 350, 1e-3f);
    EXPECT_NEAR(rig.traverse().Max_Right, 520, 1e-3f);
    EXPECT_NEAR(rig.traverse().Max_Left, 180, 1e-3f);
}

TEST(Traverse, TroubleStopsTheTurningButNotTheOnTargetReport) {
    Rig rig;
    rig.frames(1);
    auto& t = rig.traverse();
    t.OpenFire_Angle = 5;
    lock_on(rig, make_aim(rig, 60));
    rig.frames(1);
    EXPECT_TRUE(t.Trouble(1));
    EXPECT_FALSE(t.Trouble(5));  // refused, and the time is not extended
    const float yaw = t.ang_y();
    rig.seconds(0.9f);
    EXPECT_EQ(t.ang_y(), yaw);
    EXPECT_FALSE(t.OpenFire_Flag);
    EXPECT_NE(t.Current_Rate, 0);  // the rate is still worked out
    rig.seconds(0.2f);
    EXPECT_FALSE(t.is_trouble());
    rig.seconds(10);
    EXPECT_NEAR(t.ang_y(), 60, 0.1f);
    EXPECT_TRUE(t.OpenFire_Flag);
}

TEST(Traverse, KeyboardTurnsOnlyWhileTheTraverseControlIsHeld) {
    RigOptions o;
    o.input_type = 0;
    Rig rig(o);
    rig.frames(1);
    rig.input->set_axis("Horizontal", 1);
    rig.seconds(1);
    EXPECT_EQ(rig.traverse().ang_y(), 0);
    rig.input->hold(Key::Z);
    rig.seconds(1);
    const float turned = rig.traverse().ang_y();
    // Half a second of acceleration to full rate, then full speed: about 7.5 degrees in the first second.
    EXPECT_NEAR(turned, 7.5f, 0.3f);
    rig.input->release(Key::Z);
    rig.seconds(1);
    EXPECT_EQ(rig.traverse().ang_y(), turned);
}

// The mouse scheme's modes, driven by the keys and buttons as a player does.
class MouseAiming : public ::testing::Test {
protected:
    void SetUp() override {
        RigOptions o;
        o.ground = true;
        rig = std::make_unique<Rig>(o);
        rig->camera->set_rotation(euler(10, 0, 0));
        rig->frames(1);
    }
    void tap_shift() {
        rig->input->hold(Key::LeftShift);
        rig->frames(1);
        rig->input->release(Key::LeftShift);
        rig->frames(1);
    }
    void click_middle(Vec2 at) {
        rig->input->next.mouse_position = at;
        rig->input->next.mouse_buttons.set(2);
        rig->frames(1);
        rig->input->next.mouse_buttons.reset(2);
        rig->frames(1);
    }
    Camera& camera() { return *rig->camera->get<Camera>(); }
    std::unique_ptr<Rig> rig;
};

TEST_F(MouseAiming, ShiftCyclesOffFreeOffAndLockOnGoesToFree) {
    auto& t = rig->traverse();
    tap_shift();
    EXPECT_EQ(t.mode(), 1);
    EXPECT_TRUE(rig->elevation().is_tracking());
    rig->input->next.mouse_position = Vec2{camera().pixel_rect().width * 0.9f, camera().pixel_rect().height * 0.5f};
    rig->seconds(2);
    EXPECT_GT(t.ang_y(), 5);
    tap_shift();
    EXPECT_EQ(t.mode(), 0);
    EXPECT_FALSE(rig->elevation().is_tracking());
    rig->seconds(10);
    EXPECT_FALSE(t.is_moving());
    EXPECT_LT(std::fabs(delta_angle(rig->turret_base().local_euler_angles().y, 0)), 0.01f);
    click_middle(camera().pixel_rect().center());
    EXPECT_EQ(t.mode(), 2);
    tap_shift();
    EXPECT_EQ(t.mode(), 1);
}

TEST_F(MouseAiming, LockOnAimsAtWhatTheCameraRaySees) {
    auto& t = rig->traverse();
    const Rect screen = camera().pixel_rect();
    // Empty sky: 500 units along the ray under the cursor.
    const Vec2 sky{screen.width * 0.5f, screen.height * 0.95f};
    click_middle(sky);
    EXPECT_EQ(t.target(), nullptr);
    EXPECT_TRUE(approximately(t.Target_Pos, camera().screen_to_world_point(Vec3{sky.x, sky.y, 500}), 1e-2f));
    // The vehicle itself: 50 units along the ray.
    const Vec3 own = camera().world_to_screen_point(rig->hull->position());
    click_middle(Vec2{own.x, own.y});
    EXPECT_TRUE(approximately(t.Target_Pos, camera().screen_to_world_point(Vec3{own.x, own.y, 50}), 1e-2f));
    // Terrain without a rigid body: the fixed hit point.
    const Vec2 ground{screen.width * 0.3f, screen.height * 0.05f};
    click_middle(ground);
    const Ray ray = camera().screen_point_to_ray(ground);
    const auto hit = rig->world.subsystem<Physics>().raycast(ray.origin, ray.direction, 1500);
    ASSERT_TRUE(hit);
    EXPECT_EQ(t.target(), nullptr);
    EXPECT_TRUE(approximately(t.Target_Pos, hit->point, 1e-3f));
}

TEST_F(MouseAiming, LockOnAScaledMovingTargetFollowsTheClickedSpot) {
    auto& t = rig->traverse();
    GameObject& target = rig->world.create_object("Target");
    target.set_position(rig->hull->position() + Vec3{6, 1, 40});
    target.set_local_scale(Vec3{2, 2, 2});
    target.add<BoxCollider>();
    auto& body = target.add<RigidBody>();
    body.use_gravity = false;
    rig->frames(1);
    const Vec3 spot = target.position() + Vec3{0.5f, 0.5f, -1};  // on the face towards the camera
    const Vec3 s = camera().world_to_screen_point(spot);
    click_middle(Vec2{s.x, s.y});
    ASSERT_EQ(t.target(), &target);
    const Vec3 local = target.inverse_transform_point(t.Target_Pos);
    body.set_velocity(Vec3{3, 0, 0});
    body.set_angular_velocity(Vec3{0, 0.5f, 0});
    rig->seconds(2);
    // The aim point is worked out before each step moves the box: stopped, it catches up.
    body.set_velocity(Vec3{});
    body.set_angular_velocity(Vec3{});
    rig->frames(2);
    // The aim point stays on the same spot of the moved and turned box.
    EXPECT_TRUE(approximately(target.inverse_transform_point(t.Target_Pos), local, 1e-3f));
    EXPECT_GT(target.position().x, rig->hull->position().x + 10);
}

TEST_F(MouseAiming, SpaceAdjustsRightButtonFreezesReleaseResets) {
    auto& t = rig->traverse();
    const Vec2 c = camera().pixel_rect().center();
    click_middle(c);
    rig->input->next.mouse_position = c;
    rig->input->hold(Key::Space);
    rig->frames(1);
    rig->input->next.mouse_position = c + Vec2{50, 100};
    rig->frames(1);
    EXPECT_TRUE(approximately(t.Adjust_Ang, Vec3{1, 2, 0}, 1e-4f));
    rig->input->next.mouse_buttons.set(1);
    rig->input->next.mouse_position = c + Vec2{200, 100};
    rig->frames(2);
    EXPECT_TRUE(approximately(t.Adjust_Ang, Vec3{1, 2, 0}, 1e-4f));
    rig->input->next.mouse_buttons.reset(1);
    rig->input->release(Key::Space);
    rig->frames(1);
    EXPECT_EQ(t.Adjust_Ang, Vec3{});
}

TEST_F(MouseAiming, TheMarkerIsRedWhiteOrHidden) {
    GameObject& canvas = rig->world.create_object("Canvas");
    canvas.add<Canvas>();
    GameObject& m = rig->world.create_object("Aim_Marker", &canvas);
    Image& image = m.add<Image>();
    // A second vehicle's worth of set-up is not needed: the traverse finds the marker at its start.
    rig->traverse().Aim_Marker_Name = "Aim_Marker";
    rig->traverse().on_start();
    ASSERT_EQ(rig->traverse().marker(), &m);
    tap_shift();
    EXPECT_TRUE(image.enabled());
    EXPECT_EQ(image.color.g, 1);
    click_middle(camera().pixel_rect().center());
    EXPECT_TRUE(image.enabled());
    EXPECT_EQ(image.color.r, 1);
    EXPECT_EQ(image.color.g, 0);
    const Vec3 p = camera().world_to_screen_point(rig->traverse().Target_Pos);
    EXPECT_NEAR(m.position().x, p.x, 0.5f);
    EXPECT_NEAR(m.position().y, p.y, 0.5f);
    EXPECT_LE(m.position().z, 1000);
    // Behind the camera: hidden.
    rig->traverse().Target_Pos = rig->camera->position() - rig->camera->forward() * 20;
    rig->world.broadcast(*rig->hull, "AI_Set_Lock_On", Payload(&rig->world.create_object("Behind")));
    rig->world.find("Behind")->set_position(rig->camera->position() - rig->camera->forward() * 20);
    rig->frames(1);
    EXPECT_FALSE(image.enabled());
    tap_shift();
    tap_shift();
    EXPECT_EQ(rig->traverse().mode(), 0);
    EXPECT_FALSE(image.enabled());
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

TEST(MouseRays, TheGunSightCameraCastsWhenTheCursorIsInItsWindow) {
    RigOptions o;
    o.gun_sight = true;
    Rig rig(o);
    rig.frames(1);
    auto& t = rig.traverse();
    Camera* sight = t.gun_camera();
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(sight->object().name(), "Gun_Camera");
    const Rect window = sight->pixel_rect();
    const Vec2 inside = window.center();
    const Vec2 outside{window.x_max() + 100, window.y_max() + 100};
    EXPECT_EQ(t.ray_camera(inside), sight);
    EXPECT_EQ(t.ray_camera(outside), Camera::main(rig.world));
    sight->set_enabled(false);
    EXPECT_EQ(t.ray_camera(inside), Camera::main(rig.world));
    sight->set_enabled(true);
    // Free aiming through the sight: the aim point lies on the sight's ray, 1500 units out.
    rig.input->hold(Key::LeftShift);
    rig.input->next.mouse_position = inside;
    rig.frames(1);
    rig.input->release(Key::LeftShift);
    rig.frames(1);
    EXPECT_TRUE(approximately(t.Target_Pos, sight->screen_to_world_point(Vec3{inside.x, inside.y, 1500}), 0.05f));
}

TEST(Traverse, NoLongerCurrentItKeepsTrackingAndHidesTheMarker) {
    Rig rig;
    GameObject& canvas = rig.world.create_object("Canvas");
    canvas.add<Canvas>();
    Image& image = rig.world.create_object("Aim_Marker", &canvas).add<Image>();
    rig.traverse_settings().Aim_Marker_Name = "Aim_Marker";
    rig.frames(1);
    GameObject& aim = rig.world.create_object("Aim");
    aim.set_position(rig.turret_base().position() + Vec3{50, 0, 50});
    rig.world.broadcast(*rig.hull, "AI_Set_Lock_On", Payload(&aim));
    rig.frames(2);
    EXPECT_TRUE(image.enabled());
    rig.world.broadcast(*rig.top, "Receive_Current_ID", Payload(2));
    EXPECT_FALSE(rig.traverse().is_current());
    EXPECT_FALSE(image.enabled());
    rig.seconds(8);
    EXPECT_NEAR(rig.traverse().ang_y(), 45, 0.1f);
}

}  // namespace
}  // namespace tg

namespace tg {
namespace {

// The controls of each manual scheme: what turns the turret, what elevates the gun and what fires.
struct SchemeCase {
    const char* name;
    int input_type;
    const char* hold_button;  // held throughout, or empty
    const char* turn_axis;
    const char* elevate_axis;
    const char* fire_button;  // a named button, or empty for the key "x"
};

class ManualSchemes : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(ManualSchemes, TurnElevateAndFireByTheSchemesControls) {
    const SchemeCase& c = GetParam();
    RigOptions o;
    o.input_type = c.input_type;
    Rig rig(o);
    rig.frames(1);
    if (*c.hold_button) rig.input->set_button(c.hold_button, true);
    if (c.input_type == input_type::kKeyboard) rig.input->hold(Key::Z);
    rig.input->set_axis(c.turn_axis, 1);
    rig.input->set_axis(c.elevate_axis, 1);
    rig.seconds(1);
    EXPECT_GT(rig.traverse().ang_y(), 5) << c.name;
    EXPECT_LT(rig.elevation().ang_x(), -3) << c.name;  // raised
    EXPECT_TRUE(rig.shells().empty());
    if (*c.fire_button)
        rig.input->set_button(c.fire_button, true);
    else
        rig.input->hold(Key::X);
    rig.frames(2);
    EXPECT_EQ(rig.shells().size(), 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ManualSchemes,
    ::testing::Values(SchemeCase{"Keyboard", input_type::kKeyboard, "", "Horizontal", "Vertical", ""},
                      SchemeCase{"Stick", input_type::kStick, "L_Button", "Horizontal2", "Vertical2", "R_Button"},
                      SchemeCase{"Trigger", input_type::kTrigger, "", "Horizontal", "Vertical", "Fire3"},
                      SchemeCase{"StickAndTrigger", input_type::kStickAndTrigger, "L_Button", "Horizontal2",
                                 "Vertical2", "R_Button"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ManualSchemes, TheTriggerSchemeHoldsTheTurretWhileFire1OrJumpIsHeld) {
    RigOptions o;
    o.input_type = input_type::kTrigger;
    Rig rig(o);
    rig.frames(1);
    rig.input->set_axis("Horizontal", 1);
    rig.input->set_axis("Vertical", 1);
    for (const char* b : {"Fire1", "Jump"}) {
        rig.input->set_button(b, true);
        rig.seconds(0.5f);
        EXPECT_EQ(rig.traverse().ang_y(), 0) << b;
        EXPECT_EQ(rig.elevation().ang_x(), 0) << b;
        rig.input->set_button(b, false);
    }
}

}  // namespace
}  // namespace tg
