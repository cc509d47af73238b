// The orbit camera and its look-at point on the proving ground's tank: distance, first-person view,
// the wheel rules of the mouse scheme, turning, and which camera renders for which vehicle.
#include <cmath>
#include <vector>

#include "game/camera/camera_scene.h"
#include "game/vehicle/turret/Turret_Horizontal_CS.h"
#include "platform/math/mathf.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/drawn_pose.h"

namespace tg::testing {
namespace {

using OrbitCamera = CameraScene;

float angle_near(float a, float b) { return std::fabs(delta_angle(a, b)); }

TEST_F(OrbitCamera, StartsOffBehindTheRemoteCameraAndTabHandsTheViewOver) {
    EXPECT_FALSE(tank.orbit_camera()->enabled());
    EXPECT_EQ(tank.orbit->object().tag(), "Untagged");
    EXPECT_TRUE(tank.orbit->is_current());
    EXPECT_EQ(Camera::main(world), rc->camera());
    use_orbit_camera();
    EXPECT_TRUE(tank.orbit_camera()->enabled());
    EXPECT_EQ(tank.orbit->object().tag(), "MainCamera");
    EXPECT_EQ(Camera::main(world), tank.orbit_camera());
    EXPECT_NEAR(tank.orbit_camera()->field_of_view, tank.orbit->TPV_FOV, 1e-6f);
    EXPECT_NEAR(tank.orbit_camera()->near_clip, tank.orbit->Clipping_Planes_Near, 1e-6f);
    EXPECT_NEAR(tank.orbit->distance_to_pivot(), 12, 1e-3f);
}

// A push-in moves the camera on only while it is farther than Min_Distance; at exactly that distance
// it switches to first-person view.
TEST_F(OrbitCamera, PushInAtExactlyMinDistanceSwitchesToFirstPerson) {
    use_orbit_camera();
    struct Case {
        const char* name;
        float below;  // how far Min_Distance lies below the present distance
        bool first_person;
    };
    for (const Case c : {Case{"exactly at", 0, true}, Case{"just outside", 1e-3f, false}}) {
        SCOPED_TRACE(c.name);
        const float d = tank.orbit->distance_to_pivot();
        tank.orbit->Min_Distance = d - c.below;
        tap(Key::E);
        EXPECT_EQ(tank.orbit->is_third_person(), !c.first_person);
        if (c.first_person) {
            EXPECT_EQ(tank.orbit->object().local_position(), Vec3{});
            EXPECT_NEAR(tank.orbit_camera()->field_of_view, tank.orbit->FPV_FOV, 1e-6f);
            EXPECT_FALSE(tank.pivot->is_third_person());
        } else {
            EXPECT_NEAR(tank.orbit->distance_to_pivot(), d - 0.5f, 1e-3f);
        }
        // Back out again for the next case.
        tap(Key::Q);
        if (c.first_person) {
            EXPECT_NEAR(tank.orbit->distance_to_pivot(), 3.5f, 1e-3f);
        }
        tank.orbit->Min_Distance = 1;
    }
}

TEST_F(OrbitCamera, PullingAllTheWayInEntersFirstPersonAndLeavingPutsTheCameraThreeAndAHalfBack) {
    use_orbit_camera();
    const Vec3 authored = tank.pivot->initial_position();
    // From 12 units, 0.5 a frame: 22 frames reach 1.0, the next switches.
    int frames = 0;
    input->hold(Key::E);
    while (tank.orbit->is_third_person() && frames < 100) {
        step();
        ++frames;
    }
    // 22 frames bring it to 1.0 within rounding; whether that reads as at or just outside Min_Distance
    // decides whether one more step of 0.5 comes first.
    EXPECT_GE(frames, 23);
    EXPECT_LE(frames, 24);
    EXPECT_NEAR(distance(tank.pivot->object().local_position(), authored), 0, 1e-5f);
    EXPECT_NEAR(angle_near(tank.pivot->object().local_euler_angles().y, 90), 0, 1e-3f);
    EXPECT_NEAR(tank.pivot->object().local_euler_angles().x, 0, 1e-3f);
    // Further pull-in does nothing.
    step(10);
    input->release(Key::E);
    EXPECT_FALSE(tank.orbit->is_third_person());
    EXPECT_EQ(tank.orbit->object().local_position(), Vec3{});
    // Leaving first person: 0.5 plus 3 behind the look-at point, back at the third-person field of view.
    tap(Key::Q);
    EXPECT_TRUE(tank.orbit->is_third_person());
    EXPECT_TRUE(tank.pivot->is_third_person());
    EXPECT_NEAR(tank.orbit->distance_to_pivot(), 3.5f, 1e-4f);
    EXPECT_NEAR(tank.orbit_camera()->field_of_view, tank.orbit->TPV_FOV, 1e-6f);
    const Vec3 off{tank.pivot->Offset_X, tank.pivot->Offset_Y, tank.pivot->Offset_Z};
    EXPECT_NEAR(distance(tank.pivot->object().local_position(), authored + off), 0, 1e-5f);
}

TEST_F(OrbitCamera, PushingOutStopsAtMaxDistance) {
    use_orbit_camera();
    hold_frames(Key::Q, 80);
    const float d = tank.orbit->distance_to_pivot();
    EXPECT_GE(d, tank.orbit->Max_Distance);
    EXPECT_LT(d, tank.orbit->Max_Distance + 0.5f);
    hold_frames(Key::Q, 5);
    EXPECT_NEAR(tank.orbit->distance_to_pivot(), d, 1e-4f);
}

// The mouse scheme's wheel: a notch is 3 units spread over six frames of 0.5, only with the right
// button held; a gesture goes on after the button is released, and notches add up.
TEST_F(OrbitCamera, MouseWheelZoomsOnlyWithTheRightButtonAndFinishesItsGesture) {
    use_orbit_camera();
    scheme(tank, 4);
    struct Case {
        const char* name;
        float notches;
        int button_frames;  // frames the right button stays held from the notch on
        float travel;       // change of distance after the gesture
    };
    const Case cases[] = {
        {"wheel in without the button", 1, 0, 0},
        {"wheel in with the button held", 1, 10, -3},
        {"released right after the notch", 1, 1, -3},
        {"wheel out with the button", -1, 10, 3},
        {"two notches in", 2, 10, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float d0 = tank.orbit->distance_to_pivot();
        if (c.button_frames > 0) mouse_button(1, true);
        for (int n = 0; n < int(std::fabs(c.notches)); ++n) {
            wheel(c.notches > 0 ? 1.0f : -1.0f);
            step();
        }
        no_wheel();
        step(std::max(0, c.button_frames - int(std::fabs(c.notches))));
        mouse_button(1, false);
        step(20);
        EXPECT_NEAR(tank.orbit->distance_to_pivot() - d0, c.travel, 1e-3f);
        EXPECT_EQ(tank.orbit->current_zoom_travel(), 0);
        EXPECT_EQ(tank.orbit->target_zoom_travel(), 0);
    }
}

TEST_F(OrbitCamera, EverySchemePullsInWithItsOwnControl) {
    struct Case {
        int scheme;
        const char* name;
        void (*press)(TestInput&);
    };
    const Case cases[] = {
        {0, "keyboard e", [](TestInput& in) { in.hold(Key::E); }},
        {1, "stick Fire3", [](TestInput& in) { in.set_button("Fire3", true); }},
        {3, "stick and trigger Fire3", [](TestInput& in) { in.set_button("Fire3", true); }},
        {2, "trigger Fire1 and forward",
         [](TestInput& in) {
             in.set_button("Fire1", true);
             in.set_axis("Vertical", 1);
         }},
    };
    use_orbit_camera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheme(tank, c.scheme);
        const float d0 = tank.orbit->distance_to_pivot();
        c.press(*input);
        step();
        input->release_all();
        EXPECT_NEAR(tank.orbit->distance_to_pivot(), d0 - 0.5f, 1e-3f);
    }
}

TEST_F(OrbitCamera, ThirdPersonTurnsInWorldAnglesAndFirstPersonRidesWithTheTurret) {
    use_orbit_camera();
    const float yaw0 = tank.pivot->yaw();
    input->set_axis("Horizontal2", 1);
    step(10);
    input->release_all();
    EXPECT_NEAR(tank.pivot->yaw() - yaw0, 10 * tank.pivot->Horizontal_Speed, 1e-3f);
    EXPECT_NEAR(angle_near(tank.pivot->object().euler_angles().y, yaw0 + 30), 0, 1e-3f);
    // The hull turning under a third-person view leaves the view's world direction alone.
    const Vec3 before = tank.pivot->object().euler_angles();
    tank.hull->set_rotation(tank.hull->rotation() * euler(0, 20, 0));
    step();
    EXPECT_NEAR(angle_near(tank.pivot->object().euler_angles().y, before.y), 0, 1e-3f);
    // First person: turning is relative to the turret, which takes the view with it.
    hold_frames(Key::E, 30);
    ASSERT_FALSE(tank.pivot->is_third_person());
    GameObject* turret = tank.top->find("MainBody/Turret/Turret_Base");
    ASSERT_NE(turret, nullptr);
    const float world_yaw = tank.pivot->object().euler_angles().y;
    turret->set_local_rotation(turret->local_rotation() * euler(0, 15, 0));
    EXPECT_NEAR(angle_near(tank.pivot->object().euler_angles().y, world_yaw + 15), 0, 1e-3f);
    // Back to third person: the turn carries on from the present direction.
    const Vec3 dir = tank.pivot->object().forward();
    tap(Key::Q);
    EXPECT_NEAR(distance(tank.pivot->object().forward(), dir), 0, 1e-4f);
}

TEST_F(OrbitCamera, PitchIsUnlimitedAndInvertFlipsIt) {
    use_orbit_camera();
    const float pitch0 = tank.pivot->pitch();
    input->set_axis("Vertical2", 1);
    step(120);  // 240 degrees: over the top
    EXPECT_NEAR(tank.pivot->pitch(), pitch0 - 240, 1e-2f);
    input->release_all();
}

TEST_F(OrbitCamera, HoldingTheLeftButtonOfAStickSchemeFreezesTheView) {
    use_orbit_camera();
    scheme(tank, 1);
    const float yaw0 = tank.pivot->yaw();
    input->set_button("L_Button", true);
    input->set_axis("Horizontal2", 1);
    step(10);
    EXPECT_EQ(tank.pivot->yaw(), yaw0);
    input->set_button("L_Button", false);
    step(10);
    EXPECT_NEAR(tank.pivot->yaw() - yaw0, 30, 1e-3f);
    input->release_all();
}

TEST_F(OrbitCamera, OnlyTheCurrentVehicleRendersAndTurnsAndSwitchingBackReEvaluates) {
    use_orbit_camera();
    Rig second = add_second_tank();
    ASSERT_NE(second.orbit, nullptr);
    EXPECT_FALSE(second.orbit_camera()->enabled());
    // Vehicle 1's sight goes full screen before the switch.
    tap(Key::R);
    tap(Key::R);
    ASSERT_EQ(tank.sight->mode(), 2);
    tap(Key::Alpha2);
    step();
    EXPECT_FALSE(tank.orbit_camera()->enabled()) << "the old vehicle's camera is left off";
    EXPECT_FALSE(tank.sight_camera()->enabled());
    EXPECT_FALSE(tank.pivot->is_current());
    EXPECT_TRUE(second.orbit_camera()->enabled());
    EXPECT_EQ(Camera::main(world), second.orbit_camera());
    // No turning for the vehicle that is not current.
    const float yaw1 = tank.pivot->yaw();
    input->set_axis("Horizontal2", 1);
    step(5);
    input->release_all();
    EXPECT_EQ(tank.pivot->yaw(), yaw1);
    // A report of full screen for vehicle 1 while it is not current changes nothing.
    tank.orbit->Change_GunCamera_Mode(2);
    EXPECT_FALSE(tank.orbit_camera()->enabled());
    EXPECT_TRUE(second.orbit_camera()->enabled());
    // Back on vehicle 1, its sight re-applies full screen, so its orbit camera stays off.
    tap(Key::Alpha1);
    step();
    EXPECT_FALSE(tank.orbit_camera()->enabled());
    EXPECT_EQ(tank.orbit->object().tag(), "Untagged");
    EXPECT_EQ(tank.sight->mode(), 2);
    EXPECT_EQ(Camera::main(world), tank.sight_camera());
    tap(Key::R);  // full screen -> off
    EXPECT_TRUE(tank.orbit_camera()->enabled());
    EXPECT_FALSE(second.orbit_camera()->enabled());
}

TEST_F(OrbitCamera, ABrokenTurretLeavesTheLookAtPointOnTheHull) {
    use_orbit_camera();
    const Vec3 p = tank.pivot->object().position();
    GameObject* turret = tank.top->find("MainBody/Turret");
    world.broadcast(*turret, "TurretBroken_Linkage");
    EXPECT_EQ(tank.pivot->object().parent(), tank.hull);
    EXPECT_NEAR(distance(tank.pivot->object().position(), p), 0, 1e-4f);
    EXPECT_EQ(tank.top->get_in_children<Gun_Camera_CS>(), nullptr) << "the sight goes with the turret";
    step();
    EXPECT_TRUE(tank.orbit_camera()->enabled());
}

}  // namespace
}  // namespace tg::testing

