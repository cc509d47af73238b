// Hooks inside a Bullet step: where the engine's rules differ from Bullet's (forces and drag, per-collider
// layers and materials, the angular speed limit, joints handed to the solver island by island).
#include "platform/physics/internal/physics_impl.h"

namespace tg {

namespace physics_internal {

// Sphere and box contacts against the inside edges of a triangle mesh get their normals corrected so
// that rolling over terrain is smooth. Bullet calls this through a library-wide pointer; it keeps no
// state, so every physics world can share it.
// Once a sphere's contact on a triangle edge has been given the face's normal, the contact points are
// put where a face contact would have them: under the sphere's centre. Left at the edge, a rolling
// wheel's friction acts off its lowest point and kicks it up at every edge it crosses.
void place_sphere_contact(btManifoldPoint& cp, const btCollisionObjectWrapper* sphere_w,
                          const btCollisionObjectWrapper* tri_w, bool sphere_is_a) {
    if (sphere_w->getCollisionShape()->getShapeType() != SPHERE_SHAPE_PROXYTYPE) return;
    const auto* sphere = static_cast<const btSphereShape*>(sphere_w->getCollisionShape());
    const auto* tri = static_cast<const btTriangleShape*>(tri_w->getCollisionShape());
    const btTransform& tt = tri_w->getWorldTransform();
    const btVector3 n = sphere_is_a ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;  // towards the sphere
    btVector3 face =
        tt.getBasis() * (tri->m_vertices1[1] - tri->m_vertices1[0]).cross(tri->m_vertices1[2] - tri->m_vertices1[0]);
    if (face.length2() < 1e-12f) return;
    face.normalize();
    if (std::fabs(face.dot(n)) < 0.9999f) return;  // a true edge or vertex contact stays as it is
    const btVector3 c = sphere_w->getWorldTransform().getOrigin();
    const float r = sphere->getRadius();
    const float dist = (c - tt * tri->m_vertices1[0]).dot(n) - r;
    const btVector3 on_sphere = c - n * r;
    const btVector3 on_tri = on_sphere - n * dist;
    const btVector3& pa = sphere_is_a ? on_sphere : on_tri;
    const btVector3& pb = sphere_is_a ? on_tri : on_sphere;
    const btTransform& ta = sphere_is_a ? sphere_w->getWorldTransform() : tt;
    const btTransform& tb = sphere_is_a ? tt : sphere_w->getWorldTransform();
    cp.m_positionWorldOnA = pa;
    cp.m_positionWorldOnB = pb;
    cp.m_localPointA = ta.invXform(pa);
    cp.m_localPointB = tb.invXform(pb);
    cp.m_distance1 = dist;
}

bool adjust_internal_edges(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper* w1, int part1, int index1) {
    // Bullet's correction reads the contact from the mesh's side as side B; when the mesh is side A
    // (it was made first), the point is looked at from the other side for the call.
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
        place_sphere_contact(cp, w0, w1, true);
    } else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        auto flip = [&cp] {
            std::swap(cp.m_localPointA, cp.m_localPointB);
            std::swap(cp.m_positionWorldOnA, cp.m_positionWorldOnB);
            cp.m_normalWorldOnB = -cp.m_normalWorldOnB;
        };
        flip();
        btAdjustInternalEdgeContacts(cp, w0, w1, part0, index0);
        flip();
        place_sphere_contact(cp, w1, w0, false);
    }
    return true;
}

}  // namespace physics_internal

void TgDynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    impl_->before_solve(dt);
    btDiscreteDynamicsWorld::predictUnconstraintMotion(dt);
}

void TgDynamicsWorld::performDiscreteCollisionDetection() {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    impl_->after_narrowphase();
}

void TgDynamicsWorld::updateAabbs() {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (o->getBroadphaseHandle() && (m_forceUpdateAllAabbs || o->isActive())) updateSingleAabb(o);
    }
}

void TgDynamicsWorld::integrateTransforms(btScalar dt) {
    impl_->before_integrate();
    btDiscreteDynamicsWorld::integrateTransforms(dt);
}

namespace {
int island_of(const btTypedConstraint* c) {
    const int a = c->getRigidBodyA().getIslandTag();
    return a >= 0 ? a : c->getRigidBodyB().getIslandTag();
}
}  // namespace

