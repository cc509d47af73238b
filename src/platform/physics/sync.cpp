// Before every step: settings and transforms that scripts changed since the last one.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

namespace {
bool plain_material(const PhysicsMaterial& m) {
    static const PhysicsMaterial kDefault;
    return m.dynamic_friction == kDefault.dynamic_friction && m.static_friction == kDefault.static_friction &&
           m.bounciness == kDefault.bounciness && m.friction_combine == kDefault.friction_combine &&
           m.bounce_combine == kDefault.bounce_combine;
}

bool within_rest_motion(const btRigidBody& rb, const btTransform& to, float dt) {
    const btTransform& from = rb.getWorldTransform();
    const float lin = rb.getLinearSleepingThreshold() * dt;
    if ((to.getOrigin() - from.getOrigin()).length2() > lin * lin) return false;
    const float ang = rb.getAngularSleepingThreshold() * dt;
    const btQuaternion d = from.getRotation().inverse() * to.getRotation();
    return std::fabs(d.getAngleShortestPath()) <= ang;
}
}  // namespace

void Physics::Impl::sync_collider(int id, bool asleep) {
    ColliderRec& c = *colliders[size_t(id)];
    if (c.parked || (c.body >= 0 && bodies[size_t(c.body)]->parked)) return;
    ++counts.colliders;
    // Which callbacks its receivers listen for is looked up again only after the world's structure
    // changed (components came or went) and while its body is awake: a sleeping body's contacts do not
    // change, and a listener added meanwhile hears from it once it wakes.
    if (!asleep && c.listen_version != world.structure_version()) {
        c.bits = collider_bits(c);
        c.listen_version = world.structure_version();
    } else {
        c.bits = (c.bits & ~kNeedsPoints) | (plain_material(c.comp->material) ? 0 : kNeedsPoints);
    }
    if (c.object)
        c.object->setUserIndex3(c.bits);
    else if (c.body >= 0)
        bodies[size_t(c.body)]->bits_acc |= c.bits;
    const ColliderShape desc = c.comp->shape();
    const bool trig = c.controller || c.comp->is_trigger;
    bool rebuild = !(desc == c.desc) || !(c.obj->local_scale() == c.own_local_scale);
    if (trig != c.trigger && c.placed) ownership_dirty = true;
    const int layer = c.obj->layer();
    if (layer != c.layer) {
        c.layer = layer;
        if (c.object) dyn.refreshBroadphaseProxy(c.object.get());
        if (c.body >= 0 && !c.trigger) {
            BodyRec& b = *bodies[size_t(c.body)];
            body_masks(b);
            if (b.in_world) dyn.refreshBroadphaseProxy(b.body.get());
            fit_pair_search(b);
        }
    }
    if (c.placed && c.moved) {
        c.moved = false;
        const GameObject* stop = c.body >= 0 ? bodies[size_t(c.body)]->obj : nullptr;
        const int changed = compare_chain(c.chain, c.obj, stop);
        // Objects put between a collider and its body (a gun's parts gathered under its mount) leave it
        // on the same body: it has moved on it, and its chain is recorded again.
        if (changed == 2 && find_owner(c) != c.body) {
            ownership_dirty = true;
        } else if (changed != 0) {
            if (!(abs3(c.obj->lossy_scale()) == c.scale)) rebuild = true;
            if (c.body >= 0) {
                BodyRec& b = *bodies[size_t(c.body)];
                update_rel(c);
                if (c.trigger) {
                    if (c.object) c.object->setWorldTransform(b.body->getWorldTransform() * c.local_in_com);
                } else if (b.uses_compound && c.child >= 0 && !b.shape_dirty) {
                    b.compound->updateChildTransform(c.child, c.local_in_com, true);
                    // The step refreshes only awake bodies' boxes; a sleeping one's must follow its shape.
                    if (b.in_world && !b.body->isActive()) dyn.updateSingleAabb(b.body.get());
                } else {
                    mark_dirty(c.body);
                }
            } else if (c.object) {
                c.object->setWorldTransform(collider_world(c));
                dyn.updateSingleAabb(c.object.get());
                scenery_dirty = true;
            }
            record_chain(c.chain, c.obj, stop);
        }
    } else if (!c.shape) {
        // Without a shape there is nothing to place until the settings change.
        if (!rebuild) return;
    }
    if (!rebuild) return;
    // The old shape stays alive until the body's compound, rebuilt after the sync, lets go of it.
    retired.push_back(
        {std::move(c.shape), std::move(c.triangles), std::move(c.verts), std::move(c.indices), std::move(c.edge_info)});
    const int owner = c.body;
    unplace(c, id);
    c.refused_logged = false;
    // The body it left and the one it joins are marked; their shapes are built once, after the sync
    // has seen all their colliders.
    if (build_shape(c, owner >= 0 && desc.type == ColliderShape::Type::Mesh)) place(id);
}

