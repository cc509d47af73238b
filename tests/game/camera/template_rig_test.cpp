// Every vehicle template carries the camera rig: loaded into a scene with a controller and ground, its
// orbit camera sits behind and above the look-at point, the gun sight finds the orbit camera, the
// pieces start without a log line, and pulling in and opening the sight work on each.
#include "game/camera/camera_scene.h"
#include "game/vehicle/track/running_gear_scene.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/physics/joint.h"
#include "platform/ui/widgets.h"

namespace tg::testing {
namespace {

class TemplateRig : public ::testing::TestWithParam<const char*> {};

TEST_P(TemplateRig, CarriesAWorkingCameraRig) {
    World world{{.seed = 1, .echo_log = false}};
    TestInput& input = TestInput::install(world);
    world.begin_edit();
    world.create_object("Game_Controller").add<Game_Controller_CS>();
    make_flat_ground(world);
    GameObject& canvas = world.create_object("Canvas");
    canvas.add<Canvas>();
    world.create_object("Reticle", &canvas).add<Image>();
    world.create_object("Aim_Marker", &canvas).add<Image>();
    world.end_edit();
    GameObject* prefab = load_template(world, GetParam());
    ASSERT_NE(prefab, nullptr);
    // A vehicle with a physical belt plays in scenes that step at the 0.01 s its belt needs (at the
    // default step it says so in the log).
    const GameObject* link = prefab->find("MainBody/Create_TrackBelt/TrackBelt_L_1");
    if (link && link->get<HingeJoint>()) world.time().set_fixed_delta(0.01f);
    GameObject& top = world.instantiate(*prefab, Vec3{0, 0, 0}, Quat::identity());
    top.get<Tank_ID_Control_CS>()->Marker_Name = "";
    top.get<Tank_ID_Control_CS>()->Input_Type = 0;
    const Rig rig = Rig::of(top);
    ASSERT_NE(rig.orbit, nullptr);
    ASSERT_NE(rig.pivot, nullptr);
    ASSERT_NE(rig.sight, nullptr);
    EXPECT_EQ(rig.orbit->object().parent(), &rig.pivot->object());
    EXPECT_EQ(rig.sight->MainCamera_Script.get(), rig.orbit);
    world.step(kFrame);
    // The turret aims mouse rays through the sight while the cursor is in its window.
    if (auto* traverse = top.get_in_children<Turret_Horizontal_CS>()) {
        EXPECT_EQ(traverse->gun_camera(), rig.sight_camera());
    }
    // No remote camera in this scene: the current vehicle's orbit camera is the main one.
    EXPECT_EQ(Camera::main(world), rig.orbit_camera());
    const Vec3 to_camera = rig.orbit->object().position() - rig.pivot->object().position();
    EXPECT_LT(dot(to_camera, rig.hull->forward()), -5) << "behind the vehicle";
    EXPECT_GT(to_camera.y, 0.5f) << "and above the look-at point";
    const float d0 = rig.orbit->distance_to_pivot();
    input.hold(Key::E);
    world.step(kFrame);
    input.release(Key::E);
    world.step(kFrame);
    EXPECT_NEAR(rig.orbit->distance_to_pivot(), d0 - 0.5f, 1e-3f);
    input.hold(Key::R);
    world.step(kFrame);
    input.release(Key::R);
    world.step(kFrame);
    EXPECT_EQ(rig.sight->mode(), 1);
    EXPECT_TRUE(rig.sight_camera()->enabled());
    for (const auto& l : world.log().lines()) EXPECT_EQ(l.level, LogLevel::Info) << l.text;
}

INSTANTIATE_TEST_SUITE_P(Vehicles, TemplateRig,
                         ::testing::Values("vehicles/test_tank.json", "vehicles/medium_tank.json",
                                           "vehicles/medium_tank_static.json", "vehicles/medium_tank_scroll.json",
                                           "vehicles/twin_gun_tank.json", "vehicles/child_turret_tank.json",
                                           "vehicles/p45.json", "vehicles/truck.json"));

}  // namespace
}  // namespace tg::testing
