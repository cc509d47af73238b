// The simulation backend: one Bullet dynamics world per engine world, and the records that tie its
// objects to the engine's components. Every Bullet object is owned here, by unique_ptr inside a record;
// components hold only their record's index.
#include "platform/physics/physics.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <numeric>
#include <string>
#include <unordered_map>

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {

namespace {

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Vec3 tv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quat tq(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
bool finite(const btTransform& t) {
    const btQuaternion q = t.getRotation();
    return finite(t.getOrigin()) && std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) &&
           std::isfinite(q.w());
}

// The pose of an object without its scale, which the simulation applies to shapes instead.
btTransform pose_of(const GameObject& o) { return btTransform(bt(o.rotation()), bt(o.position())); }

Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Kinds of Bullet collision objects, kept in the object's user index; the record index is the second.
enum ObjKind : int { kBodyObj = 1, kColliderObj = 2 };

// Filter categories for pairs of collision objects.
enum Category : int { kDynamic, kKinematic, kStatic, kAttachedTrigger, kStaticTrigger, kController, kCategories };

// Which categories meet at all. Static scenery and kinematic bodies never need contacts between
// themselves; triggers need at least one side that moves.
constexpr bool kMeets[kCategories][kCategories] = {
    //            dyn    kin    stat   atrig  strig  ctrl
    /* dyn   */ {true, true, true, true, true, true},
    /* kin   */ {true, false, false, true, true, false},
    /* stat  */ {true, false, false, true, false, false},
    /* atrig */ {true, true, true, true, true, true},
    /* strig */ {true, true, false, true, false, true},
    /* ctrl  */ {true, false, false, true, true, false},
};

// Bits in a collision object's third user index, refreshed before every step, that let the per-contact
// passes skip the common case: every collider with the default material on one layer, nobody listening.
constexpr int kNeedsPoints = 1;     // per-contact material mixing or child-layer rules
constexpr int kListensTrigger = 2;  // some receiver overrides a trigger callback
constexpr int kListensCollision = 4;
// Bullet multiplies the two sides' frictions and bounciness; with this on every object, two default
// materials (0.6, averaged) come out right without per-contact work.
const float kDefaultFriction = std::sqrt(0.6f);

// Contacts closer than this count as touching for collision callbacks; triggers need a real overlap.
constexpr float kTouchDistance = 0.01f;
// Rays longer than this lose too much precision to be useful; an infinite ray is cut here.
constexpr float kLongestRay = 100000.0f;
// Share of a joint's positional error on its locked and limited degrees corrected in one step.
constexpr float kJointStopErp = 0.8f;

struct ChainLink {
    const GameObject* obj;
    uint32_t version;
};

// Records the object and its ancestors up to (not including) `stop`, with their transform versions.
void record_chain(std::vector<ChainLink>& chain, const GameObject* from, const GameObject* stop) {
    chain.clear();
    for (const GameObject* o = from; o && o != stop; o = o->parent()) chain.push_back({o, o->transform_version()});
}

// 0: nothing changed; 1: some transform changed; 2: the hierarchy changed.
int compare_chain(const std::vector<ChainLink>& chain, const GameObject* from, const GameObject* stop) {
    int result = 0;
    const GameObject* o = from;
    for (const ChainLink& l : chain) {
        if (o != l.obj) return 2;
        if (o->transform_version() != l.version) result = 1;
        o = o->parent();
    }
    return o == stop ? result : 2;
}

std::string who(const GameObject& o) { return "'" + o.path() + "'"; }

float combine(PhysicsCombine mode, float a, float b) {
    switch (mode) {
        case PhysicsCombine::Average: return (a + b) * 0.5f;
        case PhysicsCombine::Minimum: return std::fmin(a, b);
        case PhysicsCombine::Multiply: return a * b;
        case PhysicsCombine::Maximum: return std::fmax(a, b);
    }
    return (a + b) * 0.5f;
}
PhysicsCombine stronger(PhysicsCombine a, PhysicsCombine b) { return int(a) > int(b) ? a : b; }

// A kinematic body reads its target pose from here when the world saves kinematic state, so that the
// simulation derives its velocity from the motion over the step.
struct KinematicMotion : btMotionState {
    btTransform pose = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = pose; }
    void setWorldTransform(const btTransform&) override {}
};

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

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Records

// Rigid bodies come from slabs, so that bodies made one after another lie next to each other in memory
// as they would in a hand-built Bullet scene; the solver and the pair tests walk them every step.
template <class T>
struct SlabDelete;

template <class T>
class Slab {
public:
    Slab() = default;
    Slab(const Slab&) = delete;
    Slab& operator=(const Slab&) = delete;
    template <class... A>
    std::unique_ptr<T, SlabDelete<T>> make(A&&... args);
    void destroy(T* p) {
        p->~T();
        free_.push_back(reinterpret_cast<Slot*>(p));
    }

private:
    struct alignas(16) Slot {
        unsigned char bytes[sizeof(T)];
    };
    static constexpr size_t kChunk = 64;
    std::vector<std::unique_ptr<Slot[]>> chunks_;
    std::vector<Slot*> free_;
};

template <class T>
struct SlabDelete {
    Slab<T>* slab = nullptr;
    void operator()(T* p) const { slab->destroy(p); }
};

template <class T>
template <class... A>
std::unique_ptr<T, SlabDelete<T>> Slab<T>::make(A&&... args) {
    if (free_.empty()) {
        chunks_.push_back(std::make_unique<Slot[]>(kChunk));
        // Handed out from the lowest address up.
        for (size_t i = kChunk; i-- > 0;) free_.push_back(&chunks_.back()[i]);
    }
    Slot* slot = free_.back();
    free_.pop_back();
    return std::unique_ptr<T, SlabDelete<T>>(new (slot) T(std::forward<A>(args)...), SlabDelete<T>{this});
}

struct ColliderRec {
    Collider* comp = nullptr;
    GameObject* obj = nullptr;
    bool controller = false;
    ColliderShape desc;
    Vec3 scale{1, 1, 1};  // the object's lossy scale the shape was built with
    Vec3 own_local_scale{1, 1, 1};
    bool built_convex = false;                // a concave mesh was made convex for a rigid body
    std::shared_ptr<btCollisionShape> shape;  // primitives are shared between colliders of one size
    std::vector<btScalar> verts;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> triangles;
    std::unique_ptr<btTriangleInfoMap> edge_info;
    btTransform offset = btTransform::getIdentity();  // the shape's centre in the object's frame
    float volume = 0;
    int body = -1;
    int child = -1;  // index in the body's collider list (and compound) while attached as a solid
    bool trigger = false;
    bool placed = false;
    int layer = 0;
    btTransform rel = btTransform::getIdentity();           // shape frame in the body object's frame
    btTransform local_in_com = btTransform::getIdentity();  // shape frame in the body's simulated frame
    std::unique_ptr<btCollisionObject> object;              // static, trigger or controller object
    std::vector<ChainLink> chain;
    bool refused_logged = false;
    int bits = 0;  // kNeedsPoints for a non-default material, listener bits for its receivers
    // What the receivers' component lists looked like when their callbacks were last gathered.
    struct ListenCache {
        const void* data = nullptr;
        size_t size = 0;
        uintptr_t hash = 0;
        uint32_t callbacks = 0;
    } own_listen, body_listen;
    uint32_t stamp = 0;
};

struct BodyRec {
    RigidBody* comp = nullptr;
    GameObject* obj = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<KinematicMotion> motion;
    std::unique_ptr<btRigidBody, SlabDelete<btRigidBody>> body;
    std::vector<int> colliders;  // solid colliders, in compound order
    std::vector<int> triggers;
    bool uses_compound = false;
    bool has_shape = false;
    bool mixed_layers = false;
    uint32_t layers = 0, collides = 0;
    Vec3 com;
    btVector3 inertia{1, 1, 1};
    uint32_t com_revision = 0;
    float mass = 1;
    bool kinematic = false;
    bool use_gravity = true;
    int constraints = 0;
    float drag = 0, angular_drag = 0.05f, max_angular = 7;
    float lin_keep = 1, ang_keep = 1;  // this step's drag factors
    std::vector<ChainLink> chain;      // the object and all its ancestors
    int depth = 0;
    bool in_world = false;
    bool frozen = false;
    bool shape_dirty = false;
    int bits_acc = 0;         // its solid colliders' bits, gathered while they are synced
    std::vector<int> joints;  // joints whose own body this is
    btVector3 pre_velocity{0, 0, 0};
    btTransform last_good = btTransform::getIdentity();
};

struct JointRec {
    int id = -1;
    Joint* comp = nullptr;
    GameObject* obj = nullptr;
    std::unique_ptr<btGeneric6DofSpring2Constraint> c;
    std::unique_ptr<btJointFeedback> feedback;
    int own = -1, other = -1;
    // What the constraint was built from; a change rebuilds it.
    RigidBody* built_own = nullptr;
    Ref<RigidBody> own_ref;  // the same, with liveness, for the quick check before every step
    RigidBody* built_other = nullptr;
    bool built_other_live = false;
    Vec3 anchor, axis, secondary, connected_anchor;
    bool auto_anchor = true, collide = false;
    uint32_t own_rev = 0, other_rev = 0;
    btTransform frame_own = btTransform::getIdentity();    // joint frame in the own body object's frame
    btTransform frame_other = btTransform::getIdentity();  // ... in the other object's frame, or the world
    JointAxes axes;
    bool axes_set = false;
    bool breakable = false;
    bool inert_logged = false;
    bool broken = false;
    uint32_t seen_body_epoch = 0, seen_com_epoch = 0;
    Ref<RigidBody> seen_connected;  // the connected_body field as it was last looked at, bit for bit
    bool any_free_spin = false;
    uint32_t stamp = 0;
    Vec3 last_force, last_torque;
};

// ---------------------------------------------------------------------------------------------------
// The Bullet world, with hooks at the points of a step where the engine's rules differ from Bullet's.

class TgDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    TgDynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                    Physics::Impl* impl)
        : btDiscreteDynamicsWorld(d, b, s, c), impl_(impl) {}

