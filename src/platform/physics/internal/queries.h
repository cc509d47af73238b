// Result callbacks of the world's queries, shared by the query functions and the character controller.
#pragma once

#include <optional>

#include "platform/physics/internal/physics_impl.h"

namespace tg::physics_internal {

// Collects what Bullet's ray casts, sweeps and contact tests report and turns it into collider ids
// and hits. Each callback filters twice: needsCollision drops whole objects by their tag before
// their shapes are tested, then addSingleResult handles what is left, which for rays, sweeps and
// overlaps means finding the collider behind the reported child and asking query_accepts. Results
// build up in the callback's own fields, so a query needs a fresh one, and the Impl it refers to
// has to outlive it. check_ray belongs before a cast, as it also cuts the distance, and make_hit
// after it.
inline bool is_trigger_category(int cat) { return cat == kAttachedTrigger || cat == kStaticTrigger; }

struct RayCallback : btCollisionWorld::RayResultCallback {
    const Physics::Impl& impl;
    uint32_t mask;
    bool triggers;
    // Chooses between all hits and the nearest: if 0.7, 0.4 and 0.5 are reported in that order,
    // true keeps the three unsorted, false ends with 0.4 alone.
    bool all;
    struct Hit {
        float fraction;
        btVector3 normal;
        int collider;
    };
    std::vector<Hit> hits;
    int ignore_owner = -1;  // a body record whose colliders the ray passes over
    RayCallback(const Physics::Impl& i, uint32_t m, bool t, bool a) : impl(i), mask(m), triggers(t), all(a) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    // Replaces Bullet's own test of filter groups, so the tag alone decides here. A negative
    // ignore_owner turns the exclusion off.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto tag = impl.tag_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return tag.solid && (ignore_owner < 0 || tag.owner != ignore_owner);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        // Bullet hands over the child index of a compound in m_triangleIndex; -1 goes on when
        // there is no shape info.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const int cid = impl.collider_at(r.m_collisionObject, child);
        if (cid < 0) return m_closestHitFraction;
        if (!impl.query_accepts(cid, mask, triggers)) return m_closestHitFraction;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // The closest fraction is left alone here, because lowering it would make Bullet cut the
        // ray short and lose the hits behind this one.
        if (all) {
            hits.push_back({r.m_hitFraction, n, cid});
            return m_closestHitFraction;
        }
        if (r.m_hitFraction < m_closestHitFraction) {
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            hits.assign(1, {r.m_hitFraction, n, cid});
        }
        return m_closestHitFraction;
    }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const Physics::Impl& impl;
    const btCollisionObject* self;
    uint32_t mask;
    bool triggers;
    btVector3 dir;
    // Only the sign of the normal's dot product with dir counts, so dir needs no unit length.
    // Moving along (0, 1, 0), a floor normal of (0, 1, 0) gives 1 and is passed over, while a
    // wall's (1, 0, 0) gives 0 and still stops the sweep.
    bool skip_receding;
    // Stays -1 when nothing stopped the sweep; normal and point then hold only their defaults.
    int collider = -1;
    btVector3 normal{0, 1, 0}, point{0, 0, 0};
    SweepCallback(const Physics::Impl& i, const btCollisionObject* s, uint32_t m, bool t, btVector3 d, bool recede)
        : impl(i), self(s), mask(m), triggers(t), dir(d), skip_receding(recede) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && impl.tag_of(o).solid;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const int cid = impl.collider_at(r.m_hitCollisionObject, child);
        if (cid < 0) return m_closestHitFraction;
        if (!impl.query_accepts(cid, mask, triggers)) return m_closestHitFraction;
        const btVector3 n = normal_in_world
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // A surface the sweep moves away from does not stop it (a character leaving the ground).
        if (skip_receding && n.dot(dir) > 0) return m_closestHitFraction;
        if (r.m_hitFraction < m_closestHitFraction) {
            m_closestHitFraction = r.m_hitFraction;
            collider = cid;
            normal = n;
            // Despite the member's name Bullet gives this point in world space, so it is not
            // transformed as the normal may be.
            point = r.m_hitPointLocal;
        }
        return m_closestHitFraction;
    }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const Physics::Impl& impl;
    const btCollisionObject* probe;
    uint32_t mask;
    bool triggers;
    std::vector<int> found;
    OverlapCallback(const Physics::Impl& i, const btCollisionObject* p, uint32_t m, bool t)
        : impl(i), probe(p), mask(m), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != probe && impl.tag_of(o).solid;
    }
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // The probe can be on either side of the pair, so the other object must be taken together
        // with the index from its own side.
        const bool first_is_probe = w0->getCollisionObject() == probe;
        const btCollisionObject* o = first_is_probe ? w1->getCollisionObject() : w0->getCollisionObject();
        const int cid = impl.collider_at(o, first_is_probe ? i1 : i0);
        if (cid < 0) return 0;
        if (!impl.query_accepts(cid, mask, triggers)) return 0;
        // Two shapes can touch at several points, each reported by a call of its own; the search
        // keeps a collider from being listed twice.
        if (std::find(found.begin(), found.end(), cid) == found.end()) found.push_back(cid);
        return 0;
    }
};