bool Physics::Impl::settings_changed(const BodyRec& b) const {
    const RigidBody& rb = *b.comp;
    return rb.mass != b.mass || rb.drag != b.drag || rb.angular_drag != b.angular_drag ||
           rb.max_angular_velocity != b.max_angular || rb.is_kinematic != b.kinematic ||
           rb.use_gravity != b.use_gravity || int(rb.constraints) != b.constraints ||
           std::clamp(rb.solver_iterations, 1, 255) != b.iterations;
}

// The objects moved since the last step (by scripts, by the hierarchy, or by the last step's own
// poses) lead to their records; nothing else needs its transform compared.
void Physics::Impl::take_moves() {
    world.take_moved_watched(moved_objects);
    for (const Ref<GameObject>& r : moved_objects) {
        const GameObject* o = r.get();
        if (!o || o->watch_slot() < 0 || size_t(o->watch_slot()) >= watch_slots.size()) continue;
        const WatchSlot& w = watch_slots[size_t(o->watch_slot())];
        if (w.body >= 0)
            if (BodyRec* b = bodies[size_t(w.body)].get()) b->moved = true;
        for (int cid : w.colliders)
            if (ColliderRec* c = colliders[size_t(cid)].get()) {
                c->moved = true;
                if (c->body >= 0)
                    if (BodyRec* b = bodies[size_t(c->body)].get()) b->colliders_moved = true;
            }
    }
}

void Physics::Impl::sync_body(BodyRec& b, int id, float dt) {
    RigidBody& rb = *b.comp;
    ++counts.bodies;
    b.body->setUserIndex3(b.bits_acc | (b.mixed_layers ? kNeedsPoints : 0));
    b.bits_acc = 0;
    auto refuse = [&](const char* what) {
        log().error("Physics: RigidBody of " + who(*b.obj) + " refused " + what + ".");
    };
    bool mass_changed = false;
    const float old_mass = b.mass;
    if (rb.mass != b.mass) {
        if (std::isfinite(rb.mass) && rb.mass > 0) {
            b.mass = rb.mass;
            mass_changed = true;
        } else {
            refuse("a mass that is not a positive finite number");
            rb.mass = b.mass;
        }
    }
    if (rb.drag != b.drag) {
        if (std::isnan(rb.drag) || rb.drag < 0)
            refuse("a drag that is NaN or negative"), rb.drag = b.drag;
        else
            b.drag = rb.drag;
    }
    if (rb.angular_drag != b.angular_drag) {
        if (std::isnan(rb.angular_drag) || rb.angular_drag < 0)
            refuse("an angular drag that is NaN or negative"), rb.angular_drag = b.angular_drag;
        else
            b.angular_drag = rb.angular_drag;
    }
    if (rb.max_angular_velocity != b.max_angular) {
        if (std::isnan(rb.max_angular_velocity) || rb.max_angular_velocity < 0)
            refuse("a maximum angular velocity that is NaN or negative"), rb.max_angular_velocity = b.max_angular;
        else
            b.max_angular = rb.max_angular_velocity;
    }
    b.lin_keep = std::isinf(b.drag) ? 0.0f : 1.0f / (1.0f + dt * b.drag);
    b.ang_keep = std::isinf(b.angular_drag) ? 0.0f : 1.0f / (1.0f + dt * b.angular_drag);
    b.iterations = std::clamp(rb.solver_iterations, 1, 255);
    b.two_way_friction = rb.two_way_friction;
    iterations = std::max(iterations, b.iterations);

    if (rb.is_kinematic != b.kinematic || rb.use_gravity != b.use_gravity) {
        const bool was_kinematic = b.kinematic;
        b.kinematic = rb.is_kinematic;
        b.use_gravity = rb.use_gravity;
        if (was_kinematic != b.kinematic) {
            const bool in = b.in_world;
            remove_from_world(b);
            apply_mass(b);
            if (in) add_to_world(b);
            if (!b.kinematic) wake(b);
        } else {
            b.body->setGravity(b.use_gravity && !b.kinematic ? bt(gravity) : btVector3(0, 0, 0));
            wake(b);
        }
    }
    if (mass_changed) {
        // Inertia grows with mass; the shape stays as it is.
        b.inertia *= b.mass / old_mass;
        if (!b.kinematic) apply_mass(b);
        wake(b);
    }
    if (int(rb.constraints) != b.constraints) {
        b.constraints = int(rb.constraints);
        apply_constraints(b);
        wake(b);
    }

    // Moved or re-parented by script since physics last wrote the pose: teleport (dynamic) or move
    // towards the pose over the step (kinematic).
    const int changed = b.moved ? compare_chain(b.chain, b.obj, nullptr) : 0;
    b.moved = false;
    if (changed != 0) {
        btTransform com = btTransform::getIdentity();
        com.setOrigin(bt(b.com));
        const btTransform t = pose_of(*b.obj) * com;
        if (b.kinematic) {
            if (b.motion) b.motion->pose = t;
        } else {
            // A correction no larger than a body at rest may drift in one step (a script holding a
            // resting wheel on its track) leaves its count towards sleep running; a real move wakes it.
            const bool resting_move = within_rest_motion(*b.body, t, dt);
            b.body->setWorldTransform(t);
            b.body->setInterpolationWorldTransform(t);
            b.last_good = t;
            if (!resting_move) wake(b);
            for (int cid : b.triggers) {
                ColliderRec& c = *colliders[size_t(cid)];
                if (c.object) c.object->setWorldTransform(t * c.local_in_com);
            }
        }
        record_chain(b.chain, b.obj, nullptr);
        if (int(b.chain.size()) != b.depth) {
            b.depth = int(b.chain.size());
            lists_dirty = true;
        }
    }
    (void)id;
}

