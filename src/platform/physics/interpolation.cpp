// The poses drawing uses between physics steps. The frame loop takes whole physics steps, so at 60
// frames per second with a step of 0.02 s one frame in six takes none; drawing each body between the
// poses of its last two steps, by how far game time has run past the last one, keeps its motion on
// screen even. The simulation and the game logic keep the poses of the last step.
#include <algorithm>

#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

float Physics::interpolation_fraction() const {
    const Time& t = world_.time();
    if (t.in_physics_step()) return 1;
    const double step = t.fixed_delta();
    if (!(step > 0)) return 1;
    return float(std::clamp((t.now() - t.last_step_time()) / step, 0.0, 1.0));
}

void RigidBody::remember_step_pose(Vec3 position, Quat rotation, uint32_t version_before) {
    StepPose& s = step_pose_;
    const uint64_t step = world().time().physics_step_count();
    // Interpolate only across consecutive steps of undisturbed motion: after a teleport by script, a
    // sleep or a fresh start the body is drawn where it is, not swept across the gap.
    const bool continuous = s.valid && s.step + 1 == step && s.version == version_before;
    s.previous_position = continuous ? s.position : position;
    s.previous_rotation = continuous ? s.rotation : rotation;
    s.position = position;
    s.rotation = rotation;
    s.step = step;
    s.version = object().transform_version();
    s.valid = true;
}

bool RigidBody::interpolated_pose(Vec3& position, Quat& rotation) const {
    const StepPose& s = step_pose_;
    if (!s.valid || !physics_) return false;
    const Time& time = world().time();
    if (s.step != time.physics_step_count() || object().transform_version() != s.version) return false;
    DrawnCache& c = drawn_cache_;
    const bool cacheable = !time.in_physics_step();
    if (cacheable && c.frame == time.frame_count() && c.step == s.step) {
        position = c.position;
        rotation = c.rotation;
        return true;
    }
    const float f = physics_->interpolation_fraction();
    position = s.previous_position + (s.position - s.previous_position) * f;
    rotation = slerp(s.previous_rotation, s.rotation, f);
    if (cacheable) {
        // x -> position + turn (x - own position)
        const Quat turn = rotation * inverse(object().rotation());
        c = {time.frame_count(),
             s.step,
             position,
             rotation,
             trs(position - turn * object().position(), turn, Vec3::one()),
             turn};
    }
    return true;
}

bool RigidBody::interpolation_shift(Mat4& shift, Quat& turn) const {
    Vec3 p;
    Quat q;
    if (!interpolated_pose(p, q)) return false;
    const Time& time = world().time();
    if (!time.in_physics_step() && drawn_cache_.frame == time.frame_count()) {
        shift = drawn_cache_.shift;
        turn = drawn_cache_.turn;
        return true;
    }
    turn = q * inverse(object().rotation());
    shift = trs(p - turn * object().position(), turn, Vec3::one());
    return true;
}

}  // namespace tg
