// Bodies taken out of the simulation and put back (RigidBody::set_simulated) without building
// anything again. A parked body stays in the Bullet world and its broadphase, so that no proxy is made
// again: Bullet leaves it alone (DISABLE_SIMULATION: no gravity, no integration, an island of its own
// that is never solved), the pair filter and every query pass over it (Tag::solid), its pairs are
// dropped when it is parked, and the constraints of its joints are taken out of the world and kept.
#include "platform/physics/internal/physics_impl.h"

namespace tg {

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
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(&h, &dispatcher);
        });
        rb.forceActivationState(DISABLE_SIMULATION);
        return;
    }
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

}  // namespace tg
