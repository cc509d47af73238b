/*
 * Translates the settings of the joint components into six JointAxis entries, registers their
 * fields, and reads forces, angles and speeds back from the simulation. describe_axes is the one
 * place where the joint types differ for the simulation: it is called when a constraint is built
 * and again when its axes are applied, and it converts degrees to radians. Enabling a joint enters
 * it into the simulation, and disabling or destroying it takes it out. In between, physics_ and
 * id_ lead to its JointRec, and the reading methods return zero while either is unset.
 */
#include "platform/physics/joint.h"

#include "platform/physics/internal/physics_impl.h"

#include <cmath>

#include "platform/physics/rigid_body.h"

namespace tg {

void JointSpring::describe(Fields<JointSpring>& f) {
    f.field("spring", &JointSpring::spring);
    f.field("damper", &JointSpring::damper);
    f.field("target_position", &JointSpring::target_position);
}

void JointLimits::describe(Fields<JointLimits>& f) {
    f.field("min", &JointLimits::min);
    f.field("max", &JointLimits::max);
}

void JointMotor::describe(Fields<JointMotor>& f) {
    f.field("target_velocity", &JointMotor::target_velocity);
    f.field("force", &JointMotor::force);
    f.field("free_spin", &JointMotor::free_spin);
}

void JointDrive::describe(Fields<JointDrive>& f) {
    f.field("spring", &JointDrive::spring);
    f.field("damper", &JointDrive::damper);
}

namespace {
// Assigns whole entries, so springs and motors left in the passed struct are cleared along with
// the motion.
void lock_all(JointAxes& out) {
    for (JointAxis& a : out.dof) a = JointAxis{JointMotion::Locked};
}
// Guards each group of settings separately: a NaN or infinity switches off only the limit, spring
// or motor it belongs to, instead of reaching the solver, where it would spread into the poses of
// the bodies.
bool finite_all(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}
}  // namespace

void HingeJoint::describe_axes(JointAxes& out) const {
    lock_all(out);
    // Index 3 is the turn about X, the joint's axis; the other five degrees stay locked.
    JointAxis& a = out.dof[3];
    // Limits that are not finite leave the hinge free rather than locked. Limits of -90 and 45
    // degrees become about -1.57 and 0.79 radians.
    a.motion = use_limits && finite_all({limits.min, limits.max}) ? JointMotion::Limited : JointMotion::Free;
    a.low = limits.min * kDeg2Rad;
    a.high = limits.max * kDeg2Rad;
    a.spring = use_spring && finite_all({spring.spring, spring.damper, spring.target_position});
    a.stiffness = spring.spring;
    a.damping = spring.damper;
    a.target = spring.target_position * kDeg2Rad;
    a.motor = use_motor && finite_all({motor.target_velocity, motor.force});
    a.motor_velocity = motor.target_velocity * kDeg2Rad;
    a.motor_force = motor.force;
    // Only passed on here; apply_axes acts on it by switching the motor off while the joint
    // already turns at the target speed or faster.
    a.free_spin = motor.free_spin;
}

void FixedJoint::describe_axes(JointAxes& out) const { lock_all(out); }

void ConfigurableJoint::describe_axes(JointAxes& out) const {
    // This array and the four below share the index of JointAxes::dof, so their order must stay X,
    // Y, Z, then the turns about X, Y, Z. Only the turn about X has separate low and high limits;
    // the others reach equally far both ways.
    const JointMotion motions[6] = {x_motion, y_motion, z_motion, angular_x_motion, angular_y_motion, angular_z_motion};
    const float lows[6] = {-linear_limit,
                           -linear_limit,
                           -linear_limit,
                           low_angular_x_limit * kDeg2Rad,
                           -angular_y_limit * kDeg2Rad,
                           -angular_z_limit * kDeg2Rad};
    const float highs[6] = {linear_limit,
                            linear_limit,
                            linear_limit,
                            high_angular_x_limit * kDeg2Rad,
                            angular_y_limit * kDeg2Rad,
                            angular_z_limit * kDeg2Rad};
    const JointDrive* drives[6] = {&x_drive, &y_drive, &z_drive, &angular_x_drive, &angular_y_drive, &angular_z_drive};
    const float targets[6] = {target_position.x,          target_position.y,          target_position.z,
                              target_angles.x * kDeg2Rad, target_angles.y * kDeg2Rad, target_angles.z * kDeg2Rad};
    // The motor members are not written, so out has to arrive with its defaults, as the callers'
    // fresh JointAxes does.
    for (int i = 0; i < 6; ++i) {
        JointAxis& a = out.dof[i];
        a.motion = motions[i];
        // An infinite limit is no limit, so the degree becomes free.
        if (a.motion == JointMotion::Limited && !finite_all({lows[i], highs[i]})) a.motion = JointMotion::Free;
        a.low = lows[i];
        a.high = highs[i];
        const JointDrive& d = *drives[i];
        // A damper alone is enough: spring 0 with damper 5 gives no pull towards the target but
        // still resists motion. With both at zero the drive is off, whatever the target.
        a.spring = (d.spring > 0 || d.damper > 0) && finite_all({d.spring, d.damper, targets[i]});
        a.stiffness = d.spring;
        a.damping = d.damper;
        a.target = targets[i];
    }
}

namespace {
// Registers the settings inherited from Joint, so that the joint types offer them under the same
// names.
template <class T>
void joint_fields(TypeBuilder<T>& t) {
    t.field("connected_body", &Joint::connected_body);
    t.field("anchor", &Joint::anchor);
    t.field("axis", &Joint::axis);
    t.field("auto_configure_connected_anchor", &Joint::auto_configure_connected_anchor);
    t.field("connected_anchor", &Joint::connected_anchor);
    t.field("enable_collision", &Joint::enable_collision);
    t.field("break_force", &Joint::break_force);
    t.field("break_torque", &Joint::break_torque);
}
}  // namespace

TG_COMPONENT(HingeJoint, "HingeJoint") {
    joint_fields(t);
    t.field("use_spring", &HingeJoint::use_spring);
    t.field("spring", &HingeJoint::spring);
    t.field("use_limits", &HingeJoint::use_limits);
    t.field("limits", &HingeJoint::limits);
    t.field("use_motor", &HingeJoint::use_motor);
    // Takes effect only while spring, limits and motor are all off. Switching one of them on later
    // makes apply_axes rebuild the joint as a six-degree constraint.
    t.field("plain_axle", &HingeJoint::plain_axle);
    t.field("motor", &HingeJoint::motor);
}

TG_COMPONENT(FixedJoint, "FixedJoint") { joint_fields(t); }

TG_COMPONENT(ConfigurableJoint, "ConfigurableJoint") {
    joint_fields(t);
    // The registered name differs from the member's because secondary_axis is already the method
    // that returns it.
    t.field("secondary_axis", &ConfigurableJoint::secondary);
    t.field("x_motion", &ConfigurableJoint::x_motion);
    t.field("y_motion", &ConfigurableJoint::y_motion);
    t.field("z_motion", &ConfigurableJoint::z_motion);
    t.field("angular_x_motion", &ConfigurableJoint::angular_x_motion);
    t.field("angular_y_motion", &ConfigurableJoint::angular_y_motion);
    t.field("angular_z_motion", &ConfigurableJoint::angular_z_motion);
    t.field("linear_limit", &ConfigurableJoint::linear_limit);
    t.field("low_angular_x_limit", &ConfigurableJoint::low_angular_x_limit);
    t.field("high_angular_x_limit", &ConfigurableJoint::high_angular_x_limit);
    t.field("angular_y_limit", &ConfigurableJoint::angular_y_limit);
    t.field("angular_z_limit", &ConfigurableJoint::angular_z_limit);
    t.field("x_drive", &ConfigurableJoint::x_drive);
    t.field("y_drive", &ConfigurableJoint::y_drive);
    t.field("z_drive", &ConfigurableJoint::z_drive);
    t.field("angular_x_drive", &ConfigurableJoint::angular_x_drive);
    t.field("angular_y_drive", &ConfigurableJoint::angular_y_drive);
    t.field("angular_z_drive", &ConfigurableJoint::angular_z_drive);
    t.field("target_position", &ConfigurableJoint::target_position);
    t.field("target_angles", &ConfigurableJoint::target_angles);
}

// Methods that reach the simulation.

Joint::~Joint() { Physics::Impl::leave(*this); }

void Joint::on_enable() { Physics::Impl::join(*this); }

// The destructor calls leave too, so leave can meet a joint that has already left and must accept
// that.
void Joint::on_disable() { Physics::Impl::leave(*this); }

// Bullet records forces only for constraints with a feedback struct, so the first call attaches
// one, although the method is const. check_joints fills last_force from it after a step, so that
// first call still returns the earlier value.
Vec3 Joint::current_force() const {
    if (!physics_ || id_ < 0) return {};
    JointRec& j = *physics_->impl_->joints[size_t(id_)];
    if (j.c && !j.feedback) {
        j.feedback = std::make_unique<btJointFeedback>();
        j.c->setJointFeedback(j.feedback.get());
    }
    return j.last_force;
}

Vec3 Joint::current_torque() const {
    // Called for its side effect of attaching the feedback, without which last_torque would not be
    // updated. That torque is taken about the anchor, not the centre of mass.
    current_force();
    if (!physics_ || id_ < 0) return {};
    return physics_->impl_->joints[size_t(id_)]->last_torque;
}

// Uses whichever constraint the record holds and gives 0 when it holds none. The six-degree one
// caches its angles, so they are recalculated from the current poses first.
float HingeJoint::angle() const {
    if (!physics_ || id_ < 0) return 0;
    JointRec& j = *physics_->impl_->joints[size_t(id_)];
    if (j.six) {
        j.six->calculateTransforms();
        return j.six->getAngle(0) * kRad2Deg;
    }
    if (!j.hinge) return 0;
    // Read as the six-degree constraint reads it: the turn about X between the two joint frames.
    const btTransform a = j.hinge->getRigidBodyA().getCenterOfMassTransform() * j.frame_a;
    // frame_a and frame_b are the joint frames with X as the axis, not the turned ones given to
    // the plain hinge. With the own body 30 degrees ahead, rel is a turn of -30 about X, so
    // rel[2][1] is -0.5, rel[2][2] is 0.87 and the result is +30.
    const btTransform b = j.hinge->getRigidBodyB().getCenterOfMassTransform() * j.frame_b;
    const btMatrix3x3 rel = a.getBasis().inverse() * b.getBasis();
    return std::atan2(-rel[2][1], rel[2][2]) * kRad2Deg;
}

// Projects the own body's angular velocity, less the connected body's, onto the axis in world
// space. At 3 and 1 radians per second about it, the result is 2, or about 115 degrees per second.
float HingeJoint::velocity() const {
    if (!physics_ || id_ < 0) return 0;
    Physics::Impl& m = *physics_->impl_;
    JointRec& j = *m.joints[size_t(id_)];
    if (!j.c) return 0;
    btVector3 axis;
    if (j.six) {
        j.six->calculateTransforms();
        axis = j.six->getAxis(0);
    } else {
        // A built constraint is either six-degree or plain hinge, so j.hinge is set here.
        axis = j.hinge->getRigidBodyA().getCenterOfMassTransform().getBasis() * j.frame_a.getBasis().getColumn(0);
    }
    // A negative index means the joint is tied to the world, which does not turn.
    const btVector3 wa = j.other >= 0 ? m.bodies[size_t(j.other)]->body->getAngularVelocity() : btVector3(0, 0, 0);
    return (m.bodies[size_t(j.own)]->body->getAngularVelocity() - wa).dot(axis) * kRad2Deg;
}

}  // namespace tg
