#include "platform/render/drawn_pose.h"

#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"

namespace tg {

namespace {

// The nearest body with an interpolated pose, and the rigid motion that takes its own pose there;
// false when the object is drawn where it is. A body without one (a wheel a script sets straight
// every frame, a kinematic part) rides along with the next body above it, as it is attached to it.
bool shift_of(const GameObject& object, Mat4& shift, Quat& turn) {
    // Drawing asks for every part of every vehicle each frame: the bodies are found by their type
    // directly, without a cast per component, and each works out its shift once a frame.
    static const ComponentType& body_type = ComponentType::of<RigidBody>();
    for (const GameObject* o = &object; o; o = o->parent()) {
        const RigidBody* body = nullptr;
        for (const Component* c : o->components())
            if (&c->type() == &body_type && c->alive()) {
                body = static_cast<const RigidBody*>(c);
                break;
            }
        if (!body || !body->enabled() || body->is_kinematic) continue;
        if (body->interpolation_shift(shift, turn)) return true;
    }
    return false;
}

}  // namespace

DrawnPose drawn_pose(const GameObject& object) {
    Mat4 shift;
    Quat turn;
    if (!shift_of(object, shift, turn)) return {object.position(), object.rotation()};
    return {multiply_point3x4(shift, object.position()), turn * object.rotation()};
}

Vec3 drawn_position(const GameObject& object) { return drawn_pose(object).position; }

Mat4 drawn_local_to_world(const GameObject& object) {
    Mat4 shift;
    Quat turn;
    if (!shift_of(object, shift, turn)) return object.local_to_world();
    return shift * object.local_to_world();
}

}  // namespace tg