protected:
    void predictUnconstraintMotion(btScalar dt) override;
    void performDiscreteCollisionDetection() override;
    void integrateTransforms(btScalar dt) override;
    void solveConstraints(btContactSolverInfo& info) override;

private:
    // Hands each island's joints to the solver. Bullet's own callback searches the whole joint list
    // for every island, which costs islands x joints per step; here the joints are sorted by island
    // once and every island finds its range at once. Islands are batched as Bullet batches them.
    struct IslandSolver : btSimulationIslandManager::IslandCallback {
        TgDynamicsWorld* w = nullptr;
        btContactSolverInfo* info = nullptr;
        std::vector<btTypedConstraint*> joints;  // in island order
        std::vector<int> first, count;           // per island id
        btAlignedObjectArray<btCollisionObject*> batch_bodies;
        btAlignedObjectArray<btPersistentManifold*> batch_manifolds;
        btAlignedObjectArray<btTypedConstraint*> batch_joints;
        void processIsland(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds,
                           int num_manifolds, int island) override;
        void flush();
    };
    IslandSolver islands_;
    Physics::Impl* impl_;
};

struct FilterCallback : btOverlapFilterCallback {
    Physics::Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// ---------------------------------------------------------------------------------------------------

struct Physics::Impl {
    Physics& self;
    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    TgDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config, this};
    FilterCallback filter;
    btSphereShape empty_shape{0.05f};

    Slab<btRigidBody> body_slab;  // before the records, so that it outlives every body made from it
    std::vector<std::unique_ptr<BodyRec>> bodies;
    std::vector<int> free_bodies;
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<int> free_colliders;
    std::vector<std::unique_ptr<JointRec>> joints;
    std::vector<int> free_joints;

    std::vector<BodyRec*> moving;  // dynamic bodies in the world
    std::vector<int> order;        // simulated bodies, parents before children
    bool lists_dirty = true;
    std::vector<int> dirty_bodies;
    std::vector<int> fresh_colliders, fresh_bodies;  // added since the last step
    bool ownership_dirty = false;
    bool matrix_dirty = false;
    // Joints check their bodies again only when some body came, went or moved its centre of mass.
    uint32_t body_epoch = 1;
    uint32_t com_epoch = 1;
    uint32_t sync_stamp = 0;
    bool in_step = false;

    uint32_t collide_mask[32];
    Vec3 gravity{0, -9.81f, 0};
    float sleep_energy = 0.005f;
    int iterations = 6;
    float step_dt = 0.02f;

    // Contact tracking between steps.
    struct PairState {
        uint32_t seen = 0;
        bool trigger = false;
    };
    std::unordered_map<uint64_t, PairState> pairs;
    uint32_t step_id = 0;

    struct RawContact {
        Vec3 on_a, on_b, normal;  // normal from B towards A
        float separation;
    };
    enum class EventKind : uint8_t {
        TriggerEnter,
        TriggerStay,
        TriggerExit,
        CollisionEnter,
        CollisionStay,
        CollisionExit,
        JointBreak
    };
    struct Event {
        EventKind kind;
        Ref<Collider> a, b;
        Ref<GameObject> recv[4];  // a's object, a's body object, b's object, b's body object
        Ref<RigidBody> a_rb, b_rb;
        std::vector<RawContact> contacts;
        Vec3 va, vb;
        Ref<Joint> joint;
        float force = 0;
    };
    std::vector<Event> events;
    bool delivering = false;

    Impl(Physics& s, World& w) : self(s), world(w) {
        for (uint32_t& m : collide_mask) m = 0xffffffffu;
        filter.impl = this;
        dyn.getPairCache()->setOverlapFilterCallback(&filter);
        dyn.setGravity(bt(gravity));
        // Static scenery and triggers are moved by hand; their boxes are refreshed when they move.
        dyn.setForceUpdateAllAabbs(false);
        dyn.getSolverInfo().m_numIterations = iterations;
        gContactAddedCallback = &adjust_internal_edges;
    }

    ~Impl() {
        for (auto& j : joints)
            if (j && j->c) dyn.removeConstraint(j->c.get());
        for (auto& b : bodies)
            if (b && b->in_world) dyn.removeRigidBody(b->body.get());
        for (auto& c : colliders)
            if (c && c->object && c->object->getBroadphaseHandle()) dyn.removeCollisionObject(c->object.get());
        // Components that outlive the physics world must not call into it.
        for (auto& b : bodies)
            if (b && b->comp) b->comp->physics_ = nullptr, b->comp->id_ = -1;
        for (auto& c : colliders)
            if (c && c->comp) c->comp->physics_ = nullptr, c->comp->id_ = -1;
        for (auto& j : joints)
            if (j && j->comp) j->comp->physics_ = nullptr, j->comp->id_ = -1;
    }

    Log& log() { return world.log(); }

    // ---- Tags and filtering

    struct Tag {
        int category;
        uint32_t layers, collides;
        int owner;  // body record, or -1
        bool solid;
    };

    Tag tag_of(const btCollisionObject* o) const {
        const int index = o->getUserIndex2();
        if (o->getUserIndex() == kBodyObj) {
            const BodyRec& b = *bodies[size_t(index)];
            return {b.kinematic ? kKinematic : kDynamic, b.layers, b.collides, index, b.has_shape};
        }
        const ColliderRec& c = *colliders[size_t(index)];
        const int cat = c.controller ? kController
                        : c.trigger  ? (c.body >= 0 ? kAttachedTrigger : kStaticTrigger)
                                     : kStatic;
        return {cat, 1u << c.layer, collide_mask[c.layer], c.body, true};
    }

    bool pair_allowed(const btCollisionObject* o0, const btCollisionObject* o1) const {
        const Tag a = tag_of(o0), b = tag_of(o1);
        if (!a.solid || !b.solid) return false;
        if (a.owner >= 0 && a.owner == b.owner) return false;
        if (!kMeets[a.category][b.category]) return false;
        return (a.layers & b.collides) != 0;
    }

    // The collider a contact or hit on `o` belongs to; `index` is the compound child where there is one.
    int collider_at(const btCollisionObject* o, int index) const {
        const int id = o->getUserIndex2();
        if (o->getUserIndex() != kBodyObj) return id;
        const BodyRec& b = *bodies[size_t(id)];
        if (b.colliders.empty()) return -1;
        if (!b.uses_compound) return b.colliders[0];
        if (index >= 0 && size_t(index) < b.colliders.size()) return b.colliders[size_t(index)];
        return b.colliders[0];
    }

    bool layers_collide(int la, int lb) const { return (collide_mask[la] >> lb) & 1u; }

    // Queries read the collider's current layer and trigger flag, so that a change made by a script in
    // this frame counts even before the next step moves the collider between broadphase groups.
    bool query_accepts(int cid, uint32_t mask, bool triggers) const {
        const ColliderRec& c = *colliders[size_t(cid)];
        if (!((1u << c.obj->layer()) & mask)) return false;
        return triggers || c.controller || !c.comp->is_trigger;
    }

    // ---- Records

    template <class R>
    static int alloc(std::vector<std::unique_ptr<R>>& v, std::vector<int>& free_list) {
        if (!free_list.empty()) {
            const int i = free_list.back();
            free_list.pop_back();
            v[size_t(i)] = std::make_unique<R>();
            return i;
        }
        v.push_back(std::make_unique<R>());
        return int(v.size() - 1);
    }

    // ---- Shapes

    bool refuse(ColliderRec& c, const std::string& what) {
        if (!c.refused_logged)
            log().error("Physics: " + c.comp->type().name() + " of " + who(*c.obj) + " has " + what +
                        "; it takes no part in the simulation.");
        c.refused_logged = true;
        return false;
    }

