#pragma once
// The handling course: the reference vehicles loaded from content/vehicles and generated as the game
// does, side by side on wide flat ground at the physics step of the scene they play in, with the
// obstacles a manoeuvre needs in each vehicle's lane, and the measurements the handling table takes.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/test_input.h"
#include "game/vehicle/hull/Drive_Control_CS.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "platform/math/quat.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg::testing::handling {

constexpr float kFrame = 1.0f / 60;
constexpr float kDeg = 57.29578f;

// The physics step a scene sets through its scene controller (the engine's default when it sets none).
inline float scene_step(const std::string& scene) {
    std::ifstream in("content/" + scene);
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false, true);
    if (j.is_discarded()) return -1;
    for (const auto& o : j.value("objects", nlohmann::json::array()))
        for (const auto& c : o.value("components", nlohmann::json::array()))
            if (c.value("type", "") == "Game_Controller_CS") return c.value("Fixed_TimeStep", 0.02f);
    return 0.02f;
}

inline float wrap180(float d) {
    while (d > 180) d -= 360;
    while (d < -180) d += 360;
    return d;
}

// Where obstacles are laid out: x to the right and z ahead of `origin` along the ground, turned by
// `yaw` degrees, so that they lie across the path a vehicle actually drives.
struct Frame {
    Vec3 origin;
    float yaw = 0;
    Quat rotation() const { return euler(0, yaw, 0); }
    Vec3 at(float x, float y, float z) const { return Vec3{origin.x, 0, origin.z} + rotation() * Vec3{x, y, z}; }
};

// A box of scenery whose top face's middle is at (x, top, z) in the frame.
inline GameObject& make_block(World& world, const std::string& name, const Frame& f, Vec3 centre_top, Vec3 size,
                              Quat tilt = Quat::identity()) {
    GameObject& o = world.create_object(name);
    const Quat rotation = f.rotation() * tilt;
    o.set_rotation(rotation);
    o.set_position(f.at(centre_top.x, centre_top.y, centre_top.z) - rotation * Vec3{0, size.y / 2, 0});
    o.add<BoxCollider>().size = size;
    return o;
}

// A ramp across the lane starting at z0: up at `angle` degrees to `height`, `top` metres level, and
// down again. Returns the z where it ends.
inline float make_ramp(World& world, const Frame& f, float z0, float width, float height, float angle, float top = 10) {
    const float a = angle / kDeg;
    const float run = height / std::tan(a), slope = height / std::sin(a);
    const Vec3 slab{width, 2, slope};
    make_block(world, "Ramp_Up", f, Vec3{0, height / 2, z0 + run / 2}, slab, euler(-angle, 0, 0));
    make_block(world, "Ramp_Top", f, Vec3{0, height, z0 + run + top / 2}, Vec3{width, 2, top});
    make_block(world, "Ramp_Down", f, Vec3{0, height / 2, z0 + 1.5f * run + top}, slab, euler(angle, 0, 0));
    return z0 + 2 * run + top;
}

// A 15 cm bump across the lane, or under one side, `width` across: 14-degree faces 0.6 m long either
// side of a 0.4 m top, as a kerb or a log under earth is.
inline void make_bump(World& world, const Frame& f, float x, float z, float width) {
    const Frame at{f.at(x, 0, 0), f.yaw};
    make_ramp(world, at, z - 0.8f, width, 0.15f, 14, 0.4f);
}

// One vehicle of the course in a world of its own (so that each is the current vehicle and takes
// the keyboard scheme's axes), on ground with its lane's obstacles.
struct Lane {
    std::string file;
    std::unique_ptr<World> world;
    TestInput* input = nullptr;
    GameObject* camera = nullptr;
    GameObject* top = nullptr;
    GameObject* hull = nullptr;
    RigidBody* body = nullptr;
    Drive_Control_CS* drive = nullptr;

