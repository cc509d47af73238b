#pragma once
// Small scenes for the registry and identity tests: a scene controller and light vehicles (a top
// object with the identity, a hull with a rigid body and the hull settings, optionally an AI object
// with its eye), built in one edit phase so that their start-up runs as it does for loaded content.
#include <string>

#include "game/ai/AI_CS.h"
#include "game/core/Game_Controller_CS.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "game/core/test_input.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg::testing {

struct LightVehicleOptions {
    std::string name = "Tank";
    int id = 1;
    int relationship = 0;
    int input_type = 4;
    int turn_type = 0;
    bool ai = false;
    Vec3 position{0, 0, 0};
    GameObject* parent = nullptr;
    std::string marker;  // empty: no marker

    LightVehicleOptions& named(std::string n) {
        name = std::move(n);
        return *this;
    }
    LightVehicleOptions& with_id(int v) {
        id = v;
        return *this;
    }
    LightVehicleOptions& hostile(int r = 1) {
        relationship = r;
        return *this;
    }
    LightVehicleOptions& scheme(int type) {
        input_type = type;
        return *this;
    }
    LightVehicleOptions& with_ai() {
        ai = true;
        return *this;
    }
    LightVehicleOptions& at(Vec3 p) {
        position = p;
        return *this;
    }
    LightVehicleOptions& under(GameObject* p) {
        parent = p;
        return *this;
    }
    LightVehicleOptions& with_marker(std::string m) {
        marker = std::move(m);
        return *this;
    }
};

struct LightVehicle {
    GameObject* top = nullptr;
    GameObject* hull = nullptr;
    Tank_ID_Control_CS* id = nullptr;
    AI_CS* ai = nullptr;
};

inline Game_Controller_CS& make_controller(World& world) {
    return world.create_object("Game_Controller").add<Game_Controller_CS>();
}

// Builds the objects of a vehicle; the caller's edit phase (or the end of this call) starts them.
inline LightVehicle build_light_vehicle(World& world, const LightVehicleOptions& options) {
    LightVehicle v;
    v.top = &world.create_object(options.name, options.parent);
    v.top->set_position(options.position);
    v.id = &v.top->add<Tank_ID_Control_CS>();
    v.id->Tank_ID = options.id;
    v.id->Relationship = options.relationship;
    v.id->Input_Type = options.input_type;
    v.id->Turn_Type = options.turn_type;
    v.id->Marker_Name = options.marker;
    v.hull = &world.create_object("MainBody", v.top);
    v.hull->set_layer(layer::kBody);
    auto& body = v.hull->add<RigidBody>();
    body.mass = 2000;
    body.use_gravity = false;
    auto& box = v.hull->add<BoxCollider>();
    box.center = Vec3{0, 1, 0};  // the sight point, 1.5 above the hull's origin, is inside it
    box.size = Vec3{3, 2, 6.5f};
    v.hull->add<MainBody_Setting_CS>();
    if (options.ai) {
        GameObject& ai = world.create_object("AI_Core", v.hull);
        ai.set_local_position(Vec3{0, 2.5f, 0});
        v.ai = &ai.add<AI_CS>();
        world.create_object("AI_Eye", &ai);
    }
    return v;
}

inline LightVehicle make_light_vehicle(World& world, const LightVehicleOptions& options) {
    world.begin_edit();
    LightVehicle v = build_light_vehicle(world, options);
    world.end_edit();
    return v;
}

}  // namespace tg::testing