    // Builds the collider's shape from its settings and its object's scale. False when there is none.
    bool build_shape(ColliderRec& c, bool force_convex) {
        c.desc = c.comp->shape();
        c.own_local_scale = c.obj->local_scale();
        const Vec3 signed_scale = c.obj->lossy_scale();
        c.scale = abs3(signed_scale);
        c.shape.reset();
        c.triangles.reset();
        c.edge_info.reset();
        c.verts.clear();
        c.indices.clear();
        c.built_convex = false;
        c.offset = btTransform::getIdentity();
        const ColliderShape& d = c.desc;
        const Vec3 s = c.scale;
        if (!is_finite(d.center) || !is_finite(d.size) || !std::isfinite(d.radius) || !std::isfinite(d.height))
            return refuse(c, "a non-finite size");
        c.offset.setOrigin(bt(scale(d.center, signed_scale)));
        constexpr float kMin = 1e-4f;
        switch (d.type) {
            case ColliderShape::Type::None: return false;
            case ColliderShape::Type::Box: {
                const Vec3 half = max(scale(abs3(d.size), s) * 0.5f, Vec3{kMin, kMin, kMin});
                c.shape = shared_primitive(ColliderShape::Type::Box, 0, bt(half));
                c.volume = 8 * half.x * half.y * half.z;
                break;
            }
            case ColliderShape::Type::Sphere: {
                const float r = std::fmax(std::fabs(d.radius) * std::fmax(s.x, std::fmax(s.y, s.z)), kMin);
                c.shape = shared_primitive(ColliderShape::Type::Sphere, 0, btVector3(r, 0, 0));
                c.volume = 4.18879f * r * r * r;
                break;
            }
            case ColliderShape::Type::Capsule: {
                const int axis = std::clamp(d.direction, 0, 2);
                const float across = axis == 0   ? std::fmax(s.y, s.z)
                                     : axis == 1 ? std::fmax(s.x, s.z)
                                                 : std::fmax(s.x, s.y);
                const float r = std::fmax(std::fabs(d.radius) * across, kMin);
                const float total = std::fabs(d.height) * s[axis];
                const float cyl = std::fmax(total - 2 * r, 0.0f);
                c.shape = shared_primitive(ColliderShape::Type::Capsule, axis, btVector3(r, cyl, 0));
                c.volume = 3.14159265f * r * r * cyl + 4.18879f * r * r * r;
                break;
            }
            case ColliderShape::Type::Mesh: {
                const Mesh* m = d.mesh;
                if (!m || m->vertices.empty()) return refuse(c, "no mesh");
                const bool convex = d.convex || force_convex;
                if (convex) {
                    auto hull = std::make_unique<btConvexHullShape>();
                    for (const Vec3& v : m->vertices) {
                        if (!is_finite(v)) return refuse(c, "a mesh with non-finite vertices");
                        hull->addPoint(bt(scale(v, signed_scale)), false);
                    }
                    hull->recalcLocalAabb();
                    hull->optimizeConvexHull();
                    hull->setMargin(0.01f);
                    btVector3 lo, hi;
                    hull->getAabb(btTransform::getIdentity(), lo, hi);
                    const btVector3 e = hi - lo;
                    c.volume = std::fmax(e.x() * e.y() * e.z() * 0.5f, 1e-9f);
                    c.shape = std::move(hull);
                    c.built_convex = !d.convex;
                } else {
                    if (m->indices.size() < 3) return refuse(c, "a mesh without triangles");
                    c.verts.reserve(m->vertices.size() * 3);
                    for (const Vec3& v : m->vertices) {
                        if (!is_finite(v)) return refuse(c, "a mesh with non-finite vertices");
                        const Vec3 p = scale(v, signed_scale);
                        c.verts.insert(c.verts.end(), {p.x, p.y, p.z});
                    }
                    // A mirrored object turns its triangles inside out; the edge correction needs their
                    // winding, so mirrored meshes are rewound.
                    const bool mirrored = signed_scale.x * signed_scale.y * signed_scale.z < 0;
                    const size_t n = m->indices.size() / 3 * 3;
                    c.indices.reserve(n);
                    for (size_t i = 0; i < n; i += 3) {
                        const uint32_t a = m->indices[i], b = m->indices[i + 1], e = m->indices[i + 2];
                        if (a >= m->vertices.size() || b >= m->vertices.size() || e >= m->vertices.size())
                            return refuse(c, "a mesh with vertex indices out of range");
                        c.indices.insert(c.indices.end(), {int(a), int(mirrored ? e : b), int(mirrored ? b : e)});
                    }
                    c.triangles = std::make_unique<btTriangleIndexVertexArray>(
                        int(c.indices.size() / 3), c.indices.data(), int(3 * sizeof(int)), int(c.verts.size() / 3),
                        c.verts.data(), int(3 * sizeof(btScalar)));
                    auto tri = std::make_unique<btBvhTriangleMeshShape>(c.triangles.get(), true);
                    c.edge_info = std::make_unique<btTriangleInfoMap>();
                    btGenerateInternalEdgeInfo(tri.get(), c.edge_info.get());
                    c.shape = std::move(tri);
                    c.volume = 0;
                }
                break;
            }
        }
        if (c.controller) {
            // The character's capsule always stands upright.
            auto& cc = static_cast<CharacterController&>(*c.comp);
            if (!std::isfinite(cc.radius) || !std::isfinite(cc.height) || !is_finite(cc.center))
                return refuse(c, "a non-finite size");
        }
        c.shape->setUserIndex(-1);
        return true;
    }

    // Colliders of the same primitive shape and size share one Bullet shape: a track of identical
    // pieces then reads one shape in every contact test, as a hand-built Bullet scene would.
    struct ShapeKey {
        int type, axis;
        float a, b, c;
        auto operator<=>(const ShapeKey&) const = default;
    };
    std::map<ShapeKey, std::weak_ptr<btCollisionShape>> shape_cache;

    std::shared_ptr<btCollisionShape> shared_primitive(ColliderShape::Type type, int axis, btVector3 d) {
        const ShapeKey key{int(type), axis, d.x(), d.y(), d.z()};
        auto it = shape_cache.find(key);
        if (it != shape_cache.end())
            if (auto shape = it->second.lock()) return shape;
        std::shared_ptr<btCollisionShape> shape;
        switch (type) {
            case ColliderShape::Type::Box: shape = std::make_shared<btBoxShape>(d); break;
            case ColliderShape::Type::Sphere: shape = std::make_shared<btSphereShape>(d.x()); break;
            default:
                if (axis == 0)
                    shape = std::make_shared<btCapsuleShapeX>(d.x(), d.y());
                else if (axis == 1)
                    shape = std::make_shared<btCapsuleShape>(d.x(), d.y());
                else
                    shape = std::make_shared<btCapsuleShapeZ>(d.x(), d.y());
                break;
        }
        if (shape_cache.size() > 256) std::erase_if(shape_cache, [](const auto& e) { return e.second.expired(); });
        shape_cache[key] = shape;
        return shape;
    }

    bool concave(const ColliderRec& c) const {
        return c.shape && c.shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
    }

    // ---- Placement of colliders

    btTransform collider_world(const ColliderRec& c) const {
        if (c.controller) {
            btTransform t = btTransform::getIdentity();
            t.setOrigin(bt(c.obj->position()) + quatRotate(bt(c.obj->rotation()), c.offset.getOrigin()));
            return t;
        }
        return pose_of(*c.obj) * c.offset;
    }

    int find_owner(const ColliderRec& c) const {
        if (c.controller) return -1;
        for (const GameObject* o = c.obj; o; o = o->parent())
            for (Component* comp : o->components())
                if (auto* rb = dynamic_cast<RigidBody*>(comp))
                    if (rb->id_ >= 0 && rb->physics_ == &self) return rb->id_;
        return -1;
    }

    void update_rel(ColliderRec& c) {
        const BodyRec& b = *bodies[size_t(c.body)];
        c.rel = pose_of(*b.obj).inverse() * pose_of(*c.obj) * c.offset;
        btTransform com = btTransform::getIdentity();
        com.setOrigin(bt(b.com));
        c.local_in_com = com.inverse() * c.rel;
    }

