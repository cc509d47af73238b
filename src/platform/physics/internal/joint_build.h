#pragma once
// How a joint's degrees become a Bullet constraint: shared by the physics and by the benchmark's raw
// Bullet copy of an engine world, which must be built exactly as the engine builds it.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "platform/physics/joint.h"

namespace tg::physics_internal {

// Share of a joint's positional error on its locked and limited degrees corrected in one step.
constexpr float kJointStopErp = 0.8f;

// A hinge that asks for the plain axle, free about the axis (X) with nothing acting on it and every other
// degree locked: Bullet's plain hinge does this.
bool plain_hinge(const Joint& joint, const JointAxes& a);

// The plain hinge turns about its frames' Z axis: the joint frame with its axes taken round (X to Z).
btTransform hinge_frame(const btTransform& t);

// Each degree's limits, spring and motor on a six-axis constraint.
void set_degrees(btGeneric6DofSpring2Constraint& c, const JointAxes& a);

}  // namespace tg::physics_internal