namespace tg::testing {
namespace {

// At 60 frames per second with a physics step of 0.02 s, one frame in six takes no step. The
// driving tank is drawn advancing evenly all the same, and the cameras move with what they show.
TEST_F(OrbitCamera, ADrivingTankIsDrawnMovingEvenlyEveryFrame) {
    input->hold(Key::W);
    step(360);  // up to speed
    auto advance = [&](auto&& where) {
        std::vector<float> out;
        Vec3 last = where();
        for (int i = 0; i < 30; ++i) {
            step();
            const Vec3 now = where();
            out.push_back(distance(now, last));
            last = now;
        }
        return out;
    };
    const auto drawn = advance([&] { return drawn_position(*tank.hull); });
    float mean = 0;
    for (float a : drawn) mean += a / float(drawn.size());
    ASSERT_GT(mean, 0.05f) << "the tank drives";
    for (float a : drawn) EXPECT_NEAR(a, mean, mean * 0.03f);
    const auto simulated = advance([&] { return tank.hull->position(); });
    int still = 0;
    for (float a : simulated) still += a == 0;
    EXPECT_EQ(still, 5) << "the simulation itself stands still one frame in six";
    // The road wheels, which their stabilisers set straight every frame, stay on the drawn hull.
    GameObject* wheel = tank.hull->find("Create_RoadWheel/RoadWheel_L_2");
    ASSERT_NE(wheel, nullptr);
    auto on_hull = [&] {
        const DrawnPose h = drawn_pose(*tank.hull);
        return inverse(h.rotation) * (drawn_position(*wheel) - h.position);
    };
    Vec3 last = on_hull();
    for (int i = 0; i < 12; ++i) {
        step();
        const Vec3 now = on_hull();
        EXPECT_LT(distance(now, last), 0.01f) << "frame " << i;
        last = now;
    }
    // The remote camera keeps the drawn tank in the middle of its picture.
    for (int i = 0; i < 6; ++i) {
        step();
        const Vec3 s = rc->camera()->world_to_screen_point(drawn_position(*tank.hull));
        EXPECT_NEAR(s.x, 640, 0.5f);
        EXPECT_NEAR(s.y, 360, 0.5f);
    }
    input->release(Key::W);
}

}  // namespace
}  // namespace tg::testing