void TgDynamicsWorld::solveConstraints(btContactSolverInfo& info) {
    IslandSolver& s = islands_;
    s.w = this;
    s.info = &info;
    // Sorted exactly as Bullet sorts them, so that every island's joints are solved in Bullet's order.
    struct ByIsland {
        bool operator()(const btTypedConstraint* a, const btTypedConstraint* b) const {
            return island_of(a) < island_of(b);
        }
    };
    m_sortedConstraints.resize(m_constraints.size());
    for (int i = 0; i < m_constraints.size(); ++i) m_sortedConstraints[i] = m_constraints[i];
    m_sortedConstraints.quickSort(ByIsland());
    s.joints.assign(m_sortedConstraints.size() ? &m_sortedConstraints[0] : nullptr,
                    m_sortedConstraints.size() ? &m_sortedConstraints[0] + m_sortedConstraints.size() : nullptr);
    const size_t n_objects = size_t(getNumCollisionObjects()) + 1;
    s.first.assign(n_objects, 0);
    s.count.assign(n_objects, 0);
    for (size_t i = 0; i < s.joints.size(); ++i) {
        const int island = island_of(s.joints[i]);
        if (island < 0 || size_t(island) >= n_objects) continue;
        if (s.count[size_t(island)]++ == 0) s.first[size_t(island)] = int(i);
    }
    m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
    m_islandManager->buildAndProcessIslands(getDispatcher(), this, &s);
    s.flush();
    m_constraintSolver->allSolved(info, getDebugDrawer());
}

// Each island is solved with the largest iteration count any of its bodies asks for, so that a scene's
// loose bodies do not pay for a vehicle's.
int TgDynamicsWorld::IslandSolver::iterations_of(btCollisionObject** bodies, int num_bodies) const {
    int n = 1;
    for (int i = 0; i < num_bodies; ++i)
        if (bodies[i]->getUserIndex() == kBodyObj)
            n = std::max(n, w->impl_->bodies[size_t(bodies[i]->getUserIndex2())]->iterations);
    return n;
}

// An island's contacts get friction across their sliding direction too when any of its bodies asks.
bool TgDynamicsWorld::IslandSolver::two_way_of(btCollisionObject** bodies, int num_bodies) const {
    for (int i = 0; i < num_bodies; ++i)
        if (bodies[i]->getUserIndex() == kBodyObj &&
            w->impl_->bodies[size_t(bodies[i]->getUserIndex2())]->two_way_friction)
            return true;
    return false;
}

void TgDynamicsWorld::IslandSolver::solve(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds,
                                          int num_manifolds, btTypedConstraint** start, int num_joints, int iterations,
                                          bool two_way) {
    const int world_iterations = info->m_numIterations;
    const int world_mode = info->m_solverMode;
    if (iterations != 0) info->m_numIterations = iterations;
    if (two_way) info->m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    w->m_constraintSolver->solveGroup(bodies, num_bodies, manifolds, num_manifolds, start, num_joints, *info,
                                      w->getDebugDrawer(), w->getDispatcher());
    info->m_numIterations = world_iterations;
    info->m_solverMode = world_mode;
}

void TgDynamicsWorld::IslandSolver::processIsland(btCollisionObject** bodies, int num_bodies,
                                                  btPersistentManifold** manifolds, int num_manifolds, int island) {
    if (island < 0) {
        // Islands are not split: everything at once, with the largest count any body asks for.
        solve(bodies, num_bodies, manifolds, num_manifolds, joints.empty() ? nullptr : joints.data(),
              int(joints.size()), 0, two_way_of(bodies, num_bodies));
        return;
    }
    const bool known = size_t(island) < count.size();
    const int n = known ? count[size_t(island)] : 0;
    btTypedConstraint** start = n ? joints.data() + first[size_t(island)] : nullptr;
    const int iterations = iterations_of(bodies, num_bodies);
    const bool two_way = two_way_of(bodies, num_bodies);
    if (info->m_minimumSolverBatchSize <= 1) {
        solve(bodies, num_bodies, manifolds, num_manifolds, start, n, iterations, two_way);
        return;
    }
    // Islands are batched as Bullet batches them, but only with islands that ask for the same solve.
    if (batch_iterations != 0 && (batch_iterations != iterations || batch_two_way != two_way)) flush();
    batch_iterations = iterations;
    batch_two_way = two_way;
    for (int i = 0; i < num_bodies; ++i) batch_bodies.push_back(bodies[i]);
    for (int i = 0; i < num_manifolds; ++i) batch_manifolds.push_back(manifolds[i]);
    for (int i = 0; i < n; ++i) batch_joints.push_back(start[i]);
    if (batch_joints.size() + batch_manifolds.size() > info->m_minimumSolverBatchSize) flush();
}

void TgDynamicsWorld::IslandSolver::flush() {
    if (!w) return;
    solve(batch_bodies.size() ? &batch_bodies[0] : nullptr, batch_bodies.size(),
          batch_manifolds.size() ? &batch_manifolds[0] : nullptr, batch_manifolds.size(),
          batch_joints.size() ? &batch_joints[0] : nullptr, batch_joints.size(), batch_iterations, batch_two_way);
    batch_iterations = 0;
    batch_two_way = false;
    batch_bodies.resize(0);
    batch_manifolds.resize(0);
    batch_joints.resize(0);
}

