// The physics world's public interface: settings, queries and the step.
#include "platform/physics/internal/physics_impl.h"
#include "platform/physics/internal/queries.h"

namespace tg {

GameObject* RaycastHit::body_object() const {
    if (RigidBody* rb = rigidbody.get()) return &rb->object();
    return object.get();
}

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>(*this, world)) {}
// Defaulted here and not in the header because destroying the unique_ptr needs the complete Impl,
// which the header only declares.
Physics::~Physics() = default;

Vec3 Physics::gravity() const { return impl_->gravity; }

void Physics::set_gravity(Vec3 g) {
    if (!is_finite(g)) {
        world_.log().error("Physics: refused a non-finite gravity.");
        return;
    }
    impl_->gravity = g;
    impl_->dyn.setGravity(bt(g));
    // Bodies are made with BT_DISABLE_WORLD_GRAVITY, so the world's setting above never reaches
    // them and each one that uses gravity is given it by hand. Freed slots in the list are null.
    for (auto& b : impl_->bodies)
        if (b && b->use_gravity && !b->kinematic) {
            b->body->setGravity(bt(g));
            // A sleeping body is not integrated, so without this it would hang where it is under
            // the new gravity.
            impl_->wake(*b);
        }
}

float Physics::sleep_threshold() const { return impl_->sleep_energy; }

void Physics::set_sleep_threshold(float e) {
    if (!std::isfinite(e) || e < 0) {
        world_.log().error("Physics: refused a sleep threshold that is not a finite non-negative number.");
        return;
    }
    impl_->sleep_energy = e;
    // The stored value alone does not touch bodies that already exist; apply_mass is run again for
    // each live one.
    for (auto& b : impl_->bodies)
        if (b) impl_->apply_mass(*b);
}

void Physics::ignore_layer_collision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        world_.log().error("Physics: layer collision between " + std::to_string(a) + " and " + std::to_string(b) +
                           " refused: layers are 0 to 31.");
        return;
    }
    // The matrix is kept symmetric, one 32-bit row per layer: ignoring 3 and 5 clears bit 5 of row
    // 3 and bit 3 of row 5. With a equal to b both lines touch the same bit, which does no harm.
    uint32_t* m = impl_->collide_mask;
    const uint32_t before_a = m[a], before_b = m[b];
    if (ignore) {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    // Repeating a setting that already holds changes no bit and so does not mark the matrix dirty.
    if (m[a] != before_a || m[b] != before_b) impl_->matrix_dirty = true;
}

bool Physics::layer_collision_ignored(int a, int b) const {
    // A layer out of range counts as ignored, without a log entry, and never reaches the row
    // lookup or the shift.
    if (a < 0 || a > 31 || b < 0 || b > 31) return true;
    return !impl_->layers_collide(a, b);
}

