#pragma once
// A walking character: an upright capsule moved by sweeps that slide along what they hit. It does not
// react to forces, but dynamic bodies collide with it and triggers see it.
#include "platform/physics/collider.h"

namespace tg {

enum class CollisionFlags : int { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) { return CollisionFlags(int(a) | int(b)); }
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) { return CollisionFlags(int(a) & int(b)); }
constexpr bool any(CollisionFlags f) { return int(f) != 0; }

class CharacterController : public Collider {
public:
    Vec3 center{0, 1, 0};
    float radius = 0.5f;
    float height = 2;
    float slope_limit = 45;  // degrees; steeper ground is a wall
    float step_offset = 0.3f;
    float skin_width = 0.02f;

    // Moves by the displacement, sliding along obstacles and climbing steps up to step_offset.
    CollisionFlags move(Vec3 displacement);
    // Moves with the horizontal part of the velocity for this frame, falling under gravity; returns
    // whether the character stands on the ground afterwards.
    bool simple_move(Vec3 velocity);
    bool is_grounded() const { return any(flags_ & CollisionFlags::Below); }
    CollisionFlags collision_flags() const { return flags_; }
    // Displacement of the last move divided by the frame time.
    Vec3 velocity() const { return velocity_; }

    ColliderShape shape() const override;

private:
    CollisionFlags flags_ = CollisionFlags::None;
    Vec3 velocity_;
    float fall_speed_ = 0;
};

}  // namespace tg
