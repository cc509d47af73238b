// The gun sight on the proving ground's tank: the mode cycle and its viewports, zoom and tilt limits,
// the mouse scheme's right button and wheel, the mode kept across vehicle switches, a broken turret,
// and the failures it reports.
#include "game/camera/camera_scene.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "platform/audio/audio_listener.h"
#include "platform/render/renderer.h"
#include "platform/ui/widgets.h"

namespace tg::testing {
namespace {

using GunSight = CameraScene;

// Three taps go once round the ring 0, 1, 2, 0, so the last row also proves that the cycle wraps.
// The state before the first tap is checked as well, because the rows only make sense when counted
// from mode 0.
TEST_F(GunSight, CyclesOffSmallWindowFullScreenAndOffAgain) {
    use_orbit_camera();
    Camera* sight = tank.sight_camera();
    Image* reticle = world.find("Canvas/Reticle")->get<Image>();
    ASSERT_NE(reticle, nullptr);
    EXPECT_EQ(tank.sight->mode(), 0);
    EXPECT_FALSE(sight->enabled());
    EXPECT_FALSE(reticle->enabled());
    struct Expect {
        int mode;
        bool sight_on, orbit_on;
        Rect rect;
        const char* main;  // which camera is the main one
    };
    // In mode 1 both cameras render and the orbit camera stays the main one. Only mode 2 turns the
    // orbit camera off and makes the sight main. The rectangle in the mode 0 row is never
    // compared, since the sight is off there.
    const Expect cycle[] = {
        {1, true, true, Rect{0, 0, 0.4f, 0.4f}, "orbit"},
        {2, true, false, Rect{0, 0, 1, 1}, "sight"},
        {0, false, true, Rect{0, 0, 1, 1}, "orbit"},
    };
    // The rows depend on their order: each tap starts from the mode the row before it left behind.
    for (const Expect& e : cycle) {
        SCOPED_TRACE(e.mode);
        tap(Key::R);
        EXPECT_EQ(tank.sight->mode(), e.mode);
        EXPECT_EQ(sight->enabled(), e.sight_on);
        EXPECT_EQ(tank.orbit_camera()->enabled(), e.orbit_on);
        EXPECT_EQ(tank.orbit->gun_camera_mode(), e.mode);
        EXPECT_EQ(rc->gun_camera_mode(), e.mode) << "the remote camera hears of every change";
        if (e.sight_on) {
            EXPECT_EQ(sight->rect.x, e.rect.x);
            EXPECT_EQ(sight->rect.y, e.rect.y);
            EXPECT_EQ(sight->rect.width, e.rect.width);
            EXPECT_EQ(sight->rect.height, e.rect.height);
        }
        // Converting to std::string compares the text; two plain char pointers would be compared
        // by address.
        EXPECT_EQ(Camera::main(world), e.main == std::string("orbit") ? tank.orbit_camera() : sight);
        // The cameras are read straight after the tap, but the reticle is given one more frame
        // before its state is checked.
        step();
        EXPECT_EQ(reticle->enabled(), e.sight_on);
    }
}

TEST_F(GunSight, TheReticleIsScaledOntoTheSmallWindow) {
    use_orbit_camera();
    GameObject* reticle = world.find("Canvas/Reticle");
    // Taken while the reticle is still at full scale, so it can serve as the base for the 0.4
    // checks below.
    const Vec2 full = reticle->get<UIRect>()->rect_size();
    tap(Key::R);
    EXPECT_EQ(reticle->local_scale(), (Vec3{0.4f, 0.4f, 1}));
    // A screen-filling reticle centred on the screen ends centred on the window.
    const Rect r = reticle->get<UIRect>()->screen_rect();
    EXPECT_NEAR(r.x, 0, 0.5f);
    EXPECT_NEAR(r.y, 0, 0.5f);
    EXPECT_NEAR(r.width, full.x * 0.4f, 0.5f);
    EXPECT_NEAR(r.height, full.y * 0.4f, 0.5f);
    // The window is resized: the reticle stays centred on the small window.
    world.subsystem<Renderer>().set_screen_size(800, 600);
    // No key is tapped after the resize, so the new placement has to come from the running frames
    // alone. At 800 by 600 the window is 320 by 240, which puts the reticle's centre at 160, 120.
    step(2);
    const Rect r2 = reticle->get<UIRect>()->screen_rect();
    EXPECT_NEAR(r2.x, 0, 0.5f);
    EXPECT_NEAR(r2.y, 0, 0.5f);
    EXPECT_NEAR(r2.width, 800 * 0.4f, 0.5f);
    EXPECT_NEAR(r2.height, 600 * 0.4f, 0.5f);
    // This tap goes from the small window to full screen. Both scale and position must return to
    // neutral, as a leftover offset would push the cross off the screen's centre.
    tap(Key::R);
    EXPECT_EQ(reticle->local_scale(), Vec3::one());
    EXPECT_EQ(reticle->local_position(), Vec3{});
}

// Zoom multiplies the field of view by 0.9 or 1.1 a frame and keeps it within 0.1 to 50.
TEST_F(GunSight, FieldOfViewStaysWithinItsLimits) {
    use_orbit_camera();
    tap(Key::R);
    Camera* sight = tank.sight_camera();
    struct Case {
        const char* name;
        float start, axis;
        int frames;
        float expect;
    };
    // Single frames are exact products: 50 * 0.9 = 45 and 20 * 1.1 = 22. The long runs go well
    // past the limit: from 20, ten frames out would give about 51.9 and stop at 50, and about 51
    // frames in reach 0.1, so 300 leave plenty to spare.
    const Case cases[] = {
        {"one frame in at 50", 50, 1, 1, 45},
        {"one frame out at 20", 20, -1, 1, 22},
        {"out for long", 20, -1, 100, 50},
        {"in for long", 20, 1, 300, 0.1f},
        {"out from the lower limit", 0.1f, -1, 1, 0.11f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own starting value, so the zoom cases can be reordered or extended
        // freely.
        sight->field_of_view = c.start;
        input->hold(Key::F);
        input->set_axis("Horizontal", c.axis);
        step(c.frames);
        // Input is released before the extra frame, so that frame adds no zoom and the count in
        // the table stays exact.
        input->release_all();
        step();
        EXPECT_NEAR(sight->field_of_view, c.expect, 1e-4f);
    }
}

TEST_F(GunSight, TiltStaysWithinZeroAndNinety) {
    use_orbit_camera();
    tap(Key::R);
    struct Case {
        const char* name;
        float axis;
        int frames;
        float expect;
    };
    // The vertical axis tilts 0.05 degrees a frame; down is positive tilt.
    const Case cases[] = {
        {"up from level stays level", 1, 10, 0},
        {"down 100 frames", -1, 100, 5},
        {"down for long", -1, 3000, 90},
        {"up for long", 1, 3000, 0},
    };
    // Unlike the zoom cases, these build on each other, as nothing resets the tilt between them.
    // The second ends at 100 * 0.05 = 5. The third would add 150 and stops at 90, and the last
    // takes off up to 150 and stops at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->hold(Key::F);
        input->set_axis("Vertical", c.axis);
        step(c.frames);
        input->release_all();
        step();
        EXPECT_NEAR(tank.sight->tilt(), c.expect, 1e-3f);
        // The object's own rotation is checked beside the stored tilt, so a tilt that is counted
        // but not applied fails here.
        EXPECT_NEAR(tank.sight->object().local_euler_angles().x, c.expect == 0 ? 0 : c.expect, 1e-2f);
    }
}

TEST_F(GunSight, MouseWheelZoomsTheSightOnlyWithTheRightButtonUp) {
    use_orbit_camera();
    scheme(tank, 4);
    tap(Key::R);
    Camera* sight = tank.sight_camera();
    sight->field_of_view = 20;
    const float d0 = tank.orbit->distance_to_pivot();
    // Right button held: the wheel belongs to the orbit camera.
    mouse_button(1, true);
    // The button gets a frame of its own before the wheel moves, so the notch arrives with the
    // button already held.
    step();
    wheel(1);
    step();
    // The notch lasts a single frame. The ten frames after it outlast the gesture of six frames at
    // 0.5, which makes up the 3 units expected below.
    no_wheel();
    step(10);
    mouse_button(1, false);
    step();
    EXPECT_NEAR(sight->field_of_view, 20, 1e-5f);
    EXPECT_NEAR(tank.orbit->distance_to_pivot(), d0 - 3, 1e-3f);
    EXPECT_EQ(tank.sight->mode(), 1) << "a right-button press in the small window does not close it";
    // Right button up: the wheel zooms the sight, with "f" held it tilts it.
    wheel(1);
    step();
    no_wheel();
    step();
    EXPECT_NEAR(sight->field_of_view, 18, 1e-4f);
    // One notch down with the key held tilts by 0.1 degrees, twice what the vertical axis does in
    // a frame.
    input->hold(Key::F);
    wheel(-1);
    step();
    no_wheel();
    input->release(Key::F);
    step();
    EXPECT_NEAR(tank.sight->tilt(), 0.1f, 1e-4f);
    // Full screen closes with the right button.
    tap(Key::R);
    // The closing press only means something from full screen, since the same press left the small
    // window open above.
    ASSERT_EQ(tank.sight->mode(), 2);
    mouse_button(1, true);
    step();
    mouse_button(1, false);
    step();
    EXPECT_EQ(tank.sight->mode(), 0);
    EXPECT_TRUE(tank.orbit_camera()->enabled());
}

TEST_F(GunSight, StickSchemesCycleWithFire2AndZoomWithJumpHeld) {
    use_orbit_camera();
    scheme(tank, 1);
    // The button is raised again after one frame, so the press counts as one change of mode, from
    // off to the small window.
    input->set_button("Fire2", true);
    step();
    input->set_button("Fire2", false);
    step();
    EXPECT_EQ(tank.sight->mode(), 1);
    tank.sight_camera()->field_of_view = 50;
    input->set_button("Jump", true);
    input->set_axis("Horizontal", 1);
    step();
    input->release_all();
    EXPECT_NEAR(tank.sight_camera()->field_of_view, 45, 1e-4f);
}

TEST_F(GunSight, ModeIsRestoredAfterSwitchingVehicles) {
    use_orbit_camera();
    Rig second = add_second_tank();
    // The second pass starts from the mode the first one restored, so one more tap reaches full
    // screen.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        while (tank.sight->mode() != mode) tap(Key::R);
        tap(Key::Alpha2);
        EXPECT_FALSE(tank.sight_camera()->enabled());
        EXPECT_EQ(tank.sight->mode(), mode) << "kept while the vehicle is not current";
        EXPECT_EQ(second.sight->mode(), 0);
        EXPECT_TRUE(second.orbit_camera()->enabled());
        tap(Key::Alpha1);
        EXPECT_EQ(tank.sight->mode(), mode);
        EXPECT_TRUE(tank.sight_camera()->enabled());
        // The orbit camera comes back only beside the small window; a sight restored to full
        // screen has to keep it off.
        EXPECT_EQ(tank.orbit_camera()->enabled(), mode != 2);
        EXPECT_EQ(tank.sight_camera()->rect.width, mode == 1 ? 0.4f : 1.0f);
    }
}

TEST_F(GunSight, ABrokenTurretInFullScreenHandsTheViewBackAtOnce) {
    use_orbit_camera();
    tap(Key::R);
    tap(Key::R);
    ASSERT_FALSE(tank.orbit_camera()->enabled());
    // The reference reads as false once the object is destroyed, where a plain pointer would
    // dangle.
    Ref<GameObject> sight_object = &tank.sight->object();
    // No frame runs between the broadcast and the checks on the cameras, so the view must be
    // handed back within the call itself. Only the reticle is given a frame to go off.
    world.broadcast(*tank.top->find("MainBody/Turret"), "TurretBroken_Linkage");
    EXPECT_FALSE(sight_object);
    EXPECT_TRUE(tank.orbit_camera()->enabled());
    EXPECT_EQ(Camera::main(world), tank.orbit_camera());
    EXPECT_EQ(rc->gun_camera_mode(), 0);
    step();
    EXPECT_FALSE(world.find("Canvas/Reticle")->get<Image>()->enabled());
}

// Uses a bare world with just a hull and a gun camera, because the fixture's tank brings its own
// orbit camera.
TEST(GunSightFailures, NoOrbitCameraLogsAnErrorAndRemovesTheSight) {
    World world{{.seed = 1, .echo_log = false}};
    world.begin_edit();
    GameObject& hull = world.create_object("MainBody");
    hull.add<MainBody_Setting_CS>();
    GameObject& cam = world.create_object("Gun_Camera", &hull);
    cam.add<Camera>();
    auto& sight = cam.add<Gun_Camera_CS>();
    sight.Reticle_Name = "";
    Ref<Gun_Camera_CS> ref = &sight;
    world.end_edit();
    int errors = 0;
    // The text is matched character for character, so a change to the logged message must be made
    // here too. The log is read before any step, so the error has to be there once the edit
    // closes.
    for (const auto& l : world.log().lines())
        errors += l.level == LogLevel::Error && l.text == "Gun_Camera cannont find the 'Main Camera'.";
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(cam.get<AudioListener>() != nullptr) << "a listener is added when missing";
    // The sight component is expected to be gone after this one frame.
    world.step(kFrame);
    EXPECT_FALSE(ref);
}

TEST_F(GunSight, AMissingReticleIsReportedAndTheSightWorksWithoutIt) {
    GameObject* prefab = load_template(world, "vehicles/test_tank.json");
    ASSERT_NE(prefab, nullptr);
    // Renamed before the new tank is created, so its search by name finds nothing. The count of
    // one warning also shows that the first tank adds none of its own.
    world.find("Canvas/Reticle")->set_name("Something_Else");
    world.begin_edit();
    GameObject& top = world.instantiate(*prefab, Vec3{30, 0, 0}, Quat::identity());
    // Set before the edit closes, so the tank enters play with the number that the key tapped
    // below selects.
    top.get<Tank_ID_Control_CS>()->Tank_ID = 3;
    world.end_edit();
    EXPECT_EQ(log_count(LogLevel::Warning, "Reticle cannot be found in the scene."), 1);
    tap(Key::Alpha3);
    Rig third = Rig::of(top);
    EXPECT_TRUE(third.orbit->is_current());
}

}  // namespace
}  // namespace tg::testing
