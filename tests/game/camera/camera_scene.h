#pragma once
// The proving ground as the game loads it (the test tank with its camera rig, the remote camera with
// its spots, the reticle on the canvas), played frame by frame at 60 frames per second with input
// that the test sets directly.
#include <gtest/gtest.h>

#include <string>

#include "game/camera/Camera_Distance_CS.h"
#include "game/camera/Gun_Camera_CS.h"
#include "game/camera/Look_At_Point_CS.h"
#include "game/camera/RC_Camera_CS.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/test_input.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg::testing {

constexpr float kFrame = 1.0f / 60.0f;
constexpr const char* kProvingGround = "content/scenes/proving_ground.json";

// The camera rig of one vehicle.
struct Rig {
    GameObject* top = nullptr;
    GameObject* hull = nullptr;
    Camera_Distance_CS* orbit = nullptr;
    Look_At_Point_CS* pivot = nullptr;
    Gun_Camera_CS* sight = nullptr;

    static Rig of(GameObject& top) {
        Rig r;
        r.top = &top;
        if (auto* settings = top.get_in_children<MainBody_Setting_CS>()) r.hull = &settings->object();
        r.orbit = top.get_in_children<Camera_Distance_CS>();
        r.pivot = top.get_in_children<Look_At_Point_CS>();
        r.sight = top.get_in_children<Gun_Camera_CS>();
        return r;
    }
    Camera* orbit_camera() const { return orbit->object().get<Camera>(); }
    Camera* sight_camera() const { return sight->object().get<Camera>(); }
};

class CameraScene : public ::testing::Test {
protected:
    void SetUp() override {
        input = &TestInput::install(world);
        const SceneLoad load = world.subsystem<SceneManager>().load_now(kProvingGround);
        ASSERT_TRUE(load.ok()) << "run from the source folder, which holds content/";
        GameObject* top = world.find("Tank_1");
        ASSERT_NE(top, nullptr);
        tank = Rig::of(*top);
        ASSERT_NE(tank.orbit, nullptr);
        ASSERT_NE(tank.pivot, nullptr);
        ASSERT_NE(tank.sight, nullptr);
        rc = world.find_component<RC_Camera_CS>();
        ASSERT_NE(rc, nullptr);
        controller = world.find_component<Game_Controller_CS>();
        step();
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.step(kFrame);
    }
    // A key held for one frame; the next frame, with it released, is not stepped (a second tap is).
    void tap(Key k) {
        if (world.subsystem<Input>().get_key(k)) {
            input->release(k);
            step();
        }
        input->hold(k);
        step();
        input->release(k);
    }
    void hold_frames(Key k, int frames) {
        input->hold(k);
        step(frames);
        input->release(k);
    }
    void mouse_button(int b, bool held) { input->next.mouse_buttons.set(size_t(b), held); }
    void mouse_at(Vec2 p) { input->next.mouse_position = p; }
    void wheel(float notches) { input->set_axis("Mouse ScrollWheel", notches * 0.1f); }
    void no_wheel() { input->next.axis_overrides.erase("Mouse ScrollWheel"); }
    // Tells every component of the vehicle its control scheme, as its identity does at start.
    void scheme(const Rig& r, int type) { world.broadcast(*r.top, "Set_Input_Type", type); }
    // Leaves the remote camera for the vehicle's own cameras.
    void use_orbit_camera() {
        tap(Key::Tab);
        step();
    }
    // A second test tank in slot 2, started at once.
    Rig add_second_tank(Vec3 at = {20, 0, 0}) {
        GameObject* prefab = load_template(world, "vehicles/test_tank.json");
        EXPECT_NE(prefab, nullptr);
        world.begin_edit();
        GameObject& top = world.instantiate(*prefab, at, Quat::identity());
        auto* id = top.get<Tank_ID_Control_CS>();
        id->Tank_ID = 2;
        id->Input_Type = 0;
        id->Marker_Name = "";
        world.end_edit();
        step();
        return Rig::of(top);
    }
    int log_count(LogLevel level, const std::string& text) {
        int n = 0;
        for (const auto& l : world.log().lines()) n += l.level == level && l.text == text;
        return n;
    }

    World world{{.seed = 1, .echo_log = false}};
    TestInput* input = nullptr;
    Rig tank;
    RC_Camera_CS* rc = nullptr;
    Game_Controller_CS* controller = nullptr;
};

}  // namespace tg::testing
