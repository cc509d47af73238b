#pragma once
// Where drawing shows an object. Physics moves bodies in whole steps, which a frame does not always
// take; drawing, cameras and anything placed on the screen by projecting world points use each
// object's placement carried along by the interpolated pose of the nearest rigid body at or above it
// that has one (RigidBody::interpolated_pose), so a vehicle, its parts and the cameras riding on it
// move evenly together. Objects without such a body above them are drawn where they are. The simulation and the game
// logic keep the poses of the last step; only what is shown is interpolated.
#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/math/vec.h"

namespace tg {

class GameObject;

struct DrawnPose {
    Vec3 position;
    Quat rotation;
};

DrawnPose drawn_pose(const GameObject& object);
Vec3 drawn_position(const GameObject& object);
// The object's local-to-world matrix as drawn (scale included).
Mat4 drawn_local_to_world(const GameObject& object);

}  // namespace tg
