#pragma once
// Small real-physics scenes for the shell and damage tests: static plates and ground, free bodies, and
// shells made the way the shell generator makes them (an object with a rigid body, a box collider and
// a filled-in shell behaviour, launched along its forward axis).
#include <string>

#include "game/combat/Bullet_Control_CS.h"
#include "game/combat/Damage_Control_CS.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/widgets.h"
#include "platform/world/world.h"

namespace tg::testing {

struct ShellOptions {
    int type = Bullet_Control_CS::kAP;
    float mass = 5;
    float speed = 250;
    float delete_time = 5;
    float explosion_force = 60000;
    float explosion_radius = 20;
    float attack_multiplier = 1;
    bool debug = true;
    float scale = 0.762f;
    float drag = 0.05f;
    bool gravity = true;
};

// The aim marker a scene gives the player's turret (an image, shown while aiming, on the canvas).
inline GameObject& make_aim_marker(World& world) {
    GameObject& canvas = world.create_object("Canvas");
    canvas.add<Canvas>();
    // The reticle a vehicle's gun sight looks for, as every game scene has it.
    world.create_object("Reticle", &canvas).add<Image>().set_enabled(false);
    GameObject& marker = world.create_object("Aim_Marker", &canvas);
    auto& image = marker.add<Image>();
    image.set_enabled(false);
    image.raycast_target = false;
    return marker;
}

// Scenery of the tank tests: flat ground and the aim marker.
inline void ground_and_marker(World& world) {
    GameObject& ground = world.create_object("Ground");
    ground.set_position(Vec3{0, -0.5f, 0});
    ground.add<BoxCollider>().size = Vec3{1000, 1, 1000};
    make_aim_marker(world);
}

inline bool no_warnings_or_errors(World& world, std::string* first = nullptr) {
    for (const LogLine& l : world.log().lines())
        if (l.level != LogLevel::Info) {
            if (first) *first = l.text;
            return false;
        }
    return true;
}

// A static box whose near face (towards -Z in its own frame) is at `position`, `thickness` deep.
inline GameObject& make_plate(World& world, const std::string& name, Vec3 position, float thickness, float yaw = 0,
                              Vec3 face = {4, 4, 0}) {
    GameObject& o = world.create_object(name);
    o.set_position(position);
    o.set_euler_angles(Vec3{0, yaw, 0});
    auto& box = o.add<BoxCollider>();
    box.size = Vec3{face.x, face.y, thickness};
    box.center = Vec3{0, 0, thickness / 2};
    return o;
}

inline Bullet_Control_CS& make_shell(World& world, Vec3 position, Vec3 direction, const ShellOptions& s = {}) {
    GameObject& o = world.create_object(s.type == Bullet_Control_CS::kAP ? "Bullet_AP" : "Bullet_HE");
    o.set_position(position);
    o.set_rotation(look_rotation(direction));
    o.set_local_scale(Vec3{s.scale, s.scale, s.scale});
    auto& body = o.add<RigidBody>();
    body.mass = s.mass;
    body.drag = s.drag;
    body.use_gravity = s.gravity;
    // The generator's box fitted to a shell mesh of 0.1 by 0.1 by 0.4.
    o.add<BoxCollider>().size = Vec3{0.1f, 0.1f, 0.4f};
    auto& b = o.add<Bullet_Control_CS>();
    b.Type = s.type;
    b.Delete_Time = s.delete_time;
    b.Attack_Multiplier = s.attack_multiplier;
    b.Debug_Flag = s.debug;
    if (s.type == Bullet_Control_CS::kHE) {
        b.Explosion_Force = s.explosion_force;
        b.Explosion_Radius = s.explosion_radius;
    }
    body.set_velocity(normalized(direction) * s.speed);
    return b;
}

// A template root with one marker object, for effect templates in tests: every copy is named `name`.
inline GameObject& make_marker_template(World& world, const std::string& name) {
    GameObject& root = world.create_template_root(name + "_Template");
    world.create_object(name, &root);
    return *root.child(0);
}

inline int count_named(const World& world, const std::string& name) {
    int n = 0;
    for (GameObject* r : world.roots())
        r->visit_subtree(true, [&](const GameObject& o) {
            n += o.name() == name;
            return true;
        });
    return n;
}

}  // namespace tg::testing