void Physics::Impl::full_sync(float dt) {
    ++sync_stamp;
    // Settings made right after adding a collider come first, so that its body's shape is built once.
    const auto fresh = std::move(fresh_colliders);
    fresh_colliders.clear();
    fresh_bodies.clear();
    for (int id : fresh)
        if (ColliderRec* c = colliders[size_t(id)].get(); c && c->stamp != sync_stamp) {
            c->stamp = sync_stamp;
            c->fresh = false;
            sync_collider(id);
        }
    structural_sync();
    take_moves();
    iterations = 1;
    // Body by body, with its colliders and joints, so that each object's memory is visited once.
    // A sync may change these lists under the loop; whatever it skips is caught by the passes after.
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyRec* b = bodies[i].get();
        // A parked body is looked at again when it comes back.
        if (!b || b->parked) continue;
        b->group = b->comp->collision_group.get();
        const bool asleep = b->in_world && b->body->getActivationState() == ISLAND_SLEEPING;
        // A sleeping body whose settings are as they were is passed by with its joints; of its colliders
        // only those whose objects moved are looked at (a turret turning on a parked hull), and its own
        // transform only when its object moved (a script holding a resting wheel in place). It is looked
        // at whole again when it wakes or a setting changes.
        if (asleep && !settings_changed(*b)) {
            b->rest_stamp = sync_stamp;
            iterations = std::max(iterations, b->iterations);
            if (b->colliders_moved) {
                b->colliders_moved = false;
                for (size_t k = 0; k < b->colliders.size() + b->triggers.size(); ++k) {
                    const int cid = k < b->colliders.size() ? b->colliders[k] : b->triggers[k - b->colliders.size()];
                    if (ColliderRec* c = colliders[size_t(cid)].get(); c && c->moved && c->stamp != sync_stamp) {
                        c->stamp = sync_stamp;
                        sync_collider(cid, true);
                    }
                }
            }
            if (b->moved) {
                // Its colliders' listener bits stand as they were.
                b->bits_acc = b->body->getUserIndex3() & ~kNeedsPoints;
                sync_body(*b, int(i), dt);
            }
            continue;
        }
        b->colliders_moved = false;
        for (size_t k = 0; k < b->colliders.size() + b->triggers.size(); ++k) {
            const int cid = k < b->colliders.size() ? b->colliders[k] : b->triggers[k - b->colliders.size()];
            if (ColliderRec* c = colliders[size_t(cid)].get(); c && c->stamp != sync_stamp) {
                c->stamp = sync_stamp;
                c->fresh = false;
                sync_collider(cid, asleep);
            }
        }
        sync_body(*b, int(i), dt);
        for (size_t k = 0; k < b->joints.size(); ++k) {
            const int jid = b->joints[k];
            if (JointRec* j = joints[size_t(jid)].get(); j && j->stamp != sync_stamp) {
                j->stamp = sync_stamp;
                ++counts.joints;
                sync_joint(*j, jid);
            }
        }
    }
    auto resting = [&](int body) {
        return body >= 0 && bodies[size_t(body)] && bodies[size_t(body)]->rest_stamp == sync_stamp;
    };
    // Scenery is looked at when it is new, was moved (or its layer changed), or the world's structure
    // changed (components came or went, which is when settings are made); otherwise it stands as it was.
    const bool structure_changed = world.structure_version() != scenery_structure_seen;
    scenery_structure_seen = world.structure_version();
    for (size_t i = 0; i < colliders.size(); ++i) {
        ColliderRec* c = colliders[i].get();
        if (!c || c->stamp == sync_stamp || resting(c->body)) continue;
        if (c->body < 0 && !c->moved && !c->fresh && !structure_changed) continue;
        c->stamp = sync_stamp;
        c->fresh = false;
        sync_collider(int(i));
    }
    structural_sync();
    if (bodies.empty()) iterations = 6;
    dyn.getSolverInfo().m_numIterations = iterations;
    for (size_t i = 0; i < joints.size(); ++i)
        if (JointRec* j = joints[i].get(); j && j->stamp != sync_stamp && !j->out && !(j->c && resting(j->own))) {
            j->stamp = sync_stamp;
            ++counts.joints;
            sync_joint(*j, int(i));
        }
    refresh_lists();
}

}  // namespace tg
