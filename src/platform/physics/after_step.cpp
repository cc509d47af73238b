// After every step: faults, poses back to the objects, contacts, joint breaks and event delivery.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

void Physics::Impl::after_step() {
    // A body that became non-finite is put back where it last was and taken out of the simulation, so
    // that the fault cannot spread through contacts.
    for (BodyRec* b : moving) {
        btRigidBody& rb = *b->body;
        if (finite(rb.getWorldTransform()) && finite(rb.getLinearVelocity()) && finite(rb.getAngularVelocity()))
            continue;
        log().error("Physics: the body of " + who(*b->obj) + " became non-finite; it is frozen where it last was.");
        for (auto& j : joints)
            if (j && j->c && (j->own == b->comp->id_ || j->other == b->comp->id_)) release_constraint(*j);
        rb.setWorldTransform(b->last_good);
        rb.setInterpolationWorldTransform(b->last_good);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        b->frozen = true;
    }
    stop_fallen_bodies();
    for (size_t i = 0; i < bodies.size(); ++i)
        if (bodies[i] && bodies[i]->frozen && bodies[i]->in_world) remove_from_world(*bodies[i]);
    refresh_lists();

    // Poses back to the objects, parents first: a child's local pose is worked out from its parent's
    // new pose.
    static thread_local std::vector<BodyRec*> written;
    written.clear();
    // Siblings share their parent's pose; it is worked out once for a run of them.
    const GameObject* parent_seen = nullptr;
    Vec3 parent_pos, parent_scale;
    Quat parent_inv;
    bool parent_unscaled = true;
    for (int idx : order) {
        BodyRec& b = *bodies[size_t(idx)];
        if (b.kinematic) {
            // Its object leads; only its triggers have to catch up with where the step took it.
            for (int cid : b.triggers)
                if (ColliderRec& c = *colliders[size_t(cid)]; c.object)
                    c.object->setWorldTransform(b.body->getWorldTransform() * c.local_in_com);
            continue;
        }
        if (!b.body->isActive()) continue;
        const btTransform& t = b.body->getWorldTransform();
        b.last_good = t;
        const btQuaternion q = t.getRotation();
        const Quat rot = tq(q);
        const Vec3 pos = tv(t.getOrigin() - quatRotate(q, bt(b.com)));
        const GameObject* parent = b.obj->parent();
        const uint32_t version_before = b.obj->transform_version();
        if (!parent) {
            b.obj->set_local_position_and_rotation(pos, rot);
        } else {
            if (parent != parent_seen) {
                parent_seen = parent;
                parent_pos = parent->position();
                parent_inv = inverse(parent->rotation());
                parent_scale = parent->lossy_scale();
                parent_unscaled = parent_scale == Vec3::one();
            }
            Vec3 local = parent_inv * (pos - parent_pos);
            if (!parent_unscaled) {
                auto div = [](float a, float s) { return std::fabs(s) > 1e-12f ? a / s : a; };
                local = {div(local.x, parent_scale.x), div(local.y, parent_scale.y), div(local.z, parent_scale.z)};
            }
            b.obj->set_local_position_and_rotation(local, parent_inv * rot);
        }
        b.comp->remember_step_pose(pos, rot, version_before);
        written.push_back(&b);
        for (int cid : b.triggers) {
            ColliderRec& c = *colliders[size_t(cid)];
            if (c.object) c.object->setWorldTransform(t * c.local_in_com);
        }
    }
    // The hierarchy cannot have changed inside the step: only the versions need refreshing.
    for (BodyRec* b : written)
        for (ChainLink& l : b->chain) l.version = l.obj->transform_version();
}

void Physics::Impl::refresh_scenery() {
    scenery_dirty = false;
    has_scenery = false;
    lowest_scenery = 0;
    for (const auto& c : colliders) {
        if (!c || !c->object || c->body >= 0 || c->trigger || c->controller) continue;
        btVector3 lo, hi;
        c->object->getCollisionShape()->getAabb(c->object->getWorldTransform(), lo, hi);
        lowest_scenery = has_scenery ? std::fmin(lowest_scenery, lo.y()) : lo.y();
        has_scenery = true;
    }
}

// A body that fell far below everything it could stand on (off the edge of the ground, through a gap)
// would fall for ever and cost a step's work each frame. It is stopped where it is, together with the
// bodies of its simulation island (a vehicle's wheels and belt), so that nothing is left half simulated;
// the log names the island's topmost body once.
void Physics::Impl::stop_fallen_bodies() {
    if (scenery_dirty) refresh_scenery();
    if (!has_scenery) return;
    const float floor = lowest_scenery - kFallDepth;
    for (BodyRec* b : moving) {
        if (b->frozen || !b->body->isActive() || !(b->body->getWorldTransform().getOrigin().y() < floor)) continue;
        const int island = b->body->getIslandTag();
        BodyRec* top = b;
        for (BodyRec* o : moving) {
            if (o->frozen || (o != b && (island < 0 || o->body->getIslandTag() != island))) continue;
            if (o->depth < top->depth) top = o;
            o->frozen = true;
            o->body->setLinearVelocity(btVector3(0, 0, 0));
            o->body->setAngularVelocity(btVector3(0, 0, 0));
            for (auto& j : joints)
                if (j && j->c && (j->own == o->comp->id_ || j->other == o->comp->id_)) release_constraint(*j);
        }
        log().warning("Physics: " + who(*top->obj) + " fell more than " + std::to_string(int(kFallDepth)) +
                      " m below the lowest scenery; it is no longer simulated.");
    }
}