    Vec3 position() const { return hull->position(); }
    float forward_speed() const { return dot(body->velocity(), hull->forward()); }
    float heading() const {
        const Vec3 f = hull->forward();
        return std::atan2(f.x, f.z) * kDeg;
    }
    float pitch() const { return wrap180(hull->euler_angles().x); }
    float roll() const { return wrap180(hull->euler_angles().z); }
    float yaw_rate() const { return body->angular_velocity().y * kDeg; }
    float up_y() const { return hull->up().y; }
    float max_speed() const { return drive->Max_Speed; }
    // The vehicle's own frame on the ground, for obstacles laid across its path.
    Frame frame() const { return Frame{hull->position(), heading()}; }
    // How far along `f`'s forward axis the vehicle is.
    float along(const Frame& f) const { return dot(hull->position() - f.origin, f.rotation() * Vec3{0, 0, 1}); }
    // Half the distance between the vehicle's left and right wheels, from the generated wheels.
    float half_track() const {
        float w = 0;
        hull->visit_subtree(true, [&](const GameObject& g) {
            if (g.get<SphereCollider>() && g.get<RigidBody>() && g.name().find("Wheel") != std::string::npos)
                w = std::max(w, std::fabs(hull->inverse_transform_point(g.position()).x));
            return true;
        });
        return w;
    }
    // A camera high above the vehicle keeps it on screen, so that the visual running gear runs.
    void follow() {
        camera->set_position(hull->position() + Vec3{0, 40, 0});
        camera->set_rotation(euler(90, 0, 0));
    }
};

// The vehicles of one row of the table, stepped in lockstep with the same input.
struct Course {
    std::vector<Lane> lanes;

    void build(const std::vector<std::string>& files, float step) {
        for (const std::string& file : files) {
            Lane& l = lanes.emplace_back();
            l.file = file;
            l.world = std::make_unique<World>(WorldSettings{.seed = 1, .echo_log = false});
            World& world = *l.world;
            l.input = &TestInput::install(world);
            world.begin_edit();
            world.create_object("Game_Controller").add<Game_Controller_CS>().Fixed_TimeStep = step;
            GameObject& ground = world.create_object("Ground");
            ground.set_position(Vec3{0, -0.5f, 0});
            ground.add<BoxCollider>().size = Vec3{4000, 1, 4000};
            // Loading a template runs the building tools on it, as the game does.
            if (GameObject* t = load_template(world, file)) {
                l.top = &world.instantiate(*t, Vec3{0, 0, 0}, Quat::identity());
                auto* settings = l.top->get_in_children<MainBody_Setting_CS>();
                l.hull = settings ? &settings->object() : nullptr;
                l.body = l.hull ? l.hull->get<RigidBody>() : nullptr;
                l.drive = l.hull ? l.hull->get<Drive_Control_CS>() : nullptr;
                if (auto* id = l.top->get<Tank_ID_Control_CS>()) id->Input_Type = 0;
            }
            l.camera = &world.create_object("Camera");
            auto& cam = l.camera->add<Camera>();
            cam.field_of_view = 120;
            cam.far_clip = 3000;
            if (l.hull) l.follow();
            world.end_edit();
        }
    }
    bool ok() const {
        for (const Lane& l : lanes)
            if (!l.hull || !l.body || !l.drive) return false;
        return !lanes.empty();
    }
    void set_axis(const char* axis, float value) {
        for (Lane& l : lanes) l.input->set_axis(axis, value);
    }
    // One rendered frame in every lane; `each(lane, index)` after it.
    template <class Each>
    void step(Each&& each) {
        for (size_t i = 0; i < lanes.size(); ++i) {
            lanes[i].world->step(kFrame);
            lanes[i].follow();
            each(lanes[i], i);
        }
    }
    void step() {
        step([](Lane&, size_t) {});
    }
    void run(float seconds) {
        for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) step();
    }
};

}  // namespace tg::testing::handling
