// Rigid bodies: mass, inertia and shape built from their colliders, membership of the Bullet world, and
// the structural sync that applies what changed in the scene's hierarchy.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

void Physics::Impl::body_masks(BodyRec& b) {
    b.layers = 0;
    b.collides = 0;
    for (int id : b.colliders) {
        const int l = colliders[size_t(id)]->layer;
        b.layers |= 1u << l;
        b.collides |= collide_mask[l];
    }
    b.mixed_layers = std::popcount(b.layers) > 1;
}

void Physics::Impl::apply_mass(BodyRec& b) {
    btRigidBody& rb = *b.body;
    int flags =
        rb.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (b.kinematic) {
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setActivationState(DISABLE_DEACTIVATION);
        if (!b.motion) b.motion = std::make_unique<KinematicMotion>();
        b.motion->pose = rb.getWorldTransform();
        rb.setMotionState(b.motion.get());
    } else {
        rb.setMotionState(nullptr);
        rb.setMassProps(b.mass, b.inertia);
        rb.setCollisionFlags(flags);
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    }
    rb.updateInertiaTensor();
    rb.setGravity(b.use_gravity && !b.kinematic ? bt(gravity) : btVector3(0, 0, 0));
    // A body that moves further in one step than half its thinnest size would pass through a
    // surface without thickness (a triangle mesh) before any contact is found. Past that speed
    // the step's motion is swept first and stops at the first surface it meets; Bullet skips
    // the sweep for pairs already touching, so resting and rolling contacts are not affected.
    // Jointed bodies in a collision group (a physical belt's links) are left to their joints: a link
    // swept round its sprocket would stop at the wheels it runs on. Other jointed bodies (a broken
    // belt's loose links, thin and falling) keep the sweep.
    float thinnest = 0;
    const bool grouped = b.comp && b.comp->collision_group.get();
    if (!b.kinematic && (b.joints.empty() || !grouped) && rb.getCollisionShape()) {
        btVector3 lo, hi;
        btTransform identity;
        identity.setIdentity();
        rb.getCollisionShape()->getAabb(identity, lo, hi);
        const btVector3 half = (hi - lo) * 0.5f;
        thinnest = std::fmin(half.x(), std::fmin(half.y(), half.z()));
    }
    // (The sweep needs the body's broadphase entry, which a body that meets nothing does not have.)
    if (b.collides == 0) thinnest = 0;
    rb.setCcdMotionThreshold(thinnest > 0 ? thinnest : 0);
    rb.setCcdSweptSphereRadius(thinnest > 0 ? 0.9f * thinnest : 0);
    // The sleep rule is an energy per unit mass: |v| below sqrt(2E), |w| below sqrt(2E m / I).
    const float lin = std::sqrt(2 * sleep_energy);
    const float imax = std::fmax(b.inertia.x(), std::fmax(b.inertia.y(), b.inertia.z()));
    const float ang = imax > 0 ? std::sqrt(2 * sleep_energy * b.mass / imax) : lin;
    rb.setSleepingThresholds(lin, ang);
    apply_constraints(b);
}

void Physics::Impl::apply_constraints(BodyRec& b) {
    const int f = b.constraints;
    b.body->setLinearFactor(btVector3(f & 2 ? 0 : 1, f & 4 ? 0 : 1, f & 8 ? 0 : 1));
    b.body->setAngularFactor(btVector3(f & 16 ? 0 : 1, f & 32 ? 0 : 1, f & 64 ? 0 : 1));
}

void Physics::Impl::add_to_world(BodyRec& b) {
    if (b.in_world || b.frozen) return;
    // The broadphase pairs it at once, and its collision group is one of the questions asked.
    b.group = b.comp ? b.comp->collision_group.get() : nullptr;
    dyn.addRigidBody(b.body.get(), 1, -1);
    proxy_added();
    b.in_world = true;
    lists_dirty = true;
    fit_pair_search(b);
}

void Physics::Impl::remove_from_world(BodyRec& b) {
    if (!b.in_world) return;
    dyn.removeRigidBody(b.body.get());
    b.in_world = false;
    lists_dirty = true;
}

