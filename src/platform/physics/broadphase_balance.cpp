// Bullet's box tree puts each new box beside its nearest one, so boxes added in a spatial order (a row
// of crates, a grid) grow a chain as deep as their number, and every insert walks it. A large load is
// kept near n log n by rebuilding the tree of new boxes top-down now and then, and by moving resting
// boxes into the tree of fixed ones in a scrambled order.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/physics/internal/physics_impl.h"

namespace tg {

void Physics::Impl::proxy_added() {
    // Between rebuilds the new boxes may chain up to about sqrt(n log n): the inserts and the rebuilds
    // then cost about the same.
    const int leaves = broadphase.m_sets[0].m_leaves;
    if (++inserted_since_balance < std::max(1024, int(std::sqrt(32.0 * leaves)))) return;
    inserted_since_balance = 0;
    broadphase.m_sets[0].optimizeTopDown(8);
}

// Does before a step what the broadphase's next pass would do with the boxes that did not move (take
// them from the tree of new boxes into the fixed one), when they are many, visiting them by steps of the
// golden ratio of their number, which spreads the inserts evenly at every scale.
void Physics::Impl::settle_broadphase() {
    constexpr int kStages = btDbvtBroadphase::STAGECOUNT;
    const int next = (broadphase.m_stageCurrent + 1) % kStages;
    // Only boxes that this step will not update: an awake body's box is refreshed by the step, which
    // would take it straight back out of the fixed tree.
    auto stays = [](const btDbvtProxy* p) {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        return !o || !o->isActive() || o->isStaticObject();
    };
    size_t n = 0;
    for (btDbvtProxy* p = broadphase.m_stageRoots[next]; p && n < 1024; p = p->links[1]) n += stays(p);
    if (n < 1024) return;
    std::vector<btDbvtProxy*> list;
    for (btDbvtProxy* p = broadphase.m_stageRoots[next]; p; p = p->links[1])
        if (stays(p)) list.push_back(p);
    n = list.size();
    size_t stride = size_t(double(n) * 0.6180339887) | 1;
    while (std::gcd(stride, n) != 1) stride += 2;
    btDbvtProxy*& fixed = broadphase.m_stageRoots[kStages];
    for (size_t k = 0, i = 0; k < n; ++k, i = (i + stride) % n) {
        btDbvtProxy* p = list[i];
        // Out of its stage's list, wherever it stands in it.
        if (p->links[0])
            p->links[0]->links[1] = p->links[1];
        else
            broadphase.m_stageRoots[next] = p->links[1];
        if (p->links[1]) p->links[1]->links[0] = p->links[0];
        p->links[0] = nullptr;
        p->links[1] = fixed;
        if (fixed) fixed->links[0] = p;
        fixed = p;
        broadphase.m_sets[0].remove(p->leaf);
        p->leaf = broadphase.m_sets[1].insert(btDbvtVolume::FromMM(p->m_aabbMin, p->m_aabbMax), p);
        p->stage = kStages;
    }
    broadphase.m_fixedleft = broadphase.m_sets[1].m_leaves;
    broadphase.m_needcleanup = true;
}

// A body none of whose colliders can meet anything (all on layers that collide with nothing, or none
// at all: a suspension arm whose invisible sphere only gives it inertia) is kept out of the box tree.
// It would pair with nothing anyway, but a moving box is taken out of the tree and put back every
// step and compared with every box it overlaps on the way. Queries, which search the tree, do not find
// it either.
void Physics::Impl::fit_pair_search(BodyRec& b) {
    if (!b.in_world) return;
    btRigidBody& rb = *b.body;
    btBroadphaseProxy* h = rb.getBroadphaseHandle();
    if (b.collides == 0) {
        if (!h) return;
        broadphase.destroyProxy(h, &dispatcher);
        rb.setBroadphaseHandle(nullptr);
        rb.setCcdMotionThreshold(0);
        return;
    }
    if (h || !rb.getCollisionShape()) return;
    btVector3 lo, hi;
    rb.getCollisionShape()->getAabb(rb.getWorldTransform(), lo, hi);
    rb.setBroadphaseHandle(
        broadphase.createProxy(lo, hi, rb.getCollisionShape()->getShapeType(), &rb, 1, -1, &dispatcher));
    proxy_added();
    apply_mass(b);
}

}  // namespace tg