void Physics::Impl::gather_contacts() {
    ++step_id;
    struct Touch {
        int a, b;
        bool trigger;
        std::vector<RawContact> contacts;
    };
    static thread_local std::vector<Touch> touches;
    touches.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const bool trigger = !o0->hasContactResponse() || !o1->hasContactResponse();
        // Nobody on either side listens: nothing to report (a pair that stops being looked at ends).
        if (!((o0->getUserIndex3() | o1->getUserIndex3()) & (trigger ? kListensTrigger : kListensCollision))) continue;
        const float reach = trigger ? 0.0f : kTouchDistance;
        int first = int(touches.size());
        for (int j = 0; j < np; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > reach) continue;
            const int c0 = collider_at(o0, pt.m_index0), c1 = collider_at(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0) continue;
            Touch* t = nullptr;
            for (int k = first; k < int(touches.size()); ++k)
                if (touches[size_t(k)].a == c0 && touches[size_t(k)].b == c1) t = &touches[size_t(k)];
            if (!t) {
                const int listen = trigger ? kListensTrigger : kListensCollision;
                if (!((colliders[size_t(c0)]->bits | colliders[size_t(c1)]->bits) & listen)) continue;
                touches.push_back({c0, c1, trigger, {}});
                t = &touches.back();
            }
            if (!trigger)
                t->contacts.push_back({tv(pt.getPositionWorldOnA()), tv(pt.getPositionWorldOnB()),
                                       tv(pt.m_normalWorldOnB), pt.getDistance()});
        }
    }
    for (Touch& t : touches) {
        const uint64_t key = pair_key(t.a, t.b);
        auto [it, fresh] = pairs.try_emplace(key);
        if (!fresh && it->second.seen == step_id) {
            // The same pair through a second manifold (several compound children): one event per step.
            continue;
        }
        it->second.seen = step_id;
        it->second.trigger = t.trigger;
        const EventKind kind = t.trigger ? (fresh ? EventKind::TriggerEnter : EventKind::TriggerStay)
                                         : (fresh ? EventKind::CollisionEnter : EventKind::CollisionStay);
        queue_pair_event(kind, t.a, t.b, t.trigger ? nullptr : &t.contacts);
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.seen == step_id) {
            ++it;
            continue;
        }
        const int lo = int(uint32_t(it->first)), hi = int(uint32_t(it->first >> 32));
        queue_pair_event(it->second.trigger ? EventKind::TriggerExit : EventKind::CollisionExit, lo, hi, nullptr);
        it = pairs.erase(it);
    }
}

// Runs the buffered callbacks. Everything is checked for liveness right before its call: any callback
// may destroy any object, this physics world's records included.
void Physics::Impl::deliver() {
    if (delivering || in_step) return;
    delivering = true;
    for (size_t i = 0; i < events.size(); ++i) {
        Event e = std::move(events[i]);
        deliver_event(e);
    }
    events.clear();
    delivering = false;
}

void Physics::Impl::deliver_event(Event& e) {
    if (e.kind == EventKind::JointBreak) {
        const float force = e.force;
        if (GameObject* o = e.recv[0].get())
            o->notify(Callback::JointBreak, [&](Component& c) { c.on_joint_break(force); });
        if (Joint* j = e.joint.get()) world.destroy_now(*j);
        return;
    }
    for (int side = 0; side < 2; ++side) {
        const Ref<Collider>& other_ref = side == 0 ? e.b : e.a;
        Collider* other = other_ref.get();
        if (!other) continue;
        Collision col;
        const bool collision = e.kind == EventKind::CollisionEnter || e.kind == EventKind::CollisionStay ||
                               e.kind == EventKind::CollisionExit;
        if (collision) {
            col.collider = other;
            col.object = &other->object();
            col.rigidbody = (side == 0 ? e.b_rb : e.a_rb).get();
            col.relative_velocity = side == 0 ? e.va - e.vb : e.vb - e.va;
            col.contacts.reserve(e.contacts.size());
            for (const RawContact& rc : e.contacts)
                col.contacts.push_back(side == 0 ? ContactPoint{rc.on_b, rc.normal, rc.separation}
                                                 : ContactPoint{rc.on_a, -rc.normal, rc.separation});
        }
        for (int r = 0; r < 2; ++r) {
            GameObject* o = e.recv[side * 2 + r].get();
            if (!o) continue;
            auto call = [&](Callback cb, auto&& fn) {
                o->notify(cb, [&](Component& c) {
                    if (other_ref.get()) fn(c);
                });
            };
            switch (e.kind) {
                case EventKind::TriggerEnter:
                    call(Callback::TriggerEnter, [&](Component& c) { c.on_trigger_enter(*other); });
                    break;
                case EventKind::TriggerStay:
                    call(Callback::TriggerStay, [&](Component& c) { c.on_trigger_stay(*other); });
                    break;
                case EventKind::TriggerExit:
                    call(Callback::TriggerExit, [&](Component& c) { c.on_trigger_exit(*other); });
                    break;
                case EventKind::CollisionEnter:
                    call(Callback::CollisionEnter, [&](Component& c) { c.on_collision_enter(col); });
                    break;
                case EventKind::CollisionStay:
                    call(Callback::CollisionStay, [&](Component& c) { c.on_collision_stay(col); });
                    break;
                case EventKind::CollisionExit:
                    call(Callback::CollisionExit, [&](Component& c) { c.on_collision_exit(col); });
                    break;
                case EventKind::JointBreak: break;
            }
        }
    }
}

}  // namespace tg
