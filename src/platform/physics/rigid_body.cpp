#include "platform/physics/rigid_body.h"

namespace tg {

TG_COMPONENT(RigidBody, "RigidBody") {
    t.field("mass", &RigidBody::mass);
    t.field("drag", &RigidBody::drag);
    t.field("angular_drag", &RigidBody::angular_drag);
    t.field("max_angular_velocity", &RigidBody::max_angular_velocity);
    t.field("use_gravity", &RigidBody::use_gravity);
    t.field("is_kinematic", &RigidBody::is_kinematic);
    t.field("constraints", &RigidBody::constraints);
    t.field("solver_iterations", &RigidBody::solver_iterations);
    t.unique();
}

}  // namespace tg
