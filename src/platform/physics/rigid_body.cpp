/*
 * Carries script calls on a body over to its Bullet counterpart. Enabling the component joins it
 * to the simulation, and disabling or destroying it leaves; in between, physics_ and id_ together
 * select its record in the bodies array. While there is no record, velocities wait in the pending
 * fields and forces are dropped. Calls that need mass, inertia or centre of mass run light_sync
 * before they read the record. Changes of velocity or force then wake the body, unless they are
 * zero or the body is kinematic.
 */
#include "platform/physics/rigid_body.h"

#include "platform/physics/internal/physics_impl.h"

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
    t.field("two_way_friction", &RigidBody::two_way_friction);
    t.field("collision_group", &RigidBody::collision_group);
    t.unique();
}

// Methods that reach the simulation.

RigidBody::~RigidBody() { Physics::Impl::leave(*this); }

void RigidBody::on_enable() { Physics::Impl::join(*this); }

void RigidBody::on_disable() { Physics::Impl::leave(*this); }

Vec3 RigidBody::velocity() const {
    if (!physics_ || id_ < 0) return pending_velocity_;
    return tv(physics_->impl_->bodies[size_t(id_)]->body->getLinearVelocity());
}

void RigidBody::set_velocity(Vec3 v) {
    if (!refuse_non_finite(*this, is_finite(v), "velocity")) return;
    if (!physics_ || id_ < 0) {
        pending_velocity_ = v;
        return;
    }
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    // The linear factor works per world axis: with (1, 0, 1), a velocity of (3, 4, 5) becomes (3,
    // 0, 5), so a frozen axis stays still.
    b.body->setLinearVelocity(bt(v) * b.body->getLinearFactor());
    // A zero velocity does not wake the body, so a script that keeps setting zero lets it sleep.
    if (!b.kinematic && !(v == Vec3{})) physics_->impl_->wake(b);
}

Vec3 RigidBody::angular_velocity() const {
    if (!physics_ || id_ < 0) return pending_angular_velocity_;
    return tv(physics_->impl_->bodies[size_t(id_)]->body->getAngularVelocity());
}

void RigidBody::set_angular_velocity(Vec3 w) {
    if (!refuse_non_finite(*this, is_finite(w), "angular velocity")) return;
    if (!physics_ || id_ < 0) {
        pending_angular_velocity_ = w;
        return;
    }
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    btVector3 v = bt(w) * b.body->getAngularFactor();
    // A negative or NaN setting fails this test, and the limit held in the record serves instead.
    const float limit = max_angular_velocity >= 0 ? max_angular_velocity : b.max_angular;
    // Comparing squares first also rules out a division by zero, as the length must exceed the
    // limit to get here. With limit 7, (0, 14, 0) is scaled by 0.5 to (0, 7, 0).
    if (v.length2() > limit * limit) v *= limit / v.length();
    b.body->setAngularVelocity(v);
    if (!b.kinematic && !(w == Vec3{})) physics_->impl_->wake(b);
}

Vec3 RigidBody::center_of_mass() const {
    if (physics_ && id_ >= 0) physics_->impl_->light_sync();
    // The test is repeated because the sync may change id_.
    if (physics_ && id_ >= 0) return physics_->impl_->bodies[size_t(id_)]->com;
    return has_custom_com_ ? custom_com_ : Vec3{};
}

void RigidBody::set_center_of_mass(Vec3 local) {
    if (!refuse_non_finite(*this, is_finite(local), "centre of mass")) return;
    has_custom_com_ = true;
    custom_com_ = local;
    // The record is only marked here; the getters call light_sync before they read the centre
    // back.
    if (physics_ && id_ >= 0) physics_->impl_->mark_dirty(id_);
}

void RigidBody::reset_center_of_mass() {
    has_custom_com_ = false;
    if (physics_ && id_ >= 0) physics_->impl_->mark_dirty(id_);
}

Vec3 RigidBody::world_center_of_mass() const {
    if (physics_ && id_ >= 0) physics_->impl_->light_sync();
    if (physics_ && id_ >= 0) return physics_->impl_->world_com(*physics_->impl_->bodies[size_t(id_)]);
    // Without a record and without a custom centre this is just the object's position.
    return object().position() + object().rotation() * center_of_mass();
}

Vec3 RigidBody::inertia_tensor() const {
    if (physics_ && id_ >= 0) physics_->impl_->light_sync();
    if (physics_ && id_ >= 0) return tv(physics_->impl_->bodies[size_t(id_)]->inertia);
    return {};
}