bool FilterCallback::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    return impl->pair_allowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                              static_cast<const btCollisionObject*>(p1->m_clientObject));
}

// Forces become velocity here, by hand, so that drag can act on the result: Bullet's own damping runs
// before the forces are added and cannot stop a body outright.
void Physics::Impl::before_solve(float dt) {
    for (BodyRec* b : moving) {
        btRigidBody& rb = *b->body;
        if (!rb.isActive()) continue;
        const btVector3 lf = rb.getLinearFactor(), af = rb.getAngularFactor();
        btVector3 v = (rb.getLinearVelocity() + rb.getTotalForce() * (rb.getInvMass() * dt)) * lf;
        btVector3 w = (rb.getAngularVelocity() + rb.getInvInertiaTensorWorld() * rb.getTotalTorque() * dt) * af;
        v *= b->lin_keep;
        w *= b->ang_keep;
        const float w2 = w.length2();
        if (w2 > b->max_angular * b->max_angular) w *= b->max_angular / std::sqrt(w2);
        rb.setLinearVelocity(v);
        rb.setAngularVelocity(w);
        rb.clearForces();
        b->pre_velocity = v;
    }
}

// Per-collider rules inside compound bodies (layers of child colliders) and surface materials.
void Physics::Impl::after_narrowphase() {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int np = m->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!((o0->getUserIndex3() | o1->getUserIndex3()) & kNeedsPoints)) continue;
        const bool mixed = (o0->getUserIndex() == kBodyObj && bodies[size_t(o0->getUserIndex2())]->mixed_layers) ||
                           (o1->getUserIndex() == kBodyObj && bodies[size_t(o1->getUserIndex2())]->mixed_layers);
        int last0 = -2, last1 = -2;
        bool ignored = false;
        float fd = 0, fs = 0, bounce = 0;
        const btRigidBody* r0 = btRigidBody::upcast(o0);
        const btRigidBody* r1 = btRigidBody::upcast(o1);
        for (int j = np - 1; j >= 0; --j) {
            btManifoldPoint& pt = m->getContactPoint(j);
            const int c0 = collider_at(o0, pt.m_index0), c1 = collider_at(o1, pt.m_index1);
            if (c0 < 0 || c1 < 0) {
                m->removeContactPoint(j);
                continue;
            }
            if (c0 != last0 || c1 != last1) {
                last0 = c0;
                last1 = c1;
                const ColliderRec& a = *colliders[size_t(c0)];
                const ColliderRec& b = *colliders[size_t(c1)];
                ignored = mixed && !layers_collide(a.layer, b.layer);
                const PhysicsMaterial& ma = a.comp->material;
                const PhysicsMaterial& mb = b.comp->material;
                const PhysicsCombine fc = stronger(ma.friction_combine, mb.friction_combine);
                fd = combine(fc, ma.dynamic_friction, mb.dynamic_friction);
                fs = combine(fc, ma.static_friction, mb.static_friction);
                bounce = combine(stronger(ma.bounce_combine, mb.bounce_combine), ma.bounciness, mb.bounciness);
            }
            if (ignored) {
                m->removeContactPoint(j);
                continue;
            }
            float friction = fd;
            if (fs != fd) {
                // Surfaces at rest against each other hold with static friction.
                btVector3 v(0, 0, 0);
                if (r0) v += r0->getVelocityInLocalPoint(pt.getPositionWorldOnA() - r0->getCenterOfMassPosition());
                if (r1) v -= r1->getVelocityInLocalPoint(pt.getPositionWorldOnB() - r1->getCenterOfMassPosition());
                const btVector3& nrm = pt.m_normalWorldOnB;
                const btVector3 tangential = v - nrm * v.dot(nrm);
                if (tangential.length2() < 0.01f * 0.01f) friction = fs;
            }
            pt.m_combinedFriction = std::fmax(friction, 0.0f);
            pt.m_combinedRestitution = std::clamp(bounce, 0.0f, 1.0f);
        }
    }
}

void Physics::Impl::before_integrate() {
    for (BodyRec* b : moving) {
        btRigidBody& rb = *b->body;
        if (!rb.isActive()) continue;
        const btVector3 w = rb.getAngularVelocity();
        const float w2 = w.length2();
        if (w2 > b->max_angular * b->max_angular) rb.setAngularVelocity(w * (b->max_angular / std::sqrt(w2)));
    }
}

}  // namespace tg
