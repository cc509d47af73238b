// Adding and removing the records of bodies, colliders and joints.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

int Physics::Impl::add_body(RigidBody& rb) {
    const int id = alloc(bodies, free_bodies);
    BodyRec& b = *bodies[size_t(id)];
    b.comp = &rb;
    b.obj = &rb.object();
    b.mass = std::isfinite(rb.mass) && rb.mass > 0 ? rb.mass : 1.0f;
    b.kinematic = rb.is_kinematic;
    b.use_gravity = rb.use_gravity;
    b.constraints = int(rb.constraints);
    b.drag = rb.drag;
    b.angular_drag = rb.angular_drag;
    b.max_angular = rb.max_angular_velocity;
    btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, &empty_shape, btVector3(1, 1, 1));
    info.m_friction = kDefaultFriction;
    info.m_restitution = 0;
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    b.body = body_slab.make(info);
    b.body->setUserIndex(kBodyObj);
    b.body->setUserIndex2(id);
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    record_chain(b.chain, b.obj, nullptr);
    b.depth = int(b.chain.size());
    rb.physics_ = &self;
    rb.id_ = id;
    body_of_object.emplace(b.obj, id);
    refresh_watch(*b.obj);
    fresh_bodies.push_back(id);
    ++body_epoch;
    rebuild_body(b);
    b.body->setLinearVelocity(bt(rb.pending_velocity_));
    b.body->setAngularVelocity(bt(rb.pending_angular_velocity_));
    // Colliders on this object and below it may have belonged to another body or to the scenery.
    b.obj->visit_subtree(true, [&](const GameObject& o) {
        for (Component* comp : o.components())
            if (auto* c = dynamic_cast<Collider*>(comp); c && c->physics_ == &self && c->id_ >= 0) place(c->id_);
        return true;
    });
    // A new body takes its shape from the colliders already there at once (what scripts read of it
    // before the next step stays as it always was); colliders added to it later wait for the sync.
    structural_sync();
    if (!rb.simulated_) set_parked(b, id, true);
    return id;
}

void Physics::Impl::remove_body(int id) {
    BodyRec& b = *bodies[size_t(id)];
    if (auto it = body_of_object.find(b.obj); it != body_of_object.end() && it->second == id) {
        body_of_object.erase(it);
        // Another body on the same object takes its place.
        for (Component* comp : b.obj->components())
            if (auto* rb = dynamic_cast<RigidBody*>(comp))
                if (rb->id_ >= 0 && rb->id_ != id && rb->physics_ == &self) {
                    body_of_object.emplace(b.obj, rb->id_);
                    break;
                }
    }
    // Joints reference the Bullet body; they go first.
    for (auto& j : joints)
        if (j && j->c && (j->own == id || j->other == id)) release_constraint(*j);
    b.comp->pending_velocity_ = tv(b.body->getLinearVelocity());
    b.comp->pending_angular_velocity_ = tv(b.body->getAngularVelocity());
    remove_from_world(b);
    for (int cid : b.colliders) {
        ColliderRec& c = *colliders[size_t(cid)];
        c.body = -1;
        c.placed = false;
    }
    for (int cid : b.triggers) {
        ColliderRec& c = *colliders[size_t(cid)];
        if (c.object) dyn.removeCollisionObject(c.object.get());
        c.object.reset();
        c.body = -1;
        c.placed = false;
    }
    const std::vector<int> released = [&] {
        std::vector<int> v = b.colliders;
        v.insert(v.end(), b.triggers.begin(), b.triggers.end());
        return v;
    }();
    b.comp->physics_ = nullptr;
    b.comp->id_ = -1;
    ++body_epoch;
    refresh_watch(*b.obj);
    bodies[size_t(id)].reset();
    free_bodies.push_back(id);
    lists_dirty = true;
    // Its colliders go to the next body up, or become scenery.
    for (int cid : released)
        if (colliders[size_t(cid)]) place(cid);
    structural_sync();
}

int Physics::Impl::add_collider(Collider& comp) {
    const int id = alloc(colliders, free_colliders);
    ColliderRec& c = *colliders[size_t(id)];
    c.comp = &comp;
    c.obj = &comp.object();
    c.controller = dynamic_cast<CharacterController*>(&comp) != nullptr;
    comp.physics_ = &self;
    comp.id_ = id;
    c.layer = c.obj->layer();
    c.bits = collider_bits(c);
    c.listen_version = world.structure_version();
    colliders_of_object[c.obj].push_back(id);
    refresh_watch(*c.obj);
    if (build_shape(c, false)) place(id);
    if (!comp.simulated_) set_parked(c, true);
    fresh_colliders.push_back(id);
    // Built at once: when bodies enter the Bullet world decides the order its solver visits them in,
    // and a physical belt's links hold only in the order this gives.
    structural_sync();
    return id;
}

void Physics::Impl::remove_collider(int id) {
    ColliderRec& c = *colliders[size_t(id)];
    const int owner = c.body;
    unplace(c, id);
    // The compound must let go of the shape before it is destroyed.
    if (owner >= 0) rebuild_body(*bodies[size_t(owner)]);
    c.comp->physics_ = nullptr;
    c.comp->id_ = -1;
    if (auto it = colliders_of_object.find(c.obj); it != colliders_of_object.end()) {
        std::erase(it->second, id);
        if (it->second.empty()) colliders_of_object.erase(it);
    }
    refresh_watch(*c.obj);
    drop_pairs_of(id);
    colliders[size_t(id)].reset();
    free_colliders.push_back(id);
    deliver();
}