void Physics::Impl::rebuild_body(BodyRec& b) {
    b.shape_dirty = false;
    ++counts.shape_rebuilds;
    const btTransform pose = pose_of(*b.obj);
    float total_volume = 0;
    for (int id : b.colliders) total_volume += colliders[size_t(id)]->volume;
    if (b.comp->has_custom_com_) {
        b.com = b.comp->custom_com_;
    } else if (!b.colliders.empty()) {
        btVector3 sum(0, 0, 0);
        for (int id : b.colliders) {
            const ColliderRec& c = *colliders[size_t(id)];
            const float w = total_volume > 0 ? c.volume / total_volume : 1.0f / float(b.colliders.size());
            sum += c.rel.getOrigin() * w;
        }
        b.com = tv(sum);
    } else {
        b.com = {};
    }
    btTransform com = btTransform::getIdentity();
    com.setOrigin(bt(b.com));
    const btTransform to_com = com.inverse();
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (size_t i = 0; i < b.colliders.size(); ++i) {
        ColliderRec& c = *colliders[size_t(b.colliders[i])];
        c.child = int(i);
        c.local_in_com = to_com * c.rel;
        const float m = b.mass * (total_volume > 0 ? c.volume / total_volume : 1.0f / float(b.colliders.size()));
        btVector3 principal(0, 0, 0);
        c.shape->calculateLocalInertia(m, principal);
        const btMatrix3x3& r = c.local_in_com.getBasis();
        btMatrix3x3 rotated = r.scaled(principal) * r.transpose();
        const btVector3 d = c.local_in_com.getOrigin();
        const float dd = d.dot(d);
        btMatrix3x3 shift(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
                          -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
        for (int row = 0; row < 3; ++row) tensor[row] += rotated[row] + shift[row] * m;
    }
    for (int id : b.triggers) {
        ColliderRec& c = *colliders[size_t(id)];
        c.local_in_com = to_com * c.rel;
    }
    // Products of inertia are dropped: the body's simulated frame is its object's frame.
    if (b.colliders.empty())
        b.inertia = btVector3(1, 1, 1) * (0.1f * b.mass);
    else
        b.inertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
    const float floor = 1e-6f * std::fmax(b.mass, 1e-6f);
    b.inertia.setMax(btVector3(floor, floor, floor));

    const bool was_in_world = b.in_world;
    remove_from_world(b);
    b.compound.reset();
    b.uses_compound = false;
    btCollisionShape* shape = &empty_shape;
    if (b.colliders.size() == 1) {
        const ColliderRec& c = *colliders[size_t(b.colliders[0])];
        const btTransform& t = c.local_in_com;
        const bool identity = t.getOrigin().length2() < 1e-12f && std::fabs(t.getRotation().w()) > 1 - 1e-6f;
        if (identity) shape = c.shape.get();
    }
    if (shape == &empty_shape && !b.colliders.empty()) {
        b.compound = std::make_unique<btCompoundShape>(b.colliders.size() > 4, int(b.colliders.size()));
        for (int id : b.colliders) {
            const ColliderRec& c = *colliders[size_t(id)];
            b.compound->addChildShape(c.local_in_com, c.shape.get());
        }
        shape = b.compound.get();
        b.uses_compound = true;
    }
    b.has_shape = !b.colliders.empty();
    b.body->setCollisionShape(shape);
    body_masks(b);
    const btTransform t = pose * com;
    b.body->setWorldTransform(t);
    b.body->setInterpolationWorldTransform(t);
    b.last_good = t;
    apply_mass(b);
    ++b.com_revision;
    ++com_epoch;
    if (was_in_world || !b.in_world) add_to_world(b);
    fit_pair_search(b);
    for (int id : b.triggers) {
        ColliderRec& c = *colliders[size_t(id)];
        if (c.object) c.object->setWorldTransform(t * c.local_in_com);
    }
}

void Physics::Impl::refresh_lists() {
    if (!lists_dirty) return;
    lists_dirty = false;
    moving.clear();
    order.clear();
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyRec* b = bodies[i].get();
        if (!b || !b->in_world || b->parked) continue;
        order.push_back(int(i));
        if (!b->kinematic) moving.push_back(b);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return bodies[size_t(x)]->depth < bodies[size_t(y)]->depth; });
}

void Physics::Impl::structural_sync() {
    if (in_step) return;
    if (ownership_dirty) {
        ownership_dirty = false;
        for (size_t i = 0; i < colliders.size(); ++i)
            if (colliders[i]) place(int(i));
    }
    // In the order they were marked, so that bodies made one after another enter the Bullet world in
    // that order (its solver visits them so).
    for (size_t i = 0; i < dirty_bodies.size(); ++i) {
        BodyRec* b = bodies[size_t(dirty_bodies[i])].get();
        if (b && b->shape_dirty && b->dirty_index == i) rebuild_body(*b);
    }
    dirty_bodies.clear();
    retired.clear();
    if (matrix_dirty) {
        matrix_dirty = false;
        for (auto& b : bodies)
            if (b) body_masks(*b);
        // Pairs the broadphase turned away before may meet now: every proxy is made again.
        btCollisionObjectArray& objs = dyn.getCollisionObjectArray();
        for (int i = 0; i < objs.size(); ++i) dyn.refreshBroadphaseProxy(objs[i]);
        for (auto& b : bodies)
            if (b) fit_pair_search(*b);
    }
}

}  // namespace tg
