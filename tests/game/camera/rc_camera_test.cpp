// The remote camera on the proving ground: Tab, the gun sight's full screen, zoom limits, the spots of
// its position pack, turning, and a scene where the vehicle it asks for is missing.
#include "game/camera/camera_scene.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/audio/audio_listener.h"
#include "platform/math/mathf.h"
#include "platform/render/drawn_pose.h"

namespace tg::testing {
namespace {

using RemoteCamera = CameraScene;

// The camera's yaw away from the direction of the vehicle as drawn, degrees (positive: to the right).
float yaw_off(const RC_Camera_CS& rc, const GameObject& hull) {
    const GameObject& o = rc.object();
    const Vec3 to = drawn_position(hull) - o.position();
    const float target_yaw = std::atan2(to.x, to.z) * kRad2Deg;
    return delta_angle(target_yaw, o.euler_angles().y);
}

// Angle between the camera's view and the direction to the vehicle, degrees; acos of a float near 1
// resolves about 0.02 degrees.
float off_target(const RC_Camera_CS& rc, const GameObject& hull) {
    const GameObject& o = rc.object();
    const Vec3 to = normalized(drawn_position(hull) - o.position());
    return std::acos(clamp(dot(o.forward(), to), -1.0f, 1.0f)) * kRad2Deg;
}

TEST_F(RemoteCamera, IsTheChosenViewAtStartAndTabToggles) {
    step();  // the first frame found the vehicle, the second looks at it
    EXPECT_TRUE(rc->rc_camera_enabled());
    EXPECT_EQ(rc->target(), tank.hull);
    EXPECT_EQ(Camera::main(world), rc->camera());
    EXPECT_EQ(rc->object().tag(), "MainCamera");
    EXPECT_EQ(controller->RC_Cam_Script.get(), rc);
    EXPECT_LT(off_target(*rc, *tank.hull), 0.05f);
    for (bool rc_on : {false, true, false}) {
        tap(Key::Tab);
        EXPECT_EQ(rc->rc_camera_enabled(), rc_on);
        EXPECT_EQ(rc->camera()->enabled(), rc_on);
        EXPECT_EQ(tank.orbit->rc_camera_enabled(), rc_on) << "the vehicle is told";
        EXPECT_EQ(tank.orbit_camera()->enabled(), !rc_on);
        EXPECT_EQ(Camera::main(world), rc_on ? rc->camera() : tank.orbit_camera());
    }
}

TEST_F(RemoteCamera, TabWhileTheSightIsFullScreenTogglesButStaysOff) {
    use_orbit_camera();
    tap(Key::R);
    tap(Key::R);
    ASSERT_EQ(tank.sight->mode(), 2);
    EXPECT_FALSE(rc->camera()->enabled());
    tap(Key::Tab);
    EXPECT_TRUE(rc->rc_camera_enabled());
    EXPECT_TRUE(tank.orbit->rc_camera_enabled());
    EXPECT_FALSE(rc->camera()->enabled()) << "off until the sight leaves full screen";
    EXPECT_FALSE(tank.orbit_camera()->enabled());
    EXPECT_EQ(Camera::main(world), tank.sight_camera());
    tap(Key::R);  // full screen -> off
    EXPECT_TRUE(rc->camera()->enabled());
    EXPECT_FALSE(tank.orbit_camera()->enabled());
    EXPECT_EQ(Camera::main(world), rc->camera());
}

TEST_F(RemoteCamera, ZoomStopsExactlyAtItsLimits) {
    rc->Input_Type = 0;
    scheme(tank, 1);  // "r" would cycle the gun sight of a keyboard-driven vehicle as well
    struct Case {
        const char* name;
        Key key;
        float start;
        int frames;
        float expect;
    };
    const Case cases[] = {
        {"in one frame", Key::E, 20, 1, 19.7f},
        {"out one frame", Key::R, 20, 1, 20.3f},
        {"in to the lower limit", Key::E, 20, 200, 1},
        {"out to the upper limit", Key::R, 20, 200, 50},
        {"in from just above the lower limit", Key::E, 1.1f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rc->FOV = c.start;
        hold_frames(c.key, c.frames);
        step();
        if (c.expect == rc->Min_FOV || c.expect == rc->Max_FOV)
            EXPECT_EQ(rc->FOV, c.expect);
        else
            EXPECT_NEAR(rc->FOV, c.expect, 1e-4f);
        EXPECT_EQ(rc->camera()->field_of_view, rc->FOV);
    }
}

TEST_F(RemoteCamera, StandsAtTheSpotNearestTheVehicle) {
    const auto& spots = rc->positions();
    ASSERT_EQ(spots.size(), size_t(5));
    EXPECT_NEAR(distance(rc->object().position(), spots[0]), 0, 1e-4f);
    // The tank is moved next to the third spot: the camera goes there and looks at it.
    tank.hull->set_position(Vec3{-28, 0.8f, 70});
    step(2);
    EXPECT_NEAR(distance(rc->object().position(), spots[2]), 0, 1e-4f);
    step();
    EXPECT_LT(off_target(*rc, *tank.hull), 0.5f);
}

TEST_F(RemoteCamera, WithoutAPositionPackItNeverMovesAndOnlyTurns) {
    rc->Position_Pack = nullptr;
    const Vec3 p = rc->object().position();
    tank.hull->set_position(Vec3{-28, 0.8f, 70});
    step(3);
    EXPECT_EQ(rc->object().position(), p);
    EXPECT_LT(off_target(*rc, *tank.hull), 0.5f);
}

TEST_F(RemoteCamera, AMouseDragTurnsItAwayAndItSnapsBackWhenReleased) {
    step();
    mouse_at({600, 300});
    mouse_button(1, true);
    step();
    mouse_at({700, 300});  // 100 pixels right: 10 degrees of yaw
    step();
    EXPECT_TRUE(rc->is_turning());
    EXPECT_NEAR(yaw_off(*rc, *tank.hull), 10, 0.05f);
    step(3);
    EXPECT_NEAR(yaw_off(*rc, *tank.hull), 10, 0.05f) << "held still, it stays turned away";
    mouse_button(1, false);
    step();
    EXPECT_FALSE(rc->is_turning());
    step();
    EXPECT_LT(off_target(*rc, *tank.hull), 0.05f);
}

TEST_F(RemoteCamera, StickTurnsOffsetTheViewWithoutAccumulating) {
    rc->Input_Type = 1;
    input->set_button("L_Button", true);
    input->set_axis("Horizontal2", 1);
    step(5);
    EXPECT_TRUE(rc->is_turning());
    EXPECT_NEAR(yaw_off(*rc, *tank.hull), 45, 0.05f);
    input->release_all();
    step(2);
    EXPECT_LT(off_target(*rc, *tank.hull), 0.05f);
}

TEST_F(RemoteCamera, FollowsTheVehicleTheControllerSelects) {
    Rig second = add_second_tank(Vec3{20, 0, 0});
    tap(Key::Alpha2);
    EXPECT_EQ(rc->current_id(), 2);
    EXPECT_EQ(rc->target(), second.hull);
    EXPECT_TRUE(second.orbit->rc_camera_enabled());
    step();
    EXPECT_LT(off_target(*rc, *second.hull), 0.05f);
    // The vehicle's sight took the remote camera's reference: its mode changes reach the camera.
    tap(Key::R);
    EXPECT_EQ(rc->gun_camera_mode(), 1);
}

// A scene with the controller and the camera but no vehicle yet.
class RemoteCameraAlone : public ::testing::Test {
protected:
    void SetUp() override {
        input = &TestInput::install(world);
        world.begin_edit();
        GameObject& gc = world.create_object("Game_Controller");
        gc.set_tag("GameController");
        gc.add<Game_Controller_CS>();
        GameObject& cam = world.create_object("RC_Camera");
        cam.set_position(Vec3{-10, 8, -10});
        cam.add<Camera>();
        cam.add<AudioListener>();
        rc = &cam.add<RC_Camera_CS>();
        world.end_edit();
    }
    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
    RC_Camera_CS* rc = nullptr;
};

TEST_F(RemoteCameraAlone, AsksForSlotOneEveryFrameUntilVehicleOneRegisters) {
    const Vec3 p = rc->object().position();
    for (int frame = 1; frame <= 5; ++frame) {
        world.step(kFrame);
        EXPECT_EQ(rc->lookups(), frame);
        EXPECT_EQ(rc->current_id(), 1);
        EXPECT_EQ(rc->target(), nullptr);
    }
    EXPECT_EQ(rc->object().position(), p);
    GameObject* prefab = load_template(world, "vehicles/test_tank.json");
    ASSERT_NE(prefab, nullptr);
    GameObject& top = world.instantiate(*prefab, Vec3{0, 0, 0}, Quat::identity());
    world.step(kFrame);
    EXPECT_EQ(rc->target(), top.find("MainBody"));
    const int asked = rc->lookups();
    world.step(kFrame);
    world.step(kFrame);
    EXPECT_EQ(rc->lookups(), asked) << "found: no more asking";
    EXPECT_TRUE(rc->camera()->enabled());
    // The vehicle goes away: the camera keeps its last view and asks again every frame.
    world.destroy_now(top);
    world.step(kFrame);
    world.step(kFrame);
    EXPECT_EQ(rc->lookups(), asked + 2);
}

TEST(RemoteCameraFailures, WithoutAControllerItLogsAnErrorAndRemovesItself) {
    World world{{.seed = 1, .echo_log = false}};
    world.begin_edit();
    GameObject& cam = world.create_object("RC_Camera");
    cam.add<Camera>();
    cam.add<RC_Camera_CS>();
    Ref<GameObject> ref = &cam;
    world.end_edit();
    world.step(kFrame);
    int errors = 0;
    for (const auto& l : world.log().lines())
        errors += l.level == LogLevel::Error && l.text == "There is no 'Game_Controller' in the scene. (Quillon)";
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace tg::testing

namespace tg::testing {
namespace {

// A respawned vehicle brings a new orbit camera: the remote camera finds the new hull and tells it at
// once, so the new camera stays off behind it and no second listener is heard.
TEST_F(RemoteCamera, ARespawnedVehicleIsFoundAndItsNewOrbitCameraStaysOff) {
    auto* id = tank.top->get<Tank_ID_Control_CS>();
    id->ReSpawn_Flag = true;
    id->ReSpawn_Times = 1;
    step();
    Ref<GameObject> old_hull = tank.hull;
    tap(Key::Return);
    step();
    ASSERT_FALSE(old_hull);
    const Rig fresh = Rig::of(*tank.top);
    ASSERT_NE(fresh.orbit, nullptr);
    EXPECT_EQ(rc->target(), fresh.hull);
    EXPECT_TRUE(rc->camera()->enabled());
    EXPECT_FALSE(fresh.orbit_camera()->enabled());
    EXPECT_TRUE(fresh.orbit->rc_camera_enabled());
    EXPECT_EQ(Camera::main(world), rc->camera());
    // The new turret aims mouse rays through the new sight, not through the orbit camera that the
    // remote camera has just tagged "Untagged".
    auto* traverse = fresh.top->get_in_children<Turret_Horizontal_CS>();
    ASSERT_NE(traverse, nullptr);
    EXPECT_EQ(traverse->gun_camera(), fresh.sight_camera());
    for (const auto& l : world.log().lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
    tap(Key::Tab);
    EXPECT_TRUE(fresh.orbit_camera()->enabled());
}

}  // namespace
}  // namespace tg::testing