    void make_object(ColliderRec& c, int id) {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setCollisionShape(c.shape.get());
        int flags = 0;
        if (c.controller)
            flags = btCollisionObject::CF_KINEMATIC_OBJECT;
        else if (c.body >= 0)
            flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
        else
            flags = btCollisionObject::CF_STATIC_OBJECT | (c.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
        if (concave(c)) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        c.object->setCollisionFlags(flags);
        c.object->setUserIndex(kColliderObj);
        c.object->setUserIndex2(id);
        c.object->setUserIndex3(c.bits);
        c.object->setFriction(kDefaultFriction);
        c.object->setRestitution(0);
        if (c.body >= 0)
            c.object->setWorldTransform(bodies[size_t(c.body)]->body->getWorldTransform() * c.local_in_com);
        else
            c.object->setWorldTransform(collider_world(c));
        // Moving objects keep their boxes current every step; scenery is refreshed by hand when moved.
        c.object->setActivationState(c.body >= 0 || c.controller ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        dyn.addCollisionObject(c.object.get(), 1, -1);
        proxy_added();
    }

    // Bullet's box tree puts each new box beside its nearest one, so boxes added in a spatial order (a
    // row of crates, a grid) grow a chain as deep as their number and every insert walks it. A large
    // load is kept near n log n by rebuilding the tree of new boxes top-down now and then, and by
    // moving resting boxes into the tree of fixed ones in a scrambled order (see settle_broadphase).
    int inserted_since_balance = 0;
    void proxy_added() {
        const int leaves = broadphase.m_sets[0].m_leaves;
        if (++inserted_since_balance < std::max(1024, int(std::sqrt(32.0 * leaves)))) return;
        inserted_since_balance = 0;
        broadphase.m_sets[0].optimizeTopDown(8);
    }

    // Does before a step what the broadphase's next pass would do with the boxes that did not move
    // (move them from the tree of new boxes to the fixed one), when they are many, visiting them by
    // steps of the golden ratio of their number, which spreads the inserts evenly at every scale.
    void settle_broadphase() {
        constexpr int kStages = btDbvtBroadphase::STAGECOUNT;
        const int next = (broadphase.m_stageCurrent + 1) % kStages;
        std::vector<btDbvtProxy*> list;
        for (btDbvtProxy* p = broadphase.m_stageRoots[next]; p; p = p->links[1]) list.push_back(p);
        const size_t n = list.size();
        if (n < 1024) return;
        size_t stride = size_t(double(n) * 0.6180339887) | 1;
        while (std::gcd(stride, n) != 1) stride += 2;
        broadphase.m_stageRoots[next] = nullptr;
        btDbvtProxy*& fixed = broadphase.m_stageRoots[kStages];
        for (size_t k = 0, i = 0; k < n; ++k, i = (i + stride) % n) {
            btDbvtProxy* p = list[i];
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

    void unplace(ColliderRec& c, int id) {
        if (c.object) {
            dyn.removeCollisionObject(c.object.get());
            c.object.reset();
        }
        if (c.body >= 0 && c.placed) {
            BodyRec& b = *bodies[size_t(c.body)];
            auto& list = c.trigger ? b.triggers : b.colliders;
            std::erase(list, id);
            if (!c.trigger) mark_dirty(c.body);
        }
        c.body = -1;
        c.placed = false;
    }

    // Puts the collider where it belongs now: into the nearest body's compound, onto it as a moving
    // trigger, or into the scenery.
    void place(int id) {
        ColliderRec& c = *colliders[size_t(id)];
        const int owner = find_owner(c);
        const bool trig = c.controller || c.comp->is_trigger;
        if (c.placed && owner == c.body && trig == c.trigger) return;
        unplace(c, id);
        if (!c.shape) return;
        // A triangle mesh cannot move; under a body the mesh's hull stands in for it.
        if (owner >= 0 && concave(c)) {
            log().warning("Physics: MeshCollider of " + who(*c.obj) +
                          " is concave but belongs to a rigid body; its convex hull is used.");
            if (!build_shape(c, true)) return;
        } else if (owner < 0 && c.built_convex) {
            if (!build_shape(c, false)) return;
        }
        c.trigger = trig;
        c.layer = c.obj->layer();
        c.body = owner;
        c.placed = true;
        if (owner >= 0) {
            BodyRec& b = *bodies[size_t(owner)];
            update_rel(c);
            if (trig) {
                b.triggers.push_back(id);
                make_object(c, id);
            } else {
                b.colliders.push_back(id);
                mark_dirty(owner);
            }
            record_chain(c.chain, c.obj, b.obj);
        } else {
            make_object(c, id);
            record_chain(c.chain, c.obj, nullptr);
        }
    }

    // ---- Bodies

    void body_masks(BodyRec& b) {
        b.layers = 0;
        b.collides = 0;
        for (int id : b.colliders) {
            const int l = colliders[size_t(id)]->layer;
            b.layers |= 1u << l;
            b.collides |= collide_mask[l];
        }
        b.mixed_layers = std::popcount(b.layers) > 1;
    }

    void apply_mass(BodyRec& b) {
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
        // Jointed bodies (wheels, track links) are left to their joints.
        float thinnest = 0;
        if (!b.kinematic && b.joints.empty() && rb.getCollisionShape()) {
            btVector3 lo, hi;
            btTransform identity;
            identity.setIdentity();
            rb.getCollisionShape()->getAabb(identity, lo, hi);
            const btVector3 half = (hi - lo) * 0.5f;
            thinnest = std::fmin(half.x(), std::fmin(half.y(), half.z()));
        }
        rb.setCcdMotionThreshold(thinnest > 0 ? thinnest : 0);
        rb.setCcdSweptSphereRadius(thinnest > 0 ? 0.9f * thinnest : 0);
        // The sleep rule is an energy per unit mass: |v| below sqrt(2E), |w| below sqrt(2E m / I).
        const float lin = std::sqrt(2 * sleep_energy);
        const float imax = std::fmax(b.inertia.x(), std::fmax(b.inertia.y(), b.inertia.z()));
        const float ang = imax > 0 ? std::sqrt(2 * sleep_energy * b.mass / imax) : lin;
        rb.setSleepingThresholds(lin, ang);
        apply_constraints(b);
    }

    void apply_constraints(BodyRec& b) {
        const int f = b.constraints;
        b.body->setLinearFactor(btVector3(f & 2 ? 0 : 1, f & 4 ? 0 : 1, f & 8 ? 0 : 1));
        b.body->setAngularFactor(btVector3(f & 16 ? 0 : 1, f & 32 ? 0 : 1, f & 64 ? 0 : 1));
    }

    void add_to_world(BodyRec& b) {
        if (b.in_world || b.frozen) return;
        dyn.addRigidBody(b.body.get(), 1, -1);
        proxy_added();
        b.in_world = true;
        lists_dirty = true;
    }
    void remove_from_world(BodyRec& b) {
        if (!b.in_world) return;
        dyn.removeRigidBody(b.body.get());
        b.in_world = false;
        lists_dirty = true;
    }

    // Rebuilds the body's shape, centre of mass and inertia from its colliders.
    void rebuild_body(BodyRec& b) {
        b.shape_dirty = false;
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
        for (int id : b.triggers) {
            ColliderRec& c = *colliders[size_t(id)];
            if (c.object) c.object->setWorldTransform(t * c.local_in_com);
        }
    }

    void refresh_lists() {
        if (!lists_dirty) return;
        lists_dirty = false;
        moving.clear();
        order.clear();
        for (size_t i = 0; i < bodies.size(); ++i) {
            BodyRec* b = bodies[i].get();
            if (!b || !b->in_world) continue;
            order.push_back(int(i));
            if (!b->kinematic) moving.push_back(b);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return bodies[size_t(x)]->depth < bodies[size_t(y)]->depth; });
    }

    // ---- Structural sync, cheap when nothing changed; queries run it too.

    void mark_dirty(int body_id) {
        BodyRec& b = *bodies[size_t(body_id)];
        if (!b.shape_dirty) dirty_bodies.push_back(body_id);
        b.shape_dirty = true;
    }

    // Before a query or a force: settings made right after adding a component count at once, not only
    // from the next step on.
    void light_sync() {
        if (in_step) return;
        if (!fresh_colliders.empty() || !fresh_bodies.empty()) {
            const auto fc = std::move(fresh_colliders);
            const auto fb = std::move(fresh_bodies);
            fresh_colliders.clear();
            fresh_bodies.clear();
            for (int id : fc)
                if (colliders[size_t(id)]) sync_collider(id);
            for (int id : fb)
                if (BodyRec* b = bodies[size_t(id)].get()) sync_body(*b, id, step_dt);
        }
        structural_sync();
    }

    void structural_sync() {
        if (in_step) return;
        if (ownership_dirty) {
            ownership_dirty = false;
            for (size_t i = 0; i < colliders.size(); ++i)
                if (colliders[i]) place(int(i));
        }
        while (!dirty_bodies.empty()) {
            const int id = dirty_bodies.back();
            dirty_bodies.pop_back();
            if (bodies[size_t(id)] && bodies[size_t(id)]->shape_dirty) rebuild_body(*bodies[size_t(id)]);
        }
        if (matrix_dirty) {
            matrix_dirty = false;
            for (auto& b : bodies)
                if (b) body_masks(*b);
            // Pairs the broadphase turned away before may meet now: every proxy is made again.
            btCollisionObjectArray& objs = dyn.getCollisionObjectArray();
            for (int i = 0; i < objs.size(); ++i) dyn.refreshBroadphaseProxy(objs[i]);
        }
    }

    // Declarations of the rest; definitions follow the struct.
    int add_body(RigidBody& rb);
    void remove_body(int id);
    int add_collider(Collider& c);
    void remove_collider(int id);
    int add_joint(Joint& j);
    void remove_joint(int id);
    void release_constraint(JointRec& j);
    void drop_pairs_of(int collider_id);
    void full_sync(float dt);
    void sync_collider(int id);
    void sync_body(BodyRec& b, int id, float dt);
    void sync_joint(JointRec& j, int id);
    void finish_joint_sync(JointRec& j);
    void sync_joint_frames(JointRec& j);
    bool build_joint(JointRec& j);
    void apply_axes(JointRec& j);
    void before_solve(float dt);
    void after_narrowphase();
    void before_integrate();
    void after_step();
    void gather_contacts();
    void check_joints();
    void deliver();
    void deliver_event(Event& e);
    void queue_pair_event(EventKind kind, int ca, int cb, std::vector<RawContact>* contacts);
    int collider_bits(const ColliderRec& c) const;
    void wake(BodyRec& b) { b.body->activate(true); }
    BodyRec* body_of(const RigidBody& rb) {
        return rb.physics_ == &self && rb.id_ >= 0 ? bodies[size_t(rb.id_)].get() : nullptr;
    }
    Vec3 world_com(const BodyRec& b) const { return tv(b.body->getCenterOfMassPosition()); }
};

// ---------------------------------------------------------------------------------------------------
// Hooks inside a Bullet step

void TgDynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    impl_->before_solve(dt);
    btDiscreteDynamicsWorld::predictUnconstraintMotion(dt);
}

void TgDynamicsWorld::performDiscreteCollisionDetection() {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    impl_->after_narrowphase();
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

void TgDynamicsWorld::IslandSolver::processIsland(btCollisionObject** bodies, int num_bodies,
                                                  btPersistentManifold** manifolds, int num_manifolds, int island) {
    btConstraintSolver* solver = w->m_constraintSolver;
    if (island < 0) {
        // Islands are not split: everything at once.
        solver->solveGroup(bodies, num_bodies, manifolds, num_manifolds, joints.empty() ? nullptr : joints.data(),
                           int(joints.size()), *info, w->getDebugDrawer(), w->getDispatcher());
        return;
    }
    const bool known = size_t(island) < count.size();
    const int n = known ? count[size_t(island)] : 0;
    btTypedConstraint** start = n ? joints.data() + first[size_t(island)] : nullptr;
    if (info->m_minimumSolverBatchSize <= 1) {
        solver->solveGroup(bodies, num_bodies, manifolds, num_manifolds, start, n, *info, w->getDebugDrawer(),
                           w->getDispatcher());
        return;
    }
    for (int i = 0; i < num_bodies; ++i) batch_bodies.push_back(bodies[i]);
    for (int i = 0; i < num_manifolds; ++i) batch_manifolds.push_back(manifolds[i]);
    for (int i = 0; i < n; ++i) batch_joints.push_back(start[i]);
    if (batch_joints.size() + batch_manifolds.size() > info->m_minimumSolverBatchSize) flush();
}

void TgDynamicsWorld::IslandSolver::flush() {
    if (!w) return;
    w->m_constraintSolver->solveGroup(batch_bodies.size() ? &batch_bodies[0] : nullptr, batch_bodies.size(),
                                      batch_manifolds.size() ? &batch_manifolds[0] : nullptr, batch_manifolds.size(),
                                      batch_joints.size() ? &batch_joints[0] : nullptr, batch_joints.size(), *info,
                                      w->getDebugDrawer(), w->getDispatcher());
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

// ---------------------------------------------------------------------------------------------------
// Adding and removing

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
    structural_sync();
    return id;
}

void Physics::Impl::remove_body(int id) {
    BodyRec& b = *bodies[size_t(id)];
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
    if (build_shape(c, false)) place(id);
    fresh_colliders.push_back(id);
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
    if (j.c) dyn.removeConstraint(j.c.get());
    j.c.reset();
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

int Physics::Impl::collider_bits(const ColliderRec& c) const {
    constexpr uint32_t kTrigger = (1u << uint32_t(Callback::TriggerEnter)) | (1u << uint32_t(Callback::TriggerStay)) |
                                  (1u << uint32_t(Callback::TriggerExit));
    constexpr uint32_t kCollision = (1u << uint32_t(Callback::CollisionEnter)) |
                                    (1u << uint32_t(Callback::CollisionStay)) |
                                    (1u << uint32_t(Callback::CollisionExit));
    // The callbacks of an object's components, gathered again only when its component list changed.
    auto gather = [](const GameObject& o, ColliderRec::ListenCache& cache) {
        const auto list = o.components();
        uintptr_t hash = 0;
        for (Component* comp : list) hash = hash * 31 + reinterpret_cast<uintptr_t>(comp);
        if (cache.data != list.data() || cache.size != list.size() || cache.hash != hash) {
            cache.data = list.data();
            cache.size = list.size();
            cache.hash = hash;
            cache.callbacks = 0;
            for (Component* comp : list) cache.callbacks |= comp->type().callbacks();
        }
        return cache.callbacks;
    };
    auto& cc = const_cast<ColliderRec&>(c);
    uint32_t callbacks = gather(*c.obj, cc.own_listen);
    if (c.body >= 0) {
        const GameObject* bo = bodies[size_t(c.body)]->obj;
        if (bo != c.obj) callbacks |= gather(*bo, cc.body_listen);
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

uint64_t pair_key(int a, int b) {
    const uint32_t lo = uint32_t(std::min(a, b)), hi = uint32_t(std::max(a, b));
    return (uint64_t(hi) << 32) | lo;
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

// ---------------------------------------------------------------------------------------------------
// Before every step: settings and transforms that scripts changed since the last one.

void Physics::Impl::sync_collider(int id) {
    ColliderRec& c = *colliders[size_t(id)];
    c.bits = collider_bits(c);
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
        }
    }
    if (c.placed) {
        const GameObject* stop = c.body >= 0 ? bodies[size_t(c.body)]->obj : nullptr;
        const int changed = compare_chain(c.chain, c.obj, stop);
        if (changed == 2) {
            ownership_dirty = true;
        } else if (changed == 1) {
            if (!(abs3(c.obj->lossy_scale()) == c.scale)) rebuild = true;
            if (c.body >= 0) {
                BodyRec& b = *bodies[size_t(c.body)];
                update_rel(c);
                if (c.trigger) {
                    if (c.object) c.object->setWorldTransform(b.body->getWorldTransform() * c.local_in_com);
                } else if (b.uses_compound && c.child >= 0) {
                    b.compound->updateChildTransform(c.child, c.local_in_com, true);
                } else {
                    mark_dirty(c.body);
                }
            } else if (c.object) {
                c.object->setWorldTransform(collider_world(c));
                dyn.updateSingleAabb(c.object.get());
            }
            record_chain(c.chain, c.obj, stop);
        }
    } else if (!c.shape) {
        // Without a shape there is nothing to place until the settings change.
        if (!rebuild) return;
    }
    if (!rebuild) return;
    // Keep the old shape alive until nothing refers to it any more.
    std::shared_ptr<btCollisionShape> old = std::move(c.shape);
    auto old_tri = std::move(c.triangles);
    auto old_verts = std::move(c.verts);
    auto old_idx = std::move(c.indices);
    auto old_info = std::move(c.edge_info);
    const int owner = c.body;
    const bool was_placed = c.placed;
    unplace(c, id);
    c.refused_logged = false;
    if (build_shape(c, owner >= 0 && desc.type == ColliderShape::Type::Mesh)) place(id);
    if (owner >= 0 && was_placed && bodies[size_t(owner)]->shape_dirty) rebuild_body(*bodies[size_t(owner)]);
    if (c.body >= 0 && bodies[size_t(c.body)]->shape_dirty) rebuild_body(*bodies[size_t(c.body)]);
}

void Physics::Impl::sync_body(BodyRec& b, int id, float dt) {
    RigidBody& rb = *b.comp;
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
    iterations = std::max(iterations, std::clamp(rb.solver_iterations, 1, 255));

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
    const int changed = compare_chain(b.chain, b.obj, nullptr);
    if (changed != 0) {
        btTransform com = btTransform::getIdentity();
        com.setOrigin(bt(b.com));
        const btTransform t = pose_of(*b.obj) * com;
        if (b.kinematic) {
            if (b.motion) b.motion->pose = t;
        } else {
            b.body->setWorldTransform(t);
            b.body->setInterpolationWorldTransform(t);
            b.last_good = t;
            wake(b);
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
    fresh_colliders.clear();
    fresh_bodies.clear();
    structural_sync();
    ++sync_stamp;
    iterations = 1;
    // Body by body, with its colliders and joints, so that each object's memory is visited once.
    // A sync may change these lists under the loop; whatever it skips is caught by the passes after.
    for (size_t i = 0; i < bodies.size(); ++i) {
        BodyRec* b = bodies[i].get();
        if (!b) continue;
        for (size_t k = 0; k < b->colliders.size() + b->triggers.size(); ++k) {
            const int cid = k < b->colliders.size() ? b->colliders[k] : b->triggers[k - b->colliders.size()];
            if (ColliderRec* c = colliders[size_t(cid)].get(); c && c->stamp != sync_stamp) {
                c->stamp = sync_stamp;
                sync_collider(cid);
            }
        }
        sync_body(*b, int(i), dt);
        for (size_t k = 0; k < b->joints.size(); ++k) {
            const int jid = b->joints[k];
            if (JointRec* j = joints[size_t(jid)].get(); j && j->stamp != sync_stamp) {
                j->stamp = sync_stamp;
                sync_joint(*j, jid);
            }
        }
    }
    for (size_t i = 0; i < colliders.size(); ++i)
        if (ColliderRec* c = colliders[i].get(); c && c->stamp != sync_stamp) {
            c->stamp = sync_stamp;
            sync_collider(int(i));
        }
    structural_sync();
    if (bodies.empty()) iterations = 6;
    dyn.getSolverInfo().m_numIterations = iterations;
    for (size_t i = 0; i < joints.size(); ++i)
        if (JointRec* j = joints[i].get(); j && j->stamp != sync_stamp) {
            j->stamp = sync_stamp;
            sync_joint(*j, int(i));
        }
    refresh_lists();
}

// ---------------------------------------------------------------------------------------------------
// Joints. Every joint is a six-degree-of-freedom constraint between the joint's own body (A) and the
// connected body (B, or the world), in a frame whose X axis is the joint axis; hinge, fixed and
// configurable joints differ only in which degrees are locked, limited, sprung or driven. With the own
// body as A, Bullet's angles are the own body's turn relative to the connected one.

namespace {
RigidBody* registered_body(GameObject& o, const Physics* p) {
    for (RigidBody* rb : o.get_all<RigidBody>())
        if (rb->enabled()) return rb;
    (void)p;
    return nullptr;
}
}  // namespace

bool Physics::Impl::build_joint(JointRec& j) {
    release_constraint(j);
    Joint& comp = *j.comp;
    RigidBody* own = registered_body(*j.obj, &self);
    if (own && !body_of(*own)) own = nullptr;
    RigidBody* other = comp.connected_body.get();
    j.built_own = own;
    j.own_ref = Ref<RigidBody>(own);
    j.built_other = other;
    j.built_other_live = other && body_of(*other);
    j.anchor = comp.anchor;
    j.axis = comp.axis;
    j.secondary = comp.secondary_axis();
    j.auto_anchor = comp.auto_configure_connected_anchor;
    j.collide = comp.enable_collision;
    j.axes_set = false;
    auto inert = [&](const std::string& why) {
        if (!j.inert_logged)
            log().error("Physics: " + comp.type().name() + " of " + who(*j.obj) + " " + why + "; it does nothing.");
        j.inert_logged = true;
        j.connected_anchor = comp.connected_anchor;
        return false;
    };
    BodyRec* bo = own ? body_of(*own) : nullptr;
    if (!bo) return inert("needs an enabled RigidBody on its own object");
    BodyRec* bc = nullptr;
    if (other) {
        bc = body_of(*other);
        if (!bc) return inert("is connected to a RigidBody that is not simulated");
        if (bc == bo) return inert("is connected to its own body");
    }
    if (!is_finite(comp.anchor) || !is_finite(comp.axis) || !is_finite(comp.connected_anchor) ||
        !is_finite(j.secondary))
        return inert("has a non-finite anchor or axis");
    const Vec3 ax = normalized(j.obj->transform_direction(comp.axis));
    if (length_sq(ax) < 0.5f) return inert("has a zero axis");
    btVector3 x = bt(ax), y, z;
    Vec3 sec = j.obj->transform_direction(j.secondary);
    sec = sec - ax * dot(sec, ax);
    if (length_sq(sec) > 1e-8f) {
        y = bt(normalized(sec));
        z = x.cross(y);
    } else {
        btPlaneSpace1(x, y, z);
    }
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    const btTransform world_frame(basis, bt(j.obj->transform_point(comp.anchor)));
    j.frame_own = pose_of(*j.obj).inverse() * world_frame;
    btTransform other_world = world_frame;
    if (!comp.auto_configure_connected_anchor)
        other_world.setOrigin(bc ? bt(bc->obj->transform_point(comp.connected_anchor)) : bt(comp.connected_anchor));
    else
        comp.connected_anchor =
            bc ? bc->obj->inverse_transform_point(tv(world_frame.getOrigin())) : tv(world_frame.getOrigin());
    j.connected_anchor = comp.connected_anchor;
    j.frame_other = bc ? pose_of(*bc->obj).inverse() * other_world : other_world;

    auto com_of = [](const BodyRec& b) {
        btTransform t = btTransform::getIdentity();
        t.setOrigin(bt(b.com));
        return t.inverse();
    };
    const btTransform frame_a = com_of(*bo) * j.frame_own;
    const btTransform frame_b = bc ? com_of(*bc) * j.frame_other : j.frame_other;
    btRigidBody& body_b = bc ? *bc->body : btTypedConstraint::getFixedBody();
    j.c = std::make_unique<btGeneric6DofSpring2Constraint>(*bo->body, body_b, frame_a, frame_b, RO_XYZ);
    j.own = bo->comp->id_;
    j.other = bc ? bc->comp->id_ : -1;
    bo->joints.push_back(j.id);
    // Jointed bodies move with their chain, which the sweep below would catch on its neighbours.
    bo->body->setCcdMotionThreshold(0);
    if (bc) bc->body->setCcdMotionThreshold(0);
    j.own_rev = bo->com_revision;
    j.other_rev = bc ? bc->com_revision : 0;
    j.seen_com_epoch = com_epoch;
    j.breakable = std::isfinite(comp.break_force) || std::isfinite(comp.break_torque) || j.feedback != nullptr;
    if (j.breakable) {
        j.feedback = std::make_unique<btJointFeedback>();
        j.c->setJointFeedback(j.feedback.get());
    }
    apply_axes(j);
    dyn.addConstraint(j.c.get(), !comp.enable_collision);
    wake(*bo);
    if (bc) wake(*bc);
    j.inert_logged = false;
    return true;
}

void Physics::Impl::apply_axes(JointRec& j) {
    JointAxes a;
    j.comp->describe_axes(a);
    btGeneric6DofSpring2Constraint& c = *j.c;
    if (!j.axes_set || !(a == j.axes)) {
        for (int i = 0; i < 6; ++i) {
            const JointAxis& d = a.dof[i];
            float lo = 0, hi = 0;
            if (d.motion == JointMotion::Limited)
                lo = std::fmin(d.low, d.high), hi = std::fmax(d.low, d.high);
            else if (d.motion == JointMotion::Free)
                lo = 1, hi = -1;
            c.setLimit(i, lo, hi);
            // Bullet corrects a locked or limited degree's drift by a fifth of it per step by default.
            // Long chains of joints (a track belt of forty links a side) then stretch under load faster
            // than that pulls them together; most of the error is taken back in one step instead.
            c.setParam(BT_CONSTRAINT_STOP_ERP, kJointStopErp, i);
            c.enableSpring(i, d.spring);
            if (d.spring) {
                c.setStiffness(i, std::fmax(d.stiffness, 0.0f));
                c.setDamping(i, std::fmax(d.damping, 0.0f));
                c.setEquilibriumPoint(i, d.target);
            }
            c.enableMotor(i, d.motor);
            if (d.motor) {
                c.setTargetVelocity(i, d.motor_velocity);
                c.setMaxMotorForce(i, std::fmax(d.motor_force, 0.0f));
            }
        }
        j.axes = a;
        j.axes_set = true;
        j.any_free_spin = false;
        for (int i = 3; i < 6; ++i) j.any_free_spin |= a.dof[i].motor && a.dof[i].free_spin;
        if (j.own >= 0) wake(*bodies[size_t(j.own)]);
        if (j.other >= 0) wake(*bodies[size_t(j.other)]);
    }
    // A free-spinning motor drives up to its speed but never holds the joint back above it.
    for (int i = 3; i < 6 && j.any_free_spin; ++i) {
        const JointAxis& d = a.dof[i];
        if (!d.motor || !d.free_spin) continue;
        c.calculateTransforms();
        const btVector3 axis = c.getAxis(i - 3);
        const btVector3 wa = j.other >= 0 ? bodies[size_t(j.other)]->body->getAngularVelocity() : btVector3(0, 0, 0);
        const float rel = (bodies[size_t(j.own)]->body->getAngularVelocity() - wa).dot(axis);
        const bool braking = d.motor_velocity >= 0 ? rel >= d.motor_velocity : rel <= d.motor_velocity;
        c.enableMotor(i, !braking);
    }
}

void Physics::Impl::sync_joint(JointRec& j, int id) {
    (void)id;
    Joint& comp = *j.comp;
    if (j.broken) return;
    // The quick path: no body came or went and the settings that shape the joint are as they were.
    if (j.c && j.seen_body_epoch == body_epoch &&
        std::memcmp(static_cast<const void*>(&j.seen_connected), static_cast<const void*>(&comp.connected_body),
                    sizeof(Ref<RigidBody>)) == 0 &&
        comp.anchor == j.anchor && comp.axis == j.axis && comp.auto_configure_connected_anchor == j.auto_anchor &&
        comp.enable_collision == j.collide &&
        (comp.auto_configure_connected_anchor || comp.connected_anchor == j.connected_anchor) &&
        comp.secondary_axis() == j.secondary) {
        finish_joint_sync(j);
        return;
    }
    j.seen_body_epoch = body_epoch;
    j.seen_connected = comp.connected_body;
    RigidBody* own = j.own_ref.get();
    if (!own || !body_of(*own)) {
        own = registered_body(*j.obj, &self);
        if (own && !body_of(*own)) own = nullptr;
    }
    RigidBody* other = comp.connected_body.get();
    const bool other_live = other && body_of(*other);
    const bool inputs_changed =
        own != j.built_own || other != j.built_other || other_live != j.built_other_live ||
        !(comp.anchor == j.anchor) || !(comp.axis == j.axis) || !(comp.secondary_axis() == j.secondary) ||
        comp.auto_configure_connected_anchor != j.auto_anchor || comp.enable_collision != j.collide ||
        (!comp.auto_configure_connected_anchor && !(comp.connected_anchor == j.connected_anchor));
    if (inputs_changed) {
        // A connected body that went away leaves the joint without a partner: it stops acting rather
        // than pinning its body to the world.
        if (j.built_other && !other && own == j.built_own) {
            release_constraint(j);
            j.built_other = nullptr;
            j.built_other_live = false;
            return;
        }
        build_joint(j);
        return;
    }
    if (!j.c) return;
    finish_joint_sync(j);
}

void Physics::Impl::finish_joint_sync(JointRec& j) {
    Joint& comp = *j.comp;
    const bool breakable = std::isfinite(comp.break_force) || std::isfinite(comp.break_torque);
    if (breakable && !j.feedback) {
        j.feedback = std::make_unique<btJointFeedback>();
        j.c->setJointFeedback(j.feedback.get());
    }
    j.breakable = j.feedback != nullptr;
    if (j.seen_com_epoch != com_epoch) sync_joint_frames(j);
    apply_axes(j);
    if (j.feedback) *j.feedback = btJointFeedback();
}

void Physics::Impl::sync_joint_frames(JointRec& j) {
    j.seen_com_epoch = com_epoch;
    BodyRec& bo = *bodies[size_t(j.own)];
    BodyRec* bc = j.other >= 0 ? bodies[size_t(j.other)].get() : nullptr;
    if (bo.com_revision != j.own_rev || (bc && bc->com_revision != j.other_rev)) {
        auto com_of = [](const BodyRec& b) {
            btTransform t = btTransform::getIdentity();
            t.setOrigin(bt(b.com));
            return t.inverse();
        };
        j.c->setFrames(com_of(bo) * j.frame_own, bc ? com_of(*bc) * j.frame_other : j.frame_other);
        j.own_rev = bo.com_revision;
        j.other_rev = bc ? bc->com_revision : 0;
    }
}

void Physics::Impl::check_joints() {
    for (auto& jp : joints) {
        if (!jp || !jp->c || !jp->feedback) continue;
        JointRec& j = *jp;
        const BodyRec& bo = *bodies[size_t(j.own)];
        const btVector3 f = j.feedback->m_appliedForceBodyA;
        const btVector3 anchor = bo.body->getWorldTransform() * j.c->getFrameOffsetA().getOrigin();
        const btVector3 r = anchor - bo.body->getCenterOfMassPosition();
        const btVector3 torque = j.feedback->m_appliedTorqueBodyA - r.cross(f);
        j.last_force = tv(f);
        j.last_torque = tv(torque);
        const float force = f.length();
        if (force > j.comp->break_force || torque.length() > j.comp->break_torque) {
            Event e;
            e.kind = EventKind::JointBreak;
            e.joint = Ref<Joint>(j.comp);
            e.recv[0] = Ref<GameObject>(j.obj);
            e.force = force;
            events.push_back(std::move(e));
            release_constraint(j);
            // Stays inert until the component is destroyed after its callbacks.
            j.broken = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// After every step: faults, poses back to the objects, contacts.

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
        if (!parent) {
            b.obj->set_position_and_rotation(pos, rot);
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
            b.obj->set_local_position(local);
            b.obj->set_local_rotation(parent_inv * rot);
        }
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

// ---------------------------------------------------------------------------------------------------
// Queries

namespace {

bool is_trigger_category(int cat) { return cat == kAttachedTrigger || cat == kStaticTrigger; }

struct RayCallback : btCollisionWorld::RayResultCallback {
    const Physics::Impl& impl;
    uint32_t mask;
    bool triggers;
    bool all;
    struct Hit {
        float fraction;
        btVector3 normal;
        int collider;
    };
    std::vector<Hit> hits;
    RayCallback(const Physics::Impl& i, uint32_t m, bool t, bool a) : impl(i), mask(m), triggers(t), all(a) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return impl.tag_of(static_cast<const btCollisionObject*>(proxy->m_clientObject)).solid;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const int cid = impl.collider_at(r.m_collisionObject, child);
        if (cid < 0) return m_closestHitFraction;
        if (!impl.query_accepts(cid, mask, triggers)) return m_closestHitFraction;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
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
    bool skip_receding;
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
        const bool first_is_probe = w0->getCollisionObject() == probe;
        const btCollisionObject* o = first_is_probe ? w1->getCollisionObject() : w0->getCollisionObject();
        const int cid = impl.collider_at(o, first_is_probe ? i1 : i0);
        if (cid < 0) return 0;
        if (!impl.query_accepts(cid, mask, triggers)) return 0;
        if (std::find(found.begin(), found.end(), cid) == found.end()) found.push_back(cid);
        return 0;
    }
};

// Deepest overlap of a character's capsule, to push it out before it moves.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const Physics::Impl& impl;
    const btCollisionObject* self;
    uint32_t mask;
    float depth = 0;
    btVector3 push{0, 0, 0};
    PenetrationCallback(const Physics::Impl& i, const btCollisionObject* s, uint32_t m) : impl(i), self(s), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        const auto t = impl.tag_of(o);
        if (!t.solid || is_trigger_category(t.category)) return false;
        return (t.layers & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float d = cp.getDistance();
        if (d < depth) {
            depth = d;
            push = w0->getCollisionObject() == self ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

}  // namespace

namespace {
std::optional<RaycastHit> make_hit(const Physics::Impl& impl, int cid, btVector3 point, btVector3 normal,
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

bool check_ray(Log& log, Vec3 origin, Vec3 direction, float& max_distance, const char* what) {
    if (!is_finite(origin) || !is_finite(direction) || std::isnan(max_distance)) {
        log.error(std::string("Physics: ") + what + " refused a non-finite origin, direction or distance.");
        return false;
    }
    if (length_sq(direction) < 1e-12f) {
        log.error(std::string("Physics: ") + what + " refused a zero direction.");
        return false;
    }
    max_distance = std::fmin(max_distance, kLongestRay);
    return max_distance >= 0;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Public interface

GameObject* RaycastHit::body_object() const {
    if (RigidBody* rb = rigidbody.get()) return &rb->object();
    return object.get();
}

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>(*this, world)) {}
Physics::~Physics() = default;

Vec3 Physics::gravity() const { return impl_->gravity; }

void Physics::set_gravity(Vec3 g) {
    if (!is_finite(g)) {
        world_.log().error("Physics: refused a non-finite gravity.");
        return;
    }
    impl_->gravity = g;
    impl_->dyn.setGravity(bt(g));
    for (auto& b : impl_->bodies)
        if (b && b->use_gravity && !b->kinematic) {
            b->body->setGravity(bt(g));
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
    for (auto& b : impl_->bodies)
        if (b) impl_->apply_mass(*b);
}

void Physics::ignore_layer_collision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        world_.log().error("Physics: layer collision between " + std::to_string(a) + " and " + std::to_string(b) +
                           " refused: layers are 0 to 31.");
        return;
    }
    uint32_t* m = impl_->collide_mask;
    const uint32_t before_a = m[a], before_b = m[b];
    if (ignore) {
        m[a] &= ~(1u << b);
        m[b] &= ~(1u << a);
    } else {
        m[a] |= 1u << b;
        m[b] |= 1u << a;
    }
    if (m[a] != before_a || m[b] != before_b) impl_->matrix_dirty = true;
}

bool Physics::layer_collision_ignored(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return true;
    return !impl_->layers_collide(a, b);
}

int Physics::solver_iterations() const { return impl_->dyn.getSolverInfo().m_numIterations; }

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                           QueryTriggers triggers) {
    if (!check_ray(world_.log(), origin, direction, max_distance, "raycast")) return std::nullopt;
    impl_->light_sync();
    const Vec3 dir = normalized(direction);
    const btVector3 from = bt(origin), to = bt(origin + dir * max_distance);
    RayCallback cb(*impl_, uint32_t(layer_mask), triggers == QueryTriggers::Collide, false);
    impl_->dyn.rayTest(from, to, cb);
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
    if (cb.collider < 0) return std::nullopt;
    return make_hit(*impl_, cb.collider, cb.point, cb.normal, cb.m_closestHitFraction * max_distance);
}

std::vector<Collider*> Physics::overlap_sphere(Vec3 center, float radius, int layer_mask, QueryTriggers triggers) {
    std::vector<Collider*> out;
    if (!is_finite(center) || !std::isfinite(radius) || radius < 0) {
        world_.log().error("Physics: overlap_sphere refused a non-finite centre or a bad radius.");
        return out;
    }
    impl_->light_sync();
    btSphereShape sphere(std::fmax(radius, 1e-4f));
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
    return int(std::count_if(impl_->bodies.begin(), impl_->bodies.end(), [](auto& b) { return b != nullptr; }));
}
int Physics::collider_count() const {
    return int(std::count_if(impl_->colliders.begin(), impl_->colliders.end(), [](auto& c) { return c != nullptr; }));
}
int Physics::joint_count() const {
    return int(std::count_if(impl_->joints.begin(), impl_->joints.end(), [](auto& j) { return j && j->c; }));
}

void Physics::physics_step(float dt) {
    if (!(dt > 0) || !std::isfinite(dt)) return;
    Impl& m = *impl_;
    m.step_dt = dt;
    m.full_sync(dt);
    m.settle_broadphase();
    m.in_step = true;
    m.dyn.stepSimulation(dt, 0, dt);
    m.in_step = false;
    m.after_step();
    m.gather_contacts();
    m.check_joints();
    m.deliver();
}

void Physics::before_clear() { impl_->events.clear(); }

// ---------------------------------------------------------------------------------------------------
// Component methods that reach the simulation

namespace {
bool refuse_non_finite(const Component& c, bool ok, const char* what) {
    if (!ok)
        c.world().log().error("Physics: " + c.type().name() + " of " + who(c.object()) + " refused a non-finite " +
                              what + ".");
    return ok;
}
}  // namespace

RigidBody::~RigidBody() {
    if (physics_ && id_ >= 0) physics_->impl_->remove_body(id_);
}

void RigidBody::on_enable() {
    if (id_ >= 0) return;
    Physics& p = world().subsystem<Physics>();
    p.impl_->add_body(*this);
}

void RigidBody::on_disable() {
    if (physics_ && id_ >= 0) physics_->impl_->remove_body(id_);
}

Vec3 RigidBody::velocity() const {
    if (!physics_ || id_ < 0) return pending_velocity_;
    return tv(physics_->impl_->bodies[size_t(id_)]->body->getLinearVelocity());
}

void RigidBody::set_velocity(Vec3 v) {
    if (!refuse_non_finite(*this, is_finite(v), "velocity")) return;
    if (!physics_ || id_ < 0) {
        pending_velocity_ = v;
        return;
    }
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    b.body->setLinearVelocity(bt(v) * b.body->getLinearFactor());
    if (!b.kinematic && !(v == Vec3{})) physics_->impl_->wake(b);
}

Vec3 RigidBody::angular_velocity() const {
    if (!physics_ || id_ < 0) return pending_angular_velocity_;
    return tv(physics_->impl_->bodies[size_t(id_)]->body->getAngularVelocity());
}

void RigidBody::set_angular_velocity(Vec3 w) {
    if (!refuse_non_finite(*this, is_finite(w), "angular velocity")) return;
    if (!physics_ || id_ < 0) {
        pending_angular_velocity_ = w;
        return;
    }
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    btVector3 v = bt(w) * b.body->getAngularFactor();
    const float limit = max_angular_velocity >= 0 ? max_angular_velocity : b.max_angular;
    if (v.length2() > limit * limit) v *= limit / v.length();
    b.body->setAngularVelocity(v);
    if (!b.kinematic && !(w == Vec3{})) physics_->impl_->wake(b);
}

Vec3 RigidBody::center_of_mass() const {
    if (physics_ && id_ >= 0) return physics_->impl_->bodies[size_t(id_)]->com;
    return has_custom_com_ ? custom_com_ : Vec3{};
}

void RigidBody::set_center_of_mass(Vec3 local) {
    if (!refuse_non_finite(*this, is_finite(local), "centre of mass")) return;
    has_custom_com_ = true;
    custom_com_ = local;
    if (physics_ && id_ >= 0) physics_->impl_->rebuild_body(*physics_->impl_->bodies[size_t(id_)]);
}

void RigidBody::reset_center_of_mass() {
    has_custom_com_ = false;
    if (physics_ && id_ >= 0) physics_->impl_->rebuild_body(*physics_->impl_->bodies[size_t(id_)]);
}

Vec3 RigidBody::world_center_of_mass() const {
    if (physics_ && id_ >= 0) return physics_->impl_->world_com(*physics_->impl_->bodies[size_t(id_)]);
    return object().position() + object().rotation() * center_of_mass();
}

Vec3 RigidBody::inertia_tensor() const {
    if (physics_ && id_ >= 0) return tv(physics_->impl_->bodies[size_t(id_)]->inertia);
    return {};
}

void RigidBody::add_force(Vec3 f, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(f), "force")) return;
    if (!physics_ || id_ < 0) return;
    physics_->impl_->light_sync();
    if (id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic || b.frozen) return;
    btRigidBody& rb = *b.body;
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(bt(f)); break;
        case ForceMode::Acceleration: rb.applyCentralForce(bt(f) * b.mass); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(bt(f)); break;
        case ForceMode::VelocityChange: rb.applyCentralImpulse(bt(f) * b.mass); break;
    }
    if (!(f == Vec3{})) physics_->impl_->wake(b);
}

void RigidBody::add_relative_force(Vec3 f, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(f), "force")) return;
    add_force(object().rotation() * f, mode);
}

void RigidBody::add_torque(Vec3 t, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(t), "torque")) return;
    if (!physics_ || id_ < 0) return;
    physics_->impl_->light_sync();
    if (id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic || b.frozen) return;
    btRigidBody& rb = *b.body;
    auto times_inertia = [&](btVector3 a) {
        const btMatrix3x3& r = rb.getWorldTransform().getBasis();
        return r * (b.inertia * (r.transpose() * a));
    };
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(bt(t)); break;
        case ForceMode::Acceleration: rb.applyTorque(times_inertia(bt(t))); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(bt(t)); break;
        case ForceMode::VelocityChange: rb.applyTorqueImpulse(times_inertia(bt(t))); break;
    }
    if (!(t == Vec3{})) physics_->impl_->wake(b);
}

void RigidBody::add_relative_torque(Vec3 t, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(t), "torque")) return;
    add_torque(object().rotation() * t, mode);
}

void RigidBody::add_force_at_position(Vec3 f, Vec3 p, ForceMode mode) {
    if (!refuse_non_finite(*this, is_finite(f) && is_finite(p), "force or position")) return;
    if (!physics_ || id_ < 0) return;
    physics_->impl_->light_sync();
    if (id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic || b.frozen) return;
    btRigidBody& rb = *b.body;
    const btVector3 rel = bt(p) - rb.getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb.applyForce(bt(f), rel); break;
        case ForceMode::Acceleration: rb.applyForce(bt(f) * b.mass, rel); break;
        case ForceMode::Impulse: rb.applyImpulse(bt(f), rel); break;
        case ForceMode::VelocityChange: rb.applyImpulse(bt(f) * b.mass, rel); break;
    }
    if (!(f == Vec3{})) physics_->impl_->wake(b);
}

