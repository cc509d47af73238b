#include "platform/render/drawn_pose.h"

#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"

namespace tg {

namespace {

// The rigid transform that takes the nearest body's last-step pose to its drawn pose; false when the
// object is drawn where it is.
struct Shift {
    Vec3 from;  // the body's last-step position
    Vec3 to;    // its drawn position
    Quat turn;  // drawn rotation times the inverse of the last-step rotation
};

bool shift_of(const GameObject& object, Shift& s) {
    // The nearest body with an interpolated pose. One without (a wheel a script sets straight every
    // frame, a kinematic part) rides along with the next body above it, as it is attached to it.
    // Drawing asks for every part of every vehicle each frame: the bodies are found by their type
    // directly, without a cast per component.
    static const ComponentType& body_type = ComponentType::of<RigidBody>();
    for (const GameObject* o = &object; o; o = o->parent()) {
        const RigidBody* body = nullptr;
        for (const Component* c : o->components())
            if (&c->type() == &body_type && c->alive()) {
                body = static_cast<const RigidBody*>(c);
                break;
            }
        if (!body || !body->enabled() || body->is_kinematic) continue;
        Vec3 p;
        Quat q;
        if (!body->interpolated_pose(p, q)) continue;
        s.from = o->position();
        s.to = p;
        s.turn = q * inverse(o->rotation());
        return true;
    }
    return false;
}

}  // namespace

DrawnPose drawn_pose(const GameObject& object) {
    Shift s;
    if (!shift_of(object, s)) return {object.position(), object.rotation()};
    return {s.to + s.turn * (object.position() - s.from), s.turn * object.rotation()};
}

Vec3 drawn_position(const GameObject& object) { return drawn_pose(object).position; }

Mat4 drawn_local_to_world(const GameObject& object) {
    Shift s;
    if (!shift_of(object, s)) return object.local_to_world();
    // x -> to + turn (x - from)
    const Mat4 shift = trs(s.to - s.turn * s.from, s.turn, Vec3::one());
    return shift * object.local_to_world();
}

}  // namespace tg
