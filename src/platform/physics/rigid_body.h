#pragma once
// A simulated body. Its shape is the compound of every enabled collider on its object and below it
// that no nearer rigid body claims; without any collider it still moves but touches nothing.
#include "platform/math/mat4.h"
#include "platform/physics/physics.h"
#include "platform/world/component.h"

namespace tg {

// Freezes motion along or about the world axes. The values combine as bit flags.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(int(a) | int(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
    return RigidbodyConstraints(int(a) & int(b));
}
constexpr bool any(RigidbodyConstraints c) { return int(c) != 0; }

class RigidBody : public Component {
public:
    // Settings, read by the simulation before every step. Values that make no sense (a non-finite or
    // non-positive mass, NaN drag) are refused with a log line and the previous value stays in force.
    float mass = 1;
    // Velocity is multiplied by 1 / (1 + step * drag) every step; positive infinity stops the body.
    float drag = 0;
    float angular_drag = 0.05f;
    float max_angular_velocity = 7;  // radians per second
    bool use_gravity = true;
    // A kinematic body follows its object's transform and pushes dynamic bodies without being pushed.
    bool is_kinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    // Solver iterations asked for this body's island; each island is solved with the largest request
    // among its bodies.
    int solver_iterations = 6;
    // Contacts in this body's island hold with friction both along the way they slide at the start of
    // a step and across it. Off (the default, and cheaper), friction acts along that one way only: a
    // wheel that the drive spins faster than the ground then has almost no grip sideways. Like the
    // iterations, one body's request serves its whole island.
    bool two_way_friction = false;
    // Bodies that name the same object here never collide with each other (a vehicle's hull and the
    // links of its belt): the broadphase does not even pair them. Empty: no group. A change applies to
    // pairs that begin after it.
    Ref<GameObject> collision_group;

    ~RigidBody() override;

    // World-space velocities (angular in radians per second).
    Vec3 velocity() const;
    void set_velocity(Vec3 v);
    Vec3 angular_velocity() const;
    void set_angular_velocity(Vec3 w);

    // Centre of mass in the object's own frame (rotated with it, not scaled). Computed from the
    // colliders until it is set.
    Vec3 center_of_mass() const;
    void set_center_of_mass(Vec3 local);
    void reset_center_of_mass();
    Vec3 world_center_of_mass() const;
    // Principal moments of inertia about the centre of mass, in the object's frame.
    Vec3 inertia_tensor() const;

    void add_force(Vec3 force, ForceMode mode = ForceMode::Force);
    void add_relative_force(Vec3 force, ForceMode mode = ForceMode::Force);
    void add_torque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void add_relative_torque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void add_force_at_position(Vec3 force, Vec3 world_position, ForceMode mode = ForceMode::Force);

    void sleep();
    void wake_up();
    bool is_sleeping() const;

    // Takes the body out of the simulation (false) and puts it back (true), keeping everything built
    // for it: its shape, its colliders and its joints. Meanwhile it does not move, nothing touches it
    // or finds it in a query and its joints hold nothing; it comes back where its object is then, with
    // the velocities set meanwhile. Unlike disabling the component, this builds nothing again, so a
    // body that comes and goes often (a belt link of a vehicle's far-away look) costs no allocation.
    void set_simulated(bool simulated);
    bool simulated() const { return simulated_; }
    // Velocity of the body's material at a world point.
    Vec3 point_velocity(Vec3 world_point) const;

    void on_enable() override;
    void on_disable() override;

    // Where drawing shows the body's object between physics steps: its pose interpolated between
    // the last two steps by Physics::interpolation_fraction(). The simulation itself keeps the pose of
    // the last step. False when there is nothing to interpolate (the body did not move in the last
    // step, or was moved by script since): the object's own pose is then the one to draw.
    bool interpolated_pose(Vec3& position, Quat& rotation) const;
    // The same as the rigid motion that takes the object's own pose to the interpolated one:
    // world point p is drawn at shift * p, and a rotation q at turn * q.
    bool interpolation_shift(Mat4& shift, Quat& turn) const;

private:
    friend class Physics;
    friend struct Physics::Impl;
    // Called after a step has written the body's pose to its object; `version_before` is the object's
    // transform version just before that write, which tells whether a script moved it in between.
    void remember_step_pose(Vec3 position, Quat rotation, uint32_t version_before);
    struct StepPose {
        Vec3 previous_position, position;
        Quat previous_rotation, rotation;
        uint64_t step = 0;     // the physics step that wrote `position`
        uint32_t version = 0;  // the object's transform version right after that write
        bool valid = false;
    };
    StepPose step_pose_;
    // interpolated_pose of this frame, worked out on its first call: drawing asks once per part.
    struct DrawnCache {
        uint64_t frame = ~uint64_t(0);
        uint64_t step = 0;
        Vec3 position;
        Quat rotation;
        Mat4 shift;
        Quat turn;
    };
    mutable DrawnCache drawn_cache_;
    Physics* physics_ = nullptr;
    int id_ = -1;
    // Kept while the body is outside the simulation, applied when it enters.
    Vec3 pending_velocity_;
    Vec3 pending_angular_velocity_;
    bool simulated_ = true;
    bool has_custom_com_ = false;
    Vec3 custom_com_;
};

}  // namespace tg
