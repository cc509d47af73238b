/*
 * Sets up a hull when it is created: the collision rules between the vehicle layers, the solver
 * iterations of its rigid body, a carving obstacle if that body is kinematic, and a broadcast that
 * hands this component to the vehicle's other components. If asked for, it then starts a routine
 * that stops the hull from rotating under a special drag for a set time. A missing rigid body is
 * logged, but the broadcast still goes out.
 */
#include "game/vehicle/hull/MainBody_Setting_CS.h"

#include <cmath>

#include "game/vehicle/hull/vehicle_codes.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "platform/nav/nav_obstacle.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/world.h"

namespace tg {

void MainBody_Setting_CS::Layer_Collision_Settings(World& world) {
    auto& physics = world.subsystem<Physics>();
    // The order counts: this pass switches on wheels and hull parts against layers 0 to 11,
    // including wheel to wheel (9-9), wheel to hull (9-11) and both against layer 10. The calls
    // after it switch those pairs off again.
    for (int l = layer::kDefault; l <= layer::kLastVehicle; ++l) {
        physics.ignore_layer_collision(layer::kWheel, l, false);
        physics.ignore_layer_collision(layer::kBody, l, false);
    }
    physics.ignore_layer_collision(layer::kWheel, layer::kWheel, true);
    physics.ignore_layer_collision(layer::kWheel, layer::kBody, true);
    // Touches nothing: on every layer, so that the physics can leave its bodies out of the pair search.
    for (int l = 0; l < 32; ++l) physics.ignore_layer_collision(layer::kNoCollision, l, true);
}

void MainBody_Setting_CS::on_create() {
    Layer_Collision_Settings(world());
    if (auto* body = object().get<RigidBody>()) {
        body->solver_iterations = SIC;
        if (body->is_kinematic) {
            // A parked hull cuts itself out of the navigation mesh of the computer-driven vehicles.
            auto& obstacle = object().add<NavObstacle>();
            obstacle.carving = true;
            obstacle.carving_move_threshold = 1;
        }
    } else {
        world().log().error("MainBody_Setting_CS on '" + object().path() + "' finds no rigid body on the hull.");
    }
    world().broadcast(object(), msg::Get_MainScript, this);
    if (Soft_Landing_Flag) start_routine(Soft_Landing(), "Soft_Landing");
}

Routine MainBody_Setting_CS::Soft_Landing() {
    Ref<RigidBody> body = object().get<RigidBody>();
    if (!body) co_return;
    // Read before the landing value replaces it, since this local is the only copy the routine can
    // restore.
    const float storedDrag = body->drag;
    body->drag = Landing_Drag;
    body->constraints = RigidbodyConstraints::FreezeRotation;
    float wait = Landing_Time;
    if (!std::isfinite(wait)) {
        // An endless landing would leave the hull unable to tip for good.
        world().log().error("MainBody_Setting_CS on '" + object().path() +
                            "': Landing_Time must be a finite number; the landing ends at once.");
        wait = 0;
    }
    co_await wait_seconds(wait);
    // The body may have gone during the wait, so the reference is tested again before use.
    if (!body) co_return;
    body->drag = storedDrag;
    // Clears all constraints, not just the rotation freeze set above.
    body->constraints = RigidbodyConstraints::None;
}

TG_COMPONENT(MainBody_Setting_CS, "MainBody_Setting_CS") {
    using M = MainBody_Setting_CS;
    t.field("Body_Mass", &M::Body_Mass);
    t.field("Body_Mesh", &M::Body_Mesh);
    t.field("Materials_Num", &M::Materials_Num);
    t.field("Collider_Mesh", &M::Collider_Mesh);
    t.field("Sub_Collider_Mesh", &M::Sub_Collider_Mesh);
    t.field("Durability", &M::Durability);
    t.field("Turret_Number", &M::Turret_Number);
    t.field("SIC", &M::SIC);
    t.field("Soft_Landing_Flag", &M::Soft_Landing_Flag);
    t.field("Landing_Drag", &M::Landing_Drag);
    t.field("Landing_Time", &M::Landing_Time);
    t.field("AI_Upper_Offset", &M::AI_Upper_Offset);
    t.field("AI_Lower_Offset", &M::AI_Lower_Offset);
    t.state("Visible_Flag", &M::Visible_Flag);
}

}  // namespace tg