int Physics::Impl::add_joint(Joint& comp) {
    const int id = alloc(joints, free_joints);
    JointRec& j = *joints[size_t(id)];
    j.id = id;
    j.comp = &comp;
    j.obj = &comp.object();
    comp.physics_ = &self;
    comp.id_ = id;
    // Built before the next step, so that settings made right after adding the joint count.
    return id;
}

void Physics::Impl::release_constraint(JointRec& j) {
    if (j.own >= 0 && bodies[size_t(j.own)]) std::erase(bodies[size_t(j.own)]->joints, j.id);
    if (j.c && !j.out) dyn.removeConstraint(j.c.get());
    j.out = false;
    j.c.reset();
    j.six = nullptr;
    j.hinge = nullptr;
    j.feedback.reset();
    j.own = j.other = -1;
}

void Physics::Impl::remove_joint(int id) {
    JointRec& j = *joints[size_t(id)];
    release_constraint(j);
    j.comp->physics_ = nullptr;
    j.comp->id_ = -1;
    joints[size_t(id)].reset();
    free_joints.push_back(id);
}

uint32_t Physics::Impl::listen_callbacks(const GameObject& o) const {
    if (listen_by_object.size() > 4 * colliders.size() + 64) listen_by_object.clear();
    ObjectListen& e = listen_by_object[&o];
    const auto list = o.components();
    const uint64_t version = world.structure_version();
    if (e.obj.get() == &o && e.version == version && e.size == list.size()) return e.callbacks;
    // Components are appended or taken out. While the last one gathered is still where it was, the
    // list only grew (as when a file adds thousands of colliders to one object) and the tail is added;
    // otherwise everything is gathered again.
    const bool grew = e.obj.get() == &o && list.size() > e.size && e.size > 0 && e.last.get() == list[e.size - 1];
    if (!grew) {
        e.obj = Ref<GameObject>(const_cast<GameObject*>(&o));
        e.size = 0;
        e.callbacks = 0;
    }
    for (size_t i = e.size; i < list.size(); ++i) e.callbacks |= list[i]->type().callbacks();
    e.size = list.size();
    e.last = list.empty() ? Ref<Component>() : Ref<Component>(list.back());
    e.version = version;
    return e.callbacks;
}

int Physics::Impl::collider_bits(const ColliderRec& c) const {
    constexpr uint32_t kTrigger = (1u << uint32_t(Callback::TriggerEnter)) | (1u << uint32_t(Callback::TriggerStay)) |
                                  (1u << uint32_t(Callback::TriggerExit));
    constexpr uint32_t kCollision = (1u << uint32_t(Callback::CollisionEnter)) |
                                    (1u << uint32_t(Callback::CollisionStay)) |
                                    (1u << uint32_t(Callback::CollisionExit));
    // The callbacks of an object's components, gathered again only when its component list changed.
    uint32_t callbacks = listen_callbacks(*c.obj);
    if (c.body >= 0) {
        const GameObject* bo = bodies[size_t(c.body)]->obj;
        if (bo != c.obj) callbacks |= listen_callbacks(*bo);
    }
    static const PhysicsMaterial kDefault;
    const PhysicsMaterial& m = c.comp->material;
    const bool plain = m.dynamic_friction == kDefault.dynamic_friction &&
                       m.static_friction == kDefault.static_friction && m.bounciness == kDefault.bounciness &&
                       m.friction_combine == kDefault.friction_combine && m.bounce_combine == kDefault.bounce_combine;
    return (plain ? 0 : kNeedsPoints) | (callbacks & kTrigger ? kListensTrigger : 0) |
           (callbacks & kCollision ? kListensCollision : 0);
}

void Physics::Impl::queue_pair_event(EventKind kind, int ca, int cb, std::vector<RawContact>* contacts) {
    const ColliderRec& a = *colliders[size_t(ca)];
    const ColliderRec& b = *colliders[size_t(cb)];
    Event e;
    e.kind = kind;
    e.a = Ref<Collider>(a.comp);
    e.b = Ref<Collider>(b.comp);
    e.recv[0] = Ref<GameObject>(a.obj);
    e.recv[2] = Ref<GameObject>(b.obj);
    if (a.body >= 0) {
        const BodyRec& ba = *bodies[size_t(a.body)];
        e.a_rb = Ref<RigidBody>(ba.comp);
        if (ba.obj != a.obj) e.recv[1] = Ref<GameObject>(ba.obj);
        e.va = tv(ba.pre_velocity);
    }
    if (b.body >= 0) {
        const BodyRec& bb = *bodies[size_t(b.body)];
        e.b_rb = Ref<RigidBody>(bb.comp);
        if (bb.obj != b.obj) e.recv[3] = Ref<GameObject>(bb.obj);
        e.vb = tv(bb.pre_velocity);
    }
    if (contacts) e.contacts = std::move(*contacts);
    events.push_back(std::move(e));
}

// A collider leaving the simulation ends every contact it had, at once: its components are still
// alive while it is disabled, and the other side learns of the end in the same moment.
void Physics::Impl::drop_pairs_of(int id) {
    for (auto it = pairs.begin(); it != pairs.end();) {
        const int lo = int(uint32_t(it->first)), hi = int(uint32_t(it->first >> 32));
        if (lo != id && hi != id) {
            ++it;
            continue;
        }
        const int other = lo == id ? hi : lo;
        if (colliders[size_t(other)])
            queue_pair_event(it->second.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, id, other,
                             nullptr);
        it = pairs.erase(it);
    }
}

}  // namespace tg
