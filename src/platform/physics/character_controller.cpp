#include "platform/physics/character_controller.h"

#include "platform/world/world.h"

namespace tg {

ColliderShape CharacterController::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = 1;
    return s;
}

bool CharacterController::simple_move(Vec3 velocity) {
    if (!is_finite(velocity)) {
        world().log().error("Physics: CharacterController of '" + object().path() + "' refused a non-finite velocity.");
        return is_grounded();
    }
    const float dt = world().time().delta();
    const float g = world().subsystem<Physics>().gravity().y;
    // Standing characters keep a small downward speed so that they follow the ground down slopes.
    fall_speed_ = is_grounded() ? g * dt : fall_speed_ + g * dt;
    move(Vec3{velocity.x * dt, fall_speed_ * dt, velocity.z * dt});
    if (is_grounded()) fall_speed_ = 0;
    return is_grounded();
}

TG_COMPONENT(CharacterController, "CharacterController") {
    t.field("center", &CharacterController::center);
    t.field("radius", &CharacterController::radius);
    t.field("height", &CharacterController::height);
    t.field("slope_limit", &CharacterController::slope_limit);
    t.field("step_offset", &CharacterController::step_offset);
    t.field("skin_width", &CharacterController::skin_width);
}

}  // namespace tg
