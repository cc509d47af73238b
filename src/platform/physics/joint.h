#pragma once
// Joints tie the rigid body on their own object to a connected body, or to the world when none is set.
// The joint's object must carry a rigid body itself. A joint whose connected body goes away stops
// acting until the joint is set up again.
#include "platform/physics/physics.h"
#include "platform/world/component.h"
#include "platform/world/fields.h"

namespace tg {

class RigidBody;

enum class JointMotion { Locked, Limited, Free };

// One degree of freedom as the simulation sees it; linear values in units, angular in radians.
struct JointAxis {
    JointMotion motion = JointMotion::Free;
    float low = 0, high = 0;
    bool spring = false;
    float stiffness = 0, damping = 0, target = 0;
    bool motor = false;
    float motor_velocity = 0, motor_force = 0;
    bool free_spin = false;
    bool operator==(const JointAxis&) const = default;
};

// The six degrees of freedom of a joint frame whose X axis is the joint's axis: 0 to 2 move along X,
// Y, Z; 3 to 5 turn about them.
struct JointAxes {
    JointAxis dof[6];
    bool operator==(const JointAxes&) const = default;
};

class Joint : public Component {
public:
    Ref<RigidBody> connected_body;  // empty: the world
    Vec3 anchor;                    // in the joint object's frame (scaled with it)
    Vec3 axis{1, 0, 0};             // in the joint object's frame
    // When set, the connected anchor is wherever the anchor was when the joint was set up.
    bool auto_configure_connected_anchor = true;
    Vec3 connected_anchor;  // in the connected body's frame, or the world when there is none
    bool enable_collision = false;
    // The joint breaks when the force (or torque at the anchor) it carries goes above these.
    float break_force = kInfinity;
    float break_torque = kInfinity;

    ~Joint() override;

    // What the joint applied to its own body in the last step.
    Vec3 current_force() const;
    Vec3 current_torque() const;

    void on_enable() override;
    void on_disable() override;

    // The frame's secondary axis (any direction not along `axis`); the hinge picks one itself.
    virtual Vec3 secondary_axis() const { return {0, 0, 0}; }
    virtual void describe_axes(JointAxes& out) const = 0;

private:
    friend class Physics;
    friend struct Physics::Impl;
    friend class HingeJoint;
    Physics* physics_ = nullptr;
    int id_ = -1;
};

struct JointSpring {
    float spring = 0;  // torque per radian of error
    float damper = 0;
    float target_position = 0;  // degrees
    static void describe(Fields<JointSpring>& f);
};

struct JointLimits {
    float min = 0;  // degrees
    float max = 0;
    static void describe(Fields<JointLimits>& f);
};

struct JointMotor {
    float target_velocity = 0;  // degrees per second
    float force = 0;            // the largest torque the motor applies
    bool free_spin = false;     // the motor only drives, it never brakes
    static void describe(Fields<JointMotor>& f);
};

// Turns about one axis only.
class HingeJoint : public Joint {
public:
    bool use_spring = false;
    JointSpring spring;
    bool use_limits = false;
    JointLimits limits;
    bool use_motor = false;
    JointMotor motor;
    // While it has no spring, motor or limit, the hinge is solved as a plain axle: the same degrees
    // held, with far less work a step, but a little differently, so a vehicle tuned on the default
    // hinge may handle differently on it.
    bool plain_axle = false;

    // Angle of the own body relative to the connected body about the axis since the joint was set up,
    // in degrees, -180 to 180; positive in the sense of a positive rotation about the axis.
    float angle() const;
    // Relative angular velocity about the axis, degrees per second.
    float velocity() const;
    void describe_axes(JointAxes& out) const override;
};

// Holds the two bodies in their relative pose.
class FixedJoint : public Joint {
public:
    void describe_axes(JointAxes& out) const override;
};

struct JointDrive {
    float spring = 0;  // pull towards the target per unit (or radian) of error
    float damper = 0;
    static void describe(Fields<JointDrive>& f);
};

// Each degree of freedom of the joint frame (X = axis, Y = secondary axis) locked, limited or free,
// with optional springs towards a target. A steered axle: angular Y limited and sprung to the steering
// angle, the rest locked.
class ConfigurableJoint : public Joint {
public:
    Vec3 secondary{0, 1, 0};
    JointMotion x_motion = JointMotion::Free, y_motion = JointMotion::Free, z_motion = JointMotion::Free;
    JointMotion angular_x_motion = JointMotion::Free, angular_y_motion = JointMotion::Free,
                angular_z_motion = JointMotion::Free;
    float linear_limit = 0;  // distance the anchor may move along each limited axis, either way
    float low_angular_x_limit = 0, high_angular_x_limit = 0;  // degrees
    float angular_y_limit = 0, angular_z_limit = 0;           // degrees, either way
    JointDrive x_drive, y_drive, z_drive;
    JointDrive angular_x_drive, angular_y_drive, angular_z_drive;
    Vec3 target_position;  // in the joint frame
    Vec3 target_angles;    // degrees about the joint frame's axes

    Vec3 secondary_axis() const override { return secondary; }
    void describe_axes(JointAxes& out) const override;
};

}  // namespace tg
