#pragma once
// Scenes for the AI tests, on the real physics and navigation: a flat static ground that the
// navigation mesh is baked from, the scene controller, and vehicles with an AI. Light vehicles (a box
// hull without running gear, game/core/game_scene.h) stand still, so the orders of one frame can be
// read against known geometry; the reference tanks from content/ drive.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/ai/AI_CS.h"
#include "game/ai/AI_Hand_CS.h"
#include "game/core/game_scene.h"
#include "platform/math/mathf.h"
#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg::testing {

// A static box whose top face is at y = 0.
inline GameObject& make_flat_ground(World& world, float size = 240) {
    GameObject& ground = world.create_object("Ground");
    ground.set_position(Vec3{0, -0.5f, 0});
    ground.add<BoxCollider>().size = Vec3{size, 1, size};
    return ground;
}

// A static box standing on the ground (a building or a wall).
inline GameObject& make_block(World& world, const std::string& name, Vec3 centre, Vec3 size, int layer = 0) {
    GameObject& block = world.create_object(name);
    block.set_position(Vec3{centre.x, size.y / 2, centre.z});
    block.set_layer(layer);
    block.add<BoxCollider>().size = size;
    return block;
}

inline GameObject& make_pack(World& world, const std::string& name, const std::vector<Vec3>& points) {
    GameObject& pack = world.create_object(name);
    int i = 0;
    for (Vec3 p : points) world.create_object("WayPoint_" + std::to_string(i++), &pack).set_position(p);
    return pack;
}

// A contact sensor on a light vehicle's AI object: a trigger box just ahead of the hull's bow.
inline AI_Hand_CS& add_hand(World& world, const LightVehicle& v) {
    GameObject& hand = world.create_object("AI_Hand", &v.ai->object());
    hand.set_local_position(Vec3{0, -2, 4.5f});
    auto& box = hand.add<BoxCollider>();
    box.size = Vec3{3, 1.5f, 2};
    return hand.add<AI_Hand_CS>();
}

// A loose body without gravity, somewhere in the scene.
inline GameObject& make_crate(World& world, const std::string& name, Vec3 position) {
    GameObject& crate = world.create_object(name);
    crate.set_position(position);
    auto& body = crate.add<RigidBody>();
    body.use_gravity = false;
    crate.add<BoxCollider>().size = Vec3{1, 1, 1};
    return crate;
}

inline int count_named(World& world, const std::string& name) {
    int n = 0;
    for (GameObject* r : world.roots()) n += r->name() == name && !r->destroyed();
    return n;
}

class AiSceneTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 0.02f;

    void SetUp() override { TestInput::install(world); }
    // Everything made between begin() and end() starts together, as a loaded scene does.
    void begin() {
        world.begin_edit();
        controller = &make_controller(world);
        make_flat_ground(world);
    }
    void end() { world.end_edit(); }
    LightVehicle light(const LightVehicleOptions& options) { return build_light_vehicle(world, options); }
    void run(float seconds) { world.run_frames(int(std::lround(seconds / kFrame)), kFrame); }
    void frame(int n = 1) { world.run_frames(n, kFrame); }
    template <class F>
    float run_until(F done, float limit) {
        float t = 0;
        while (t < limit && !done()) {
            world.step(kFrame);
            t += kFrame;
        }
        return t;
    }
    int warnings_and_errors() {
        int n = 0;
        for (const auto& l : world.log().lines()) n += l.level != LogLevel::Info;
        return n;
    }

    World world{{.seed = 1, .echo_log = false}};
    Game_Controller_CS* controller = nullptr;
};

}  // namespace tg::testing