void RigidBody::sleep() {
    if (!physics_ || id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (b.kinematic) return;
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->setActivationState(ISLAND_SLEEPING);
}

void RigidBody::wake_up() {
    if (!physics_ || id_ < 0) return;
    BodyRec& b = *physics_->impl_->bodies[size_t(id_)];
    if (!b.kinematic) physics_->impl_->wake(b);
}

bool RigidBody::is_sleeping() const {
    if (!physics_ || id_ < 0) return false;
    return physics_->impl_->bodies[size_t(id_)]->body->getActivationState() == ISLAND_SLEEPING;
}

Vec3 RigidBody::point_velocity(Vec3 p) const {
    if (!physics_ || id_ < 0) return pending_velocity_;
    const btRigidBody& rb = *physics_->impl_->bodies[size_t(id_)]->body;
    return tv(rb.getVelocityInLocalPoint(bt(p) - rb.getCenterOfMassPosition()));
}

Collider::~Collider() {
    if (physics_ && id_ >= 0) physics_->impl_->remove_collider(id_);
}

void Collider::on_enable() {
    if (id_ >= 0) return;
    world().subsystem<Physics>().impl_->add_collider(*this);
}

void Collider::on_disable() {
    if (physics_ && id_ >= 0) physics_->impl_->remove_collider(id_);
}

Bounds Collider::bounds() const {
    if (!physics_ || id_ < 0) return Bounds{object().position(), {}};
    Physics::Impl& m = *physics_->impl_;
    m.light_sync();
    if (id_ < 0) return Bounds{object().position(), {}};
    const ColliderRec& c = *m.colliders[size_t(id_)];
    if (!c.shape || !c.placed) return Bounds{object().position(), {}};
    btTransform t;
    if (c.object)
        t = c.object->getWorldTransform();
    else
        t = m.bodies[size_t(c.body)]->body->getWorldTransform() * c.local_in_com;
    btVector3 lo, hi;
    c.shape->getAabb(t, lo, hi);
    return Bounds::from_min_max(tv(lo), tv(hi));
}

RigidBody* Collider::attached_rigidbody() const {
    if (!physics_ || id_ < 0) return nullptr;
    Physics::Impl& m = *physics_->impl_;
    m.light_sync();
    if (id_ < 0) return nullptr;
    const ColliderRec& c = *m.colliders[size_t(id_)];
    return c.body >= 0 ? m.bodies[size_t(c.body)]->comp : nullptr;
}

Joint::~Joint() {
    if (physics_ && id_ >= 0) physics_->impl_->remove_joint(id_);
}

void Joint::on_enable() {
    if (id_ >= 0) return;
    world().subsystem<Physics>().impl_->add_joint(*this);
}

void Joint::on_disable() {
    if (physics_ && id_ >= 0) physics_->impl_->remove_joint(id_);
}

Vec3 Joint::current_force() const {
    if (!physics_ || id_ < 0) return {};
    JointRec& j = *physics_->impl_->joints[size_t(id_)];
    if (j.c && !j.feedback) {
        j.feedback = std::make_unique<btJointFeedback>();
        j.c->setJointFeedback(j.feedback.get());
    }
    return j.last_force;
}

Vec3 Joint::current_torque() const {
    current_force();
    if (!physics_ || id_ < 0) return {};
    return physics_->impl_->joints[size_t(id_)]->last_torque;
}

float HingeJoint::angle() const {
    if (!physics_ || id_ < 0) return 0;
    JointRec& j = *physics_->impl_->joints[size_t(id_)];
    if (!j.c) return 0;
    j.c->calculateTransforms();
    return j.c->getAngle(0) * kRad2Deg;
}

float HingeJoint::velocity() const {
    if (!physics_ || id_ < 0) return 0;
    Physics::Impl& m = *physics_->impl_;
    JointRec& j = *m.joints[size_t(id_)];
    if (!j.c) return 0;
    j.c->calculateTransforms();
    const btVector3 axis = j.c->getAxis(0);
    const btVector3 wa = j.other >= 0 ? m.bodies[size_t(j.other)]->body->getAngularVelocity() : btVector3(0, 0, 0);
    return (m.bodies[size_t(j.own)]->body->getAngularVelocity() - wa).dot(axis) * kRad2Deg;
}

// ---------------------------------------------------------------------------------------------------
// Character movement: sweeps of the capsule that slide along what they hit, in three passes (up by the
// step height, along, down again), so that low steps and gentle slopes are climbed and walls are not.

CollisionFlags CharacterController::move(Vec3 displacement) {
    flags_ = CollisionFlags::None;
    if (!refuse_non_finite(*this, is_finite(displacement), "displacement")) return flags_;
    const float dt = world().time().delta();
    if (!physics_ || id_ < 0) {
        object().set_position(object().position() + displacement);
        velocity_ = dt > 0 ? displacement / dt : Vec3{};
        return flags_;
    }
    Physics::Impl& m = *physics_->impl_;
    m.light_sync();
    ColliderRec& c = *m.colliders[size_t(id_)];
    if (!c.shape || !c.object) {
        object().set_position(object().position() + displacement);
        velocity_ = dt > 0 ? displacement / dt : Vec3{};
        return flags_;
    }
    const auto* shape = static_cast<const btConvexShape*>(c.shape.get());
    const uint32_t mask = m.collide_mask[c.layer];
    const float skin = std::fmax(skin_width, 0.001f);
    const float cos_limit = std::cos(std::clamp(slope_limit, 0.0f, 90.0f) * kDeg2Rad);
    btCollisionObject* self = c.object.get();
    btVector3 pos = m.collider_world(c).getOrigin();
    const btVector3 start = pos;

    auto place_probe = [&](const btVector3& p) {
        btTransform t = btTransform::getIdentity();
        t.setOrigin(p);
        self->setWorldTransform(t);
    };
    // Out of whatever moved into the capsule since the last move.
    for (int i = 0; i < 4; ++i) {
        place_probe(pos);
        PenetrationCallback pc(m, self, mask);
        m.dyn.contactTest(self, pc);
        if (pc.depth > -1e-4f) break;
        pos += pc.push * (-pc.depth + 1e-4f);
    }

    struct Hit {
        float fraction;
        btVector3 normal;
        btVector3 point;
    };
    auto sweep = [&](const btVector3& from, const btVector3& to, Hit& hit) {
        const btVector3 d = to - from;
        if (d.length2() < 1e-12f) return false;
        btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
        a.setOrigin(from);
        b.setOrigin(to);
        SweepCallback cb(m, self, mask, false, d.normalized(), true);
        m.dyn.convexSweepTest(shape, a, b, cb);
        if (cb.collider < 0) return false;
        hit = {cb.m_closestHitFraction, cb.normal.normalized(), cb.point};
        return true;
    };
    // The edge of a step touches the capsule's round bottom with a slanted normal; the surface just
    // beyond the edge tells whether it is ground to stand on.
    auto walkable_beyond = [&](const btVector3& point, const btVector3& toward) {
        btVector3 ahead = toward;
        ahead.setY(0);
        if (ahead.length2() < 1e-10f) return false;
        ahead.normalize();
        const btVector3 from = point + ahead * 0.02f + btVector3(0, 0.05f, 0);
        RayCallback cb(m, mask, false, false);
        m.dyn.rayTest(from, from - btVector3(0, 0.1f, 0), cb);
        return !cb.hits.empty() && cb.hits[0].normal.normalized().y() >= cos_limit;
    };

    const btVector3 horizontal(displacement.x, 0, displacement.z);
    const float rise_wanted = std::fmax(displacement.y, 0.0f);
    const float fall_wanted = std::fmax(-displacement.y, 0.0f);
    struct Result {
        btVector3 pos;
        CollisionFlags flags;
        bool steep_landing;
    };
    auto attempt = [&](float step) {
        Result r{pos, CollisionFlags::None, false};
        btVector3& p = r.pos;
        Hit h{};
        float risen = 0;
        const float rise = rise_wanted + step;
        if (rise > 0) {
            if (sweep(p, p + btVector3(0, rise, 0), h)) {
                risen = std::fmax(h.fraction * rise - skin, 0.0f);
                if (h.normal.y() < -0.5f) r.flags = r.flags | CollisionFlags::Above;
            } else {
                risen = rise;
            }
            p.setY(p.y() + risen);
        }
        btVector3 remaining = horizontal;
        for (int i = 0; i < 5 && remaining.length2() > 1e-10f; ++i) {
            const btVector3 target = p + remaining;
            if (!sweep(p, target, h)) {
                p = target;
                break;
            }
            const float len = remaining.length();
            p += remaining / len * std::fmax(h.fraction * len - skin, 0.0f);
            btVector3 n = h.normal;
            const bool walkable = n.y() >= cos_limit;
            if (n.y() < -0.5f)
                r.flags = r.flags | CollisionFlags::Above;
            else if (!walkable)
                r.flags = r.flags | CollisionFlags::Sides;
            if (!walkable) {
                // Too steep to walk on: it stops the character like a wall, with no lift.
                n.setY(0);
                if (n.length2() < 1e-8f) break;
                n.normalize();
            }
            remaining = target - p;
            remaining -= n * remaining.dot(n);
            if (!walkable) remaining.setY(std::fmin(remaining.y(), 0.0f));
        }
        const float fall =
            fall_wanted + (risen - rise_wanted > 0 ? risen - std::fmin(risen, rise_wanted) : 0) + 2 * skin;
        if (sweep(p, p - btVector3(0, fall, 0), h)) {
            p.setY(p.y() - std::fmax(h.fraction * fall - skin, 0.0f));
            if (h.normal.y() >= cos_limit || (h.normal.y() > 0 && walkable_beyond(h.point, h.point - p)))
                r.flags = r.flags | CollisionFlags::Below;
            else {
                r.flags = r.flags | CollisionFlags::Sides;
                r.steep_landing = true;
            }
        } else {
            p.setY(p.y() - (fall - 2 * skin));
        }
        return r;
    };
    const bool stepping = step_offset > 0 && horizontal.length2() > 1e-10f;
    Result r = attempt(stepping ? step_offset : 0.0f);
    // A step that only lands on steep ground would let the character climb it step by step.
    if (stepping && r.steep_landing) r = attempt(0.0f);
    pos = r.pos;
    flags_ = r.flags;
    place_probe(pos);
    m.dyn.updateSingleAabb(self);
    const Vec3 moved = tv(pos - start);
    object().set_position(object().position() + moved);
    record_chain(c.chain, c.obj, nullptr);
    velocity_ = dt > 0 ? moved / dt : Vec3{};
    return flags_;
}

}  // namespace tg