void RigidBody::add_force(Vec3 f, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(f), "force")) return;
    if (!physics_ || id_ < 0) return;
    physics_->impl_->light_sync();
    // id_ is about to index the array, so it is checked again after the sync.
    if (id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic || b.frozen) return;
    btRigidBody& rb = *b.body;
    // Bullet gathers forces until the step but applies impulses to the velocity at once, divided
    // by mass. Multiplying by mass cancels that division: at mass 4, a VelocityChange of 2 becomes
    // an impulse of 8 and adds 2.
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(bt(f)); break;
        case ForceMode::Acceleration: rb.applyCentralForce(bt(f) * b.mass); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(bt(f)); break;
        case ForceMode::VelocityChange: rb.applyCentralImpulse(bt(f) * b.mass); break;
    }
    if (!(f == Vec3{})) physics_->impl_->wake(b);
}

void RigidBody::add_relative_force(Vec3 f, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(f), "force")) return;
    add_force(object().rotation() * f, mode);
}

void RigidBody::add_torque(Vec3 t, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(t), "torque")) return;
    if (!physics_ || id_ < 0) return;
    physics_->impl_->light_sync();
    if (id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic || b.frozen) return;
    btRigidBody& rb = *b.body;
    // The inertia is a diagonal in the body's own frame, so the vector is turned into that frame
    // (the transpose undoes a rotation), scaled per axis and turned back. Unrotated, with inertia
    // (2, 4, 6), an acceleration of (0, 3, 0) needs a torque of (0, 12, 0).
    auto times_inertia = [&](btVector3 a) {
        const btMatrix3x3& r = rb.getWorldTransform().getBasis();
        return r * (b.inertia * (r.transpose() * a));
    };
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(bt(t)); break;
        case ForceMode::Acceleration: rb.applyTorque(times_inertia(bt(t))); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(bt(t)); break;
        case ForceMode::VelocityChange: rb.applyTorqueImpulse(times_inertia(bt(t))); break;
    }
    if (!(t == Vec3{})) physics_->impl_->wake(b);
}

void RigidBody::add_relative_torque(Vec3 t, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(t), "torque")) return;
    add_torque(object().rotation() * t, mode);
}

void RigidBody::add_force_at_position(Vec3 f, Vec3 p, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(f) && is_finite(p), "force or position")) return;
    if (!physics_ || id_ < 0) return;
    physics_->impl_->light_sync();
    if (id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic || b.frozen) return;
    btRigidBody& rb = *b.body;
    // The lever starts at the centre of mass, not at the object's origin; a force through that
    // centre gives no spin.
    const btVector3 rel = bt(p) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb.applyForce(bt(f), rel); break;
        case ForceMode::Acceleration: rb.applyForce(bt(f) * b.mass, rel); break;
        case ForceMode::Impulse: rb.applyImpulse(bt(f), rel); break;
        case ForceMode::VelocityChange: rb.applyImpulse(bt(f) * b.mass, rel); break;
    }
    if (!(f == Vec3{})) physics_->impl_->wake(b);
}

void RigidBody::sleep() {
    if (!physics_ || id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic) return;
    // Both velocities are cleared first, otherwise the body would resume its old motion on waking.
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->setActivationState(ISLAND_SLEEPING);
}

void RigidBody::wake_up() {
    if (!physics_ || id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (!b.kinematic) physics_->impl_->wake(b);
}

void RigidBody::set_simulated(bool simulated) {
    if (simulated_ == simulated) return;
    simulated_ = simulated;
    if (physics_ && id_ >= 0) physics_->impl_->set_parked(*physics_->impl_->bodies[size_t(id_)], id_, !simulated);
}

bool RigidBody::is_sleeping() const {
    if (!physics_ || id_ < 0) return false;
    return physics_->impl_->bodies[size_t(id_)]->body->getActivationState() == ISLAND_SLEEPING;
}

Vec3 RigidBody::point_velocity(Vec3 p) const {
    // Outside the simulation only the pending linear velocity counts; the pending spin adds
    // nothing.
    if (!physics_ || id_ < 0) return pending_velocity_;
    const btRigidBody& rb = *physics_->impl_->bodies[size_t(id_)]->body;
    // Bullet adds spin cross lever to the linear velocity: spin (0, 2, 0) with lever (1, 0, 0)
    // adds (0, 0, -2).
    return tv(rb.getVelocityInLocalPoint(bt(p) - rb.getCenterOfMassPosition()));
}

}  // namespace tg