int Physics::solver_iterations() const { return impl_->dyn.getSolverInfo().m_numIterations; }

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                           QueryTriggers triggers) {
    if (!check_ray(world_.log(), origin, direction, max_distance, "raycast")) return std::nullopt;
    impl_->light_sync();
    // With a unit direction the ray is exactly max_distance long, so a hit fraction turns straight
    // into a distance: fraction 0.25 of a 20 unit ray is 5 units.
    const Vec3 dir = normalized(direction);
    const btVector3 from = bt(origin), to = bt(origin + dir * max_distance);
    RayCallback cb(*impl_, uint32_t(layer_mask), triggers == QueryTriggers::Collide, false);
    impl_->dyn.rayTest(from, to, cb);
    if (cb.hits.empty()) return std::nullopt;
    // Nothing is sorted here, so this relies on the callback, built with false as its last
    // argument, leaving the nearest hit in front.
    const auto& h = cb.hits[0];
    return make_hit(*impl_, h.collider, from.lerp(to, h.fraction), h.normal, h.fraction * max_distance);
}

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                           QueryTriggers triggers, const RigidBody* ignore) {
    // Body ids index the records of one physics world only. A body of another world, or one
    // already removed (its physics_ is null), has no usable id here, so the plain raycast answers
    // instead.
    if (!ignore || ignore->physics_ != this) return raycast(origin, direction, max_distance, layer_mask, triggers);
    if (!check_ray(world_.log(), origin, direction, max_distance, "raycast")) return std::nullopt;
    impl_->light_sync();
    const Vec3 dir = normalized(direction);
    const btVector3 from = bt(origin), to = bt(origin + dir * max_distance);
    RayCallback cb(*impl_, uint32_t(layer_mask), triggers == QueryTriggers::Collide, false);
    cb.ignore_owner = ignore->id_;
    // The objects whose boxes meet the ray's box, each tested in turn: for the short look-ahead of a
    // moving body this costs less than walking the broadphase trees along the ray.
    struct Collect : btBroadphaseAabbCallback {
        std::vector<btCollisionObject*>& out;
        explicit Collect(std::vector<btCollisionObject*>& o) : out(o) {}
        bool process(const btBroadphaseProxy* p) override {
            out.push_back(static_cast<btCollisionObject*>(p->m_clientObject));
            return true;
        }
    };
    // The list belongs to Impl so that its storage is reused from call to call; it must be emptied
    // first, and two of these raycasts cannot share it at the same time.
    auto& candidates = impl_->ray_candidates;
    candidates.clear();
    Collect collect(candidates);
    // The ray may run towards negative axes, so the corners are sorted per axis: from (5,0,0) to
    // (2,0,3) gives the box (2,0,0) to (5,0,3).
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    impl_->broadphase.aabbTest(lo, hi, collect);
    btTransform ft = btTransform::getIdentity(), tt = btTransform::getIdentity();
    ft.setOrigin(from);
    tt.setOrigin(to);
    for (btCollisionObject* o : candidates) {
        // rayTest asks the callback's filter by itself, but rayTestSingle does not, so it has to
        // be asked here before the shape is tested.
        if (!cb.needsCollision(o->getBroadphaseHandle())) continue;
        btCollisionWorld::rayTestSingle(ft, tt, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    }
    if (cb.hits.empty()) return std::nullopt;
    const auto& h = cb.hits[0];
    return make_hit(*impl_, h.collider, from.lerp(to, h.fraction), h.normal, h.fraction * max_distance);
}

std::vector<RaycastHit> Physics::raycast_all(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                             QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    if (!check_ray(world_.log(), origin, direction, max_distance, "raycast_all")) return out;
    impl_->light_sync();
    const Vec3 dir = normalized(direction);
    const btVector3 from = bt(origin), to = bt(origin + dir * max_distance);
    RayCallback cb(*impl_, uint32_t(layer_mask), triggers == QueryTriggers::Collide, true);
    impl_->dyn.rayTest(from, to, cb);
    // Bullet reports hits in the order it visits the objects, not by distance. Hits at equal
    // fractions come out in no particular order.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    for (const auto& h : cb.hits)
        out.push_back(*make_hit(*impl_, h.collider, from.lerp(to, h.fraction), h.normal, h.fraction * max_distance));
    return out;
}

std::optional<RaycastHit> Physics::sphere_cast(Vec3 origin, float radius, Vec3 direction, float max_distance,
                                               int layer_mask, QueryTriggers triggers) {
    if (!check_ray(world_.log(), origin, direction, max_distance, "sphere_cast")) return std::nullopt;
    if (!std::isfinite(radius) || radius <= 0) {
        world_.log().error("Physics: sphere_cast refused a radius that is not a positive finite number.");
        return std::nullopt;
    }
    impl_->light_sync();
    const Vec3 dir = normalized(direction);
    btSphereShape sphere(radius);
    btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
    a.setOrigin(bt(origin));
    b.setOrigin(bt(origin + dir * max_distance));
    SweepCallback cb(*impl_, nullptr, uint32_t(layer_mask), triggers == QueryTriggers::Collide, bt(dir), false);
    impl_->dyn.convexSweepTest(&sphere, a, b, cb);
    // The collider id stays negative when the sweep met nothing.
    if (cb.collider < 0) return std::nullopt;
    // The point comes from the callback, since the contact lies on the surface and not on the path
    // of the centre. The distance is how far the centre travelled: fraction 0.3 of a 10 unit sweep
    // is 3.
    return make_hit(*impl_, cb.collider, cb.point, cb.normal, cb.m_closestHitFraction * max_distance);
}

std::vector<Collider*> Physics::overlap_sphere(Vec3 center, float radius, int layer_mask, QueryTriggers triggers) {
    std::vector<Collider*> out;
    if (!is_finite(center) || !std::isfinite(radius) || radius < 0) {
        world_.log().error("Physics: overlap_sphere refused a non-finite centre or a bad radius.");
        return out;
    }
    impl_->light_sync();
    // A radius of zero is accepted, unlike in sphere_cast, and is tested as a tiny sphere of
    // 0.0001, which makes it a point query.
    btSphereShape sphere(std::fmax(radius, 1e-4f));
    // The probe is never added to the world; it and its shape live on the stack just for this one
    // test.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    btTransform t = btTransform::getIdentity();
    t.setOrigin(bt(center));
    probe.setWorldTransform(t);
    OverlapCallback cb(*impl_, &probe, uint32_t(layer_mask), triggers == QueryTriggers::Collide);
    impl_->dyn.contactTest(&probe, cb);
    for (int id : cb.found) out.push_back(impl_->colliders[size_t(id)]->comp);
    return out;
}

int Physics::body_count() const {
    // Removed records leave null slots for reuse, so the size of the list would count too many.
    return int(std::count_if(impl_->bodies.begin(), impl_->bodies.end(), [](auto& b) { return b != nullptr; }));
}
int Physics::collider_count() const {
    return int(std::count_if(impl_->colliders.begin(), impl_->colliders.end(), [](auto& c) { return c != nullptr; }));
}
int Physics::joint_count() const {
    // A joint counts once its constraint exists, so one just added is left out until it is built.
    // One taken out of the world by parking keeps its constraint and still counts.
    return int(std::count_if(impl_->joints.begin(), impl_->joints.end(), [](auto& j) { return j && j->c; }));
}

const Physics::SyncCounts& Physics::sync_counts() const { return impl_->counts; }

void Physics::physics_step(float dt) {
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Impl& m = *impl_;
    m.step_dt = dt;
    m.full_sync(dt);
    m.settle_broadphase();
    m.in_step = true;
    // Zero substeps makes Bullet advance once by exactly dt, with no time carried over in its own
    // accumulator.
    m.dyn.stepSimulation(dt, 0, dt);
    m.in_step = false;
    m.after_step();
    m.gather_contacts();
    m.check_joints();
    // Delivery comes last, after in_step is cleared and the contacts and joints are dealt with, so
    // callbacks run outside Bullet's step.
    m.deliver();
}

// Events still queued are dropped undelivered.
void Physics::before_clear() { impl_->events.clear(); }

}  // namespace tg