// Deepest overlap of a character's capsule, to push it out before it moves.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const Physics::Impl& impl;
    const btCollisionObject* self;
    uint32_t mask;
    // Zero or negative: Bullet's distance is below zero when shapes overlap. Distances of -0.02
    // and then -0.05 leave -0.05 here, and a positive gap never replaces the starting 0.
    float depth = 0;
    btVector3 push{0, 0, 0};
    PenetrationCallback(const Physics::Impl& i, const btCollisionObject* s, uint32_t m) : impl(i), self(s), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        const auto t = impl.tag_of(o);
        if (!t.solid || is_trigger_category(t.category)) return false;
        // Layers are compared as bits, so one shared bit is enough: layers 6 pass a mask of 4.
        return (t.layers & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float d = cp.getDistance();
        if (d < depth) {
            depth = d;
            // Bullet's normal points from the second object towards the first. It is turned round
            // when the character is second, so that push leads out of the obstacle either way.
            push = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

// cid must be the index of a live collider record, since it is used unchecked. A collider without
// a body leaves h.rigidbody at its default.
inline std::optional<RaycastHit> make_hit(const Physics::Impl& impl, int cid, btVector3 point, btVector3 normal,
                                          float distance) {
    const ColliderRec& c = *impl.colliders[size_t(cid)];
    RaycastHit h;
    h.point = tv(point);
    h.normal = normalized(tv(normal));
    h.distance = distance;
    h.collider = Ref<Collider>(c.comp);
    h.object = Ref<GameObject>(c.obj);
    if (c.body >= 0) h.rigidbody = Ref<RigidBody>(impl.bodies[size_t(c.body)]->comp);
    return h;
}

// Returns false when the cast should not run. A negative distance is turned down without a log
// entry, while zero passes.
inline bool check_ray(Log& log, Vec3 origin, Vec3 direction, float& max_distance, const char* what) {
    if (!is_finite(origin) || !is_finite(direction) || std::isnan(max_distance)) {
        log.error(std::string("Physics: ") + what + " refused a non-finite origin, direction or distance.");
        return false;
    }
    // The length is squared, so this refuses directions shorter than about 1e-6, which cannot be
    // normalized reliably.
    if (length_sq(direction) < 1e-12f) {
        log.error(std::string("Physics: ") + what + " refused a zero direction.");
        return false;
    }
    // Infinity is a valid request and becomes kLongestRay here. NaN had to be refused earlier,
    // because fmin would ignore it and return the limit.
    max_distance = std::fmin(max_distance, kLongestRay);
    return max_distance >= 0;
}

}  // namespace tg::physics_internal
