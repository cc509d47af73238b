// Bodies and colliders taken out of the simulation and put back (set_simulated) without building
// anything again. A parked body stays in the Bullet world and its broadphase, so that no proxy is made
// again: Bullet leaves it alone (DISABLE_SIMULATION: no gravity, no integration, an island of its own
// that is never solved), the pair filter and every query pass over it (Tag::solid), its pairs are
// dropped when it is parked, and the constraints of its joints are taken out of the world and kept.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

namespace {
// Bodies resting against something that leaves would otherwise sleep on in mid-air.
void wake_touching(btOverlappingPairCache& cache, const btBroadphaseProxy* h) {
    btBroadphasePairArray& pairs = cache.getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const btBroadphasePair& p = pairs[i];
        if (p.m_pProxy0 != h && p.m_pProxy1 != h) continue;
        const btBroadphaseProxy* other = p.m_pProxy0 == h ? p.m_pProxy1 : p.m_pProxy0;
        static_cast<btCollisionObject*>(other->m_clientObject)->activate();
    }
}
// A parked box left where its body was would still be met by every box that passes there (a vehicle's
// belt left behind on its track, crossed by the vehicles after it), and each meeting costs the tree
// walk and the pair filter's refusal. It waits far below the scene instead, each on a place of its own
// in a grid, where the tree keeps them all under one branch that nothing reaches.
void park_box(btDbvtBroadphase& broadphase, btBroadphaseProxy& h, btCollisionDispatcher& dispatcher) {
    constexpr float kDepth = -1.0e6f, kPitch = 4;
    const auto slot = size_t(h.m_uniqueId);
    const btVector3 at(kPitch * float(slot % 1024), kDepth, kPitch * float((slot / 1024) % 1024));
    const btVector3 half(0.5f, 0.5f, 0.5f);
    broadphase.setAabbForceUpdate(&h, at - half, at + half, &dispatcher);
}
}  // namespace

void Physics::Impl::set_parked(BodyRec& b, int id, bool parked) {
    if (b.parked == parked) return;
    b.parked = parked;
    lists_dirty = true;
    btRigidBody& rb = *b.body;
    auto proxies = [&](auto&& fn) {
        if (btBroadphaseProxy* h = rb.getBroadphaseHandle()) fn(static_cast<btCollisionObject&>(rb), *h);
        for (int cid : b.triggers)
            if (ColliderRec& c = *colliders[size_t(cid)]; c.object)
                if (btBroadphaseProxy* h = c.object->getBroadphaseHandle()) fn(*c.object, *h);
    };
    if (parked) {
        for (auto& j : joints)
            if (j && j->c && !j->out && (j->own == id || j->other == id)) {
                dyn.removeConstraint(j->c.get());
                j->out = true;
            }
        proxies([&](btCollisionObject&, btBroadphaseProxy& h) {
            wake_touching(*broadphase.getOverlappingPairCache(), &h);
            broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(&h, &dispatcher);
            park_box(broadphase, h, dispatcher);
        });
        rb.forceActivationState(DISABLE_SIMULATION);
        // Its object rides along with its parent meanwhile (a vehicle's belt on its hull), and each of
        // the parent's moves would put it on the list of moved objects for the sync to pass over.
        b.obj->set_watched(false);
        return;
    }
    b.obj->set_watched(true);
    // Back where its object is now.
    btTransform com = btTransform::getIdentity();
    com.setOrigin(bt(b.com));
    const btTransform t = pose_of(*b.obj) * com;
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
    b.last_good = t;
    record_chain(b.chain, b.obj, nullptr);
    for (int cid : b.triggers)
        if (ColliderRec& c = *colliders[size_t(cid)]; c.object) c.object->setWorldTransform(t * c.local_in_com);
    rb.forceActivationState(ACTIVE_TAG);
    rb.setDeactivationTime(0);
    // The broadphase finds its pairs again only for a proxy that moved out of its box: this one is
    // made to look again where it stands.
    proxies([&](btCollisionObject& o, btBroadphaseProxy& h) {
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
        broadphase.setAabbForceUpdate(&h, lo - margin, hi + margin, &dispatcher);
    });
    for (auto& j : joints)
        if (j && j->c && j->out && (j->own == id || j->other == id) && !joint_parked(*j)) {
            dyn.addConstraint(j->c.get(), !j->collide);
            j->out = false;
        }
}

void Physics::Impl::set_parked(ColliderRec& c, bool parked) {
    if (c.parked == parked) return;
    c.parked = parked;
    if (!c.object) return;
    btBroadphaseProxy* h = c.object->getBroadphaseHandle();
    if (!h) return;
    if (parked) {
        wake_touching(*broadphase.getOverlappingPairCache(), h);
        broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(h, &dispatcher);
        park_box(broadphase, *h, dispatcher);
        return;
    }
    btVector3 lo, hi;
    c.object->getCollisionShape()->getAabb(c.object->getWorldTransform(), lo, hi);
    const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    broadphase.setAabbForceUpdate(h, lo - margin, hi + margin, &dispatcher);
}

}  // namespace tg
