// Joints. Every joint is a six-degree-of-freedom constraint between the joint's own body (A) and the
// connected body (B, or the world), in a frame whose X axis is the joint axis; hinge, fixed and
// configurable joints differ only in which degrees are locked, limited, sprung or driven. With the own
// body as A, Bullet's angles are the own body's turn relative to the connected one.
#include "platform/physics/internal/axis_constraint.h"
#include "platform/physics/internal/joint_build.h"
#include "platform/physics/internal/physics_impl.h"

namespace tg {

namespace {
RigidBody* registered_body(GameObject& o, const Physics* p) {
    for (RigidBody* rb : o.get_all<RigidBody>())
        if (rb->enabled()) return rb;
    (void)p;
    return nullptr;
}

}  // namespace

namespace physics_internal {

// A hinge that asks for the plain axle, free about the axis (X) with nothing acting on it and every other
// degree locked: Bullet's plain hinge does this.
bool plain_hinge(const Joint& joint, const JointAxes& a) {
    const auto* hinge = dynamic_cast<const HingeJoint*>(&joint);
    if (!hinge || !hinge->plain_axle) return false;
    for (int i = 0; i < 6; ++i) {
        const JointAxis& d = a.dof[i];
        if (d.spring || d.motor || d.motion != (i == 3 ? JointMotion::Free : JointMotion::Locked)) return false;
    }
    return true;
}

// The plain hinge turns about its frames' Z axis: the joint frame with its axes taken round (X to Z).
btTransform hinge_frame(const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    const btVector3 x = m.getColumn(0), y = m.getColumn(1), z = m.getColumn(2);
    return btTransform(btMatrix3x3(y.x(), z.x(), x.x(), y.y(), z.y(), x.y(), y.z(), z.z(), x.z()), t.getOrigin());
}

void set_degrees(btGeneric6DofSpring2Constraint& c, const JointAxes& a) {
    for (int i = 0; i < 6; ++i) {
        const JointAxis& d = a.dof[i];
        float lo = 0, hi = 0;
        if (d.motion == JointMotion::Limited)
            lo = std::fmin(d.low, d.high), hi = std::fmax(d.low, d.high);
        else if (d.motion == JointMotion::Free)
            lo = 1, hi = -1;
        c.setLimit(i, lo, hi);
        // Bullet corrects a locked or limited degree's drift by a fifth of it per step by default.
        // Long chains of joints (a track belt of forty links a side) then stretch under load faster
        // than that pulls them together; most of the error is taken back in one step instead.
        c.setParam(BT_CONSTRAINT_STOP_ERP, kJointStopErp, i);
        c.enableSpring(i, d.spring);
        if (d.spring) {
            c.setStiffness(i, std::fmax(d.stiffness, 0.0f));
            c.setDamping(i, std::fmax(d.damping, 0.0f));
            c.setEquilibriumPoint(i, d.target);
        }
        c.enableMotor(i, d.motor);
        if (d.motor) {
            c.setTargetVelocity(i, d.motor_velocity);
            c.setMaxMotorForce(i, std::fmax(d.motor_force, 0.0f));
        }
    }
}

}  // namespace physics_internal

bool Physics::Impl::build_joint(JointRec& j) {
    release_constraint(j);
    Joint& comp = *j.comp;
    RigidBody* own = registered_body(*j.obj, &self);
    if (own && !body_of(*own)) own = nullptr;
    RigidBody* other = comp.connected_body.get();
    j.built_own = own;
    j.own_ref = Ref<RigidBody>(own);
    j.built_other = other;
    j.built_other_live = other && body_of(*other);
    j.anchor = comp.anchor;
    j.axis = comp.axis;
    j.secondary = comp.secondary_axis();
    j.auto_anchor = comp.auto_configure_connected_anchor;
    j.collide = comp.enable_collision;
    j.axes_set = false;
    auto inert = [&](const std::string& why) {
        if (!j.inert_logged)
            log().error("Physics: " + comp.type().name() + " of " + who(*j.obj) + " " + why + "; it does nothing.");
        j.inert_logged = true;
        j.connected_anchor = comp.connected_anchor;
        return false;
    };
    BodyRec* bo = own ? body_of(*own) : nullptr;
    if (!bo) return inert("needs an enabled RigidBody on its own object");
    BodyRec* bc = nullptr;
    if (other) {
        bc = body_of(*other);
        if (!bc) return inert("is connected to a RigidBody that is not simulated");
        if (bc == bo) return inert("is connected to its own body");
    }
    if (!is_finite(comp.anchor) || !is_finite(comp.axis) || !is_finite(comp.connected_anchor) ||
        !is_finite(j.secondary))
        return inert("has a non-finite anchor or axis");
    const Vec3 ax = normalized(j.obj->transform_direction(comp.axis));
    if (length_sq(ax) < 0.5f) return inert("has a zero axis");
    btVector3 x = bt(ax), y, z;
    Vec3 sec = j.obj->transform_direction(j.secondary);
    sec = sec - ax * dot(sec, ax);
    if (length_sq(sec) > 1e-8f) {
        y = bt(normalized(sec));
        z = x.cross(y);
    } else {
        btPlaneSpace1(x, y, z);
    }
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    const btTransform world_frame(basis, bt(j.obj->transform_point(comp.anchor)));
    j.frame_own = pose_of(*j.obj).inverse() * world_frame;
    btTransform other_world = world_frame;
    if (!comp.auto_configure_connected_anchor)
        other_world.setOrigin(bc ? bt(bc->obj->transform_point(comp.connected_anchor)) : bt(comp.connected_anchor));
    else
        comp.connected_anchor =
            bc ? bc->obj->inverse_transform_point(tv(world_frame.getOrigin())) : tv(world_frame.getOrigin());
    j.connected_anchor = comp.connected_anchor;
    j.frame_other = bc ? pose_of(*bc->obj).inverse() * other_world : other_world;

    auto com_of = [](const BodyRec& b) {
        btTransform t = btTransform::getIdentity();
        t.setOrigin(bt(b.com));
        return t.inverse();
    };
    const btTransform frame_a = com_of(*bo) * j.frame_own;
    const btTransform frame_b = bc ? com_of(*bc) * j.frame_other : j.frame_other;
    btRigidBody& body_b = bc ? *bc->body : btTypedConstraint::getFixedBody();
    j.frame_a = frame_a;
    j.frame_b = frame_b;
    JointAxes axes;
    comp.describe_axes(axes);
    if (physics_internal::plain_hinge(comp, axes)) {
        auto hinge = std::make_unique<btHingeConstraint>(*bo->body, body_b, physics_internal::hinge_frame(frame_a),
                                                         physics_internal::hinge_frame(frame_b));
        // Drift is taken back as firmly as on the six-degree constraint's locked axes.
        hinge->setParam(BT_CONSTRAINT_ERP, kJointStopErp, -1);
        j.hinge = hinge.get();
        j.six = nullptr;
        j.c = std::move(hinge);
    } else {
        auto six = std::make_unique<physics_internal::AxisConstraint>(*bo->body, body_b, frame_a, frame_b);
        j.six = six.get();
        j.hinge = nullptr;
        j.c = std::move(six);
    }
    j.own = bo->comp->id_;
    j.other = bc ? bc->comp->id_ : -1;
    bo->joints.push_back(j.id);
    // Jointed bodies of a collision group (a physical belt) move with their chain round the wheels,
    // where a sweep would stop them.
    auto grouped = [](const BodyRec& b) { return b.comp && b.comp->collision_group.get(); };
    if (grouped(*bo)) bo->body->setCcdMotionThreshold(0);
    if (bc && grouped(*bc)) bc->body->setCcdMotionThreshold(0);
    j.own_rev = bo->com_revision;
    j.other_rev = bc ? bc->com_revision : 0;
    j.seen_com_epoch = com_epoch;
    j.breakable = std::isfinite(comp.break_force) || std::isfinite(comp.break_torque) || j.feedback != nullptr;
    if (j.breakable) {
        j.feedback = std::make_unique<btJointFeedback>();
        j.c->setJointFeedback(j.feedback.get());
    }
    apply_axes(j);
    j.out = joint_parked(j);
    if (!j.out) dyn.addConstraint(j.c.get(), !comp.enable_collision);
    wake(*bo);
    if (bc) wake(*bc);
    j.inert_logged = false;
    return true;
}

void Physics::Impl::apply_axes(JointRec& j) {
    JointAxes a;
    j.comp->describe_axes(a);
    if (j.hinge) {
        if (physics_internal::plain_hinge(*j.comp, a)) {
            j.axes = a;
            j.axes_set = true;
            return;
        }
        // A spring, motor or limit was set on a plain hinge: it becomes a six-degree constraint.
        build_joint(j);
        return;
    }
    if (physics_internal::plain_hinge(*j.comp, a)) {
        build_joint(j);
        return;
    }
    btGeneric6DofSpring2Constraint& c = *j.six;
    if (!j.axes_set || !(a == j.axes)) {
        physics_internal::set_degrees(c, a);
        j.axes = a;
        j.axes_set = true;
        j.any_free_spin = false;
        for (int i = 3; i < 6; ++i) j.any_free_spin |= a.dof[i].motor && a.dof[i].free_spin;
        if (j.own >= 0) wake(*bodies[size_t(j.own)]);
        if (j.other >= 0) wake(*bodies[size_t(j.other)]);
    }
    // A free-spinning motor drives up to its speed but never holds the joint back above it.
    for (int i = 3; i < 6 && j.any_free_spin; ++i) {
        const JointAxis& d = a.dof[i];
        if (!d.motor || !d.free_spin) continue;
        c.calculateTransforms();
        const btVector3 axis = c.getAxis(i - 3);
        const btVector3 wa = j.other >= 0 ? bodies[size_t(j.other)]->body->getAngularVelocity() : btVector3(0, 0, 0);
        const float rel = (bodies[size_t(j.own)]->body->getAngularVelocity() - wa).dot(axis);
        const bool braking = d.motor_velocity >= 0 ? rel >= d.motor_velocity : rel <= d.motor_velocity;
        c.enableMotor(i, !braking);
    }
}

void Physics::Impl::sync_joint(JointRec& j, int id) {
    (void)id;
    Joint& comp = *j.comp;
    if (j.broken) return;
    // The quick path: no body came or went and the settings that shape the joint are as they were.
    if (j.c && j.seen_body_epoch == body_epoch &&
        std::memcmp(static_cast<const void*>(&j.seen_connected), static_cast<const void*>(&comp.connected_body),
                    sizeof(Ref<RigidBody>)) == 0 &&
        comp.anchor == j.anchor && comp.axis == j.axis && comp.auto_configure_connected_anchor == j.auto_anchor &&
        comp.enable_collision == j.collide &&
        (comp.auto_configure_connected_anchor || comp.connected_anchor == j.connected_anchor) &&
        comp.secondary_axis() == j.secondary) {
        finish_joint_sync(j);
        return;
    }
    j.seen_body_epoch = body_epoch;
    j.seen_connected = comp.connected_body;
    RigidBody* own = j.own_ref.get();
    if (!own || !body_of(*own)) {
        own = registered_body(*j.obj, &self);
        if (own && !body_of(*own)) own = nullptr;
    }
    RigidBody* other = comp.connected_body.get();
    const bool other_live = other && body_of(*other);
    const bool inputs_changed =
        own != j.built_own || other != j.built_other || other_live != j.built_other_live ||
        !(comp.anchor == j.anchor) || !(comp.axis == j.axis) || !(comp.secondary_axis() == j.secondary) ||
        comp.auto_configure_connected_anchor != j.auto_anchor || comp.enable_collision != j.collide ||
        (!comp.auto_configure_connected_anchor && !(comp.connected_anchor == j.connected_anchor));
    if (inputs_changed) {
        // A connected body that went away leaves the joint without a partner: it stops acting rather
        // than pinning its body to the world.
        if (j.built_other && !other && own == j.built_own) {
            release_constraint(j);
            j.built_other = nullptr;
            j.built_other_live = false;
            return;
        }
        build_joint(j);
        return;
    }
    if (!j.c) return;
    finish_joint_sync(j);
}

void Physics::Impl::finish_joint_sync(JointRec& j) {
    Joint& comp = *j.comp;
    const bool breakable = std::isfinite(comp.break_force) || std::isfinite(comp.break_torque);
    if (breakable && !j.feedback) {
        j.feedback = std::make_unique<btJointFeedback>();
        j.c->setJointFeedback(j.feedback.get());
    }
    j.breakable = j.feedback != nullptr;
    if (j.seen_com_epoch != com_epoch) sync_joint_frames(j);
    apply_axes(j);
    if (j.feedback) *j.feedback = btJointFeedback();
}

void Physics::Impl::sync_joint_frames(JointRec& j) {
    j.seen_com_epoch = com_epoch;
    BodyRec& bo = *bodies[size_t(j.own)];
    BodyRec* bc = j.other >= 0 ? bodies[size_t(j.other)].get() : nullptr;
    if (bo.com_revision != j.own_rev || (bc && bc->com_revision != j.other_rev)) {
        auto com_of = [](const BodyRec& b) {
            btTransform t = btTransform::getIdentity();
            t.setOrigin(bt(b.com));
            return t.inverse();
        };
        j.frame_a = com_of(bo) * j.frame_own;
        j.frame_b = bc ? com_of(*bc) * j.frame_other : j.frame_other;
        if (j.hinge)
            j.hinge->setFrames(physics_internal::hinge_frame(j.frame_a), physics_internal::hinge_frame(j.frame_b));
        else
            j.six->setFrames(j.frame_a, j.frame_b);
        j.own_rev = bo.com_revision;
        j.other_rev = bc ? bc->com_revision : 0;
    }
}

void Physics::Impl::check_joints() {
    for (auto& jp : joints) {
        if (!jp || !jp->c || !jp->feedback || jp->out) continue;
        JointRec& j = *jp;
        const BodyRec& bo = *bodies[size_t(j.own)];
        const btVector3 f = j.feedback->m_appliedForceBodyA;
        const btVector3 anchor = bo.body->getWorldTransform() * j.frame_a.getOrigin();
        const btVector3 r = anchor - bo.body->getCenterOfMassPosition();
        const btVector3 torque = j.feedback->m_appliedTorqueBodyA - r.cross(f);
        j.last_force = tv(f);
        j.last_torque = tv(torque);
        const float force = f.length();
        if (force > j.comp->break_force || torque.length() > j.comp->break_torque) {
            Event e;
            e.kind = EventKind::JointBreak;
            e.joint = Ref<Joint>(j.comp);
            e.recv[0] = Ref<GameObject>(j.obj);
            e.force = force;
            events.push_back(std::move(e));
            release_constraint(j);
            // Stays inert until the component is destroyed after its callbacks.
            j.broken = true;
        }
    }
}

}  // namespace tg