namespace tg::testing {
namespace {

// The aim marker of a turret locked on to a moving target sits where the target is drawn in the
// current camera's picture, every frame, also in the frames that take no physics step.
TEST_F(OrbitCamera, TheAimMarkerFollowsTheDrawnTarget) {
    use_orbit_camera();
    world.begin_edit();
    GameObject& target = world.create_object("Moving_Target");
    target.set_position(Vec3{-10, 1.5f, 40});
    target.add<BoxCollider>();
    auto& body = target.add<RigidBody>();
    body.use_gravity = false;
    world.end_edit();
    body.set_velocity(Vec3{8, 0, 0});
    auto* traverse = tank.top->get_in_children<Turret_Horizontal_CS>();
    ASSERT_NE(traverse, nullptr);
    scheme(tank, 4);  // the mouse schemes show the marker
    traverse->AI_Set_Lock_On(Ref<GameObject>(&target));
    step(12);
    GameObject* marker = world.find("Canvas/Aim_Marker");
    ASSERT_NE(marker, nullptr);
    for (int i = 0; i < 12; ++i) {
        step();
        const Vec3 s = Camera::main(world)->world_to_screen_point(drawn_position(target));
        EXPECT_NEAR(marker->position().x, s.x, 0.5f) << "frame " << i;
        EXPECT_NEAR(marker->position().y, s.y, 0.5f) << "frame " << i;
    }
}

}  // namespace
}  // namespace tg::testing
