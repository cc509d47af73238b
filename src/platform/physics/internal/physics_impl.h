// The simulation backend's private side: one Bullet dynamics world per engine world, and the records
// that tie its objects to the engine's components. Every Bullet object is owned here, by unique_ptr
// inside a record; components hold only their record's index. Only the physics module's own sources
// include this header.
#pragma once

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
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
#include <string>
#include <unordered_map>

#include "platform/physics/physics.h"

#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/row_solver.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {

// Helpers of the backend, kept in their own namespace so that they cannot clash with names elsewhere in
// the engine.
namespace physics_internal {

inline btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Vec3 tv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline Quat tq(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
inline bool finite(const btTransform& t) {
    const btQuaternion q = t.getRotation();
    return finite(t.getOrigin()) && std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) &&
           std::isfinite(q.w());
}

// The pose of an object without its scale, which the simulation applies to shapes instead.
inline btTransform pose_of(const GameObject& o) { return btTransform(bt(o.rotation()), bt(o.position())); }

inline Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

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
inline const float kDefaultFriction = std::sqrt(0.6f);

// Contacts closer than this count as touching for collision callbacks; triggers need a real overlap.
constexpr float kTouchDistance = 0.01f;
// Rays longer than this lose too much precision to be useful; an infinite ray is cut here.
constexpr float kLongestRay = 100000.0f;

struct ChainLink {
    const GameObject* obj;
    uint32_t version;
};

// Records the object and its ancestors up to (not including) `stop`, with their transform versions.
inline void record_chain(std::vector<ChainLink>& chain, const GameObject* from, const GameObject* stop) {
    chain.clear();
    for (const GameObject* o = from; o && o != stop; o = o->parent()) chain.push_back({o, o->transform_version()});
}

// 0: nothing changed; 1: some transform changed; 2: the hierarchy changed.
inline int compare_chain(const std::vector<ChainLink>& chain, const GameObject* from, const GameObject* stop) {
    int result = 0;
    const GameObject* o = from;
    for (const ChainLink& l : chain) {
        if (o != l.obj) return 2;
        if (o->transform_version() != l.version) result = 1;
        o = o->parent();
    }
    return o == stop ? result : 2;
}

inline std::string who(const GameObject& o) { return "'" + o.path() + "'"; }

inline float combine(PhysicsCombine mode, float a, float b) {
    switch (mode) {
        case PhysicsCombine::Average: return (a + b) * 0.5f;
        case PhysicsCombine::Minimum: return std::fmin(a, b);
        case PhysicsCombine::Multiply: return a * b;
        case PhysicsCombine::Maximum: return std::fmax(a, b);
    }
    return (a + b) * 0.5f;
}
inline PhysicsCombine stronger(PhysicsCombine a, PhysicsCombine b) { return int(a) > int(b) ? a : b; }

// A kinematic body reads its target pose from here when the world saves kinematic state, so that the
// simulation derives its velocity from the motion over the step.
struct KinematicMotion : btMotionState {
    btTransform pose = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = pose; }
    void setWorldTransform(const btTransform&) override {}
};

// Logs a component's refusal of a non-finite setting; the result is `ok`.
inline bool refuse_non_finite(const Component& c, bool ok, const char* what) {
    if (!ok)
        c.world().log().error("Physics: " + c.type().name() + " of " + who(c.object()) + " refused a non-finite " +
                              what + ".");
    return ok;
}

// Corrects contacts on the inside edges of triangle meshes; installed as Bullet's contact-added callback.
bool adjust_internal_edges(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper* w1, int part1, int index1);

// Boxes meet heightfield terrain as solid ground rather than as loose triangles (terrain_contacts.cpp).
void use_terrain_contacts(btCollisionDispatcher& dispatcher);

// Spheres meet boxes on moving bodies (wheels on belt links) by the closed-form test (wheel_contacts.cpp).
void use_wheel_contacts(btCollisionDispatcher& dispatcher);

inline uint64_t pair_key(int a, int b) {
    const uint32_t lo = uint32_t(std::min(a, b)), hi = uint32_t(std::max(a, b));
    return (uint64_t(hi) << 32) | lo;
}

}  // namespace physics_internal

using namespace physics_internal;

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
    bool parked = false;          // out of the simulation with everything built for it kept (set_simulated)
    int bits = 0;                 // kNeedsPoints for a non-default material, listener bits for its receivers
    uint64_t listen_version = 0;  // the world's structure version its listener bits were gathered at
    bool moved = true;            // its object was moved since the sync last compared its chain
    bool fresh = true;            // not yet looked at by a step's sync
    // What the receivers' component lists looked like when their callbacks were last gathered.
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
    int iterations = 6;             // solver iterations this body asks for its island
    bool two_way_friction = false;  // friction across the sliding direction too, for its island
    // Its collision group's object as the last sync found it, for the broadphase filter.
    const GameObject* group = nullptr;
    bool in_world = false;
    bool frozen = false;
    bool parked = false;  // out of the simulation with everything built for it kept (set_simulated)
    bool shape_dirty = false;
    size_t dirty_index = 0;        // its latest place in the list of bodies to rebuild
    bool moved = true;             // its object was moved since the sync last compared its chain
    uint32_t rest_stamp = 0;       // the last sync that passed it by, asleep and unchanged
    bool colliders_moved = false;  // one of its colliders' objects moved (a turret turning on a hull)
    int bits_acc = 0;              // its solid colliders' bits, gathered while they are synced
    std::vector<int> joints;       // joints whose own body this is
    btVector3 pre_velocity{0, 0, 0};
    btTransform last_good = btTransform::getIdentity();
};

struct JointRec {
    int id = -1;
    Joint* comp = nullptr;
    GameObject* obj = nullptr;
    // A six-degree constraint, or Bullet's plain hinge where the joint turns freely about its axis with
    // no spring, motor or limit (a wheel's axle): the same five rows with far less work to set them up.
    std::unique_ptr<btTypedConstraint> c;
    btGeneric6DofSpring2Constraint* six = nullptr;                                           // the same as c, or null
    btHingeConstraint* hinge = nullptr;                                                      // the same as c, or null
    btTransform frame_a = btTransform::getIdentity(), frame_b = btTransform::getIdentity();  // X = the axis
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
    bool out = false;  // its constraint is out of the Bullet world while one of its bodies is parked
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
    // Bodies left out of the pair search have no box to update.
    void updateAabbs() override;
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
        int batch_iterations = 0;  // what the islands in the batch ask for; 0 while it is empty
        bool batch_two_way = false;
        int iterations_of(btCollisionObject** bodies, int num_bodies) const;
        bool two_way_of(btCollisionObject** bodies, int num_bodies) const;
        // Solves with the island's own iteration count and friction mode, then puts the world's back.
        void solve(btCollisionObject** bodies, int num_bodies, btPersistentManifold** manifolds, int num_manifolds,
                   btTypedConstraint** joints, int num_joints, int iterations, bool two_way);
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
    std::vector<btCollisionObject*> ray_candidates;  // reused by short rays past a body
    physics_internal::RowSolver solver;
    TgDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config, this};
    FilterCallback filter;
    btSphereShape empty_shape{0.05f};

    Slab<btRigidBody> body_slab;  // before the records, so that it outlives every body made from it
    std::vector<std::unique_ptr<BodyRec>> bodies;
    // The body of each object that has one, so that finding a collider's body costs its depth, not the
    // number of components on the way (an object may carry thousands of colliders).
    std::unordered_map<const GameObject*, int> body_of_object;
    // The colliders on each object, so that a moved object leads to its records at once.
    std::unordered_map<const GameObject*, std::vector<int>> colliders_of_object;
    std::vector<Ref<GameObject>> moved_objects;  // taken from the world before each step
    // The same per watched object, in a slot the object names, for the moves taken before each step.
    struct WatchSlot {
        int body = -1;
        std::vector<int> colliders;
    };
    std::vector<WatchSlot> watch_slots;
    std::vector<int> free_watch_slots;
    // After the object's body or colliders changed: its slot is brought up to date, or given up
    // together with the watch when nothing is left on the object.
    void refresh_watch(GameObject& o) {
        const auto b = body_of_object.find(&o);
        const auto c = colliders_of_object.find(&o);
        int slot = o.watch_slot();
        if (b == body_of_object.end() && c == colliders_of_object.end()) {
            if (slot >= 0) {
                watch_slots[size_t(slot)] = WatchSlot{};
                free_watch_slots.push_back(slot);
                o.set_watch_slot(-1);
            }
            o.set_watched(false);
            return;
        }
        if (slot < 0) {
            if (free_watch_slots.empty()) {
                slot = int(watch_slots.size());
                watch_slots.emplace_back();
            } else {
                slot = free_watch_slots.back();
                free_watch_slots.pop_back();
            }
            o.set_watch_slot(slot);
        }
        WatchSlot& w = watch_slots[size_t(slot)];
        w.body = b != body_of_object.end() ? b->second : -1;
        if (c != colliders_of_object.end())
            w.colliders = c->second;
        else
            w.colliders.clear();
        o.set_watched(true);
    }
    void take_moves();
    bool settings_changed(const BodyRec& b) const;
    // The callbacks that the components of an object override, gathered once per object and change of
    // the world's structure rather than once per collider: an object may carry thousands of colliders.
    struct ObjectListen {
        Ref<GameObject> obj;  // the entry is for this object while it lives (addresses are reused)
        Ref<Component> last;  // the last component gathered
        size_t size = 0;
        uint64_t version = 0;
        uint32_t callbacks = 0;
    };
    mutable std::unordered_map<const GameObject*, ObjectListen> listen_by_object;
    uint32_t listen_callbacks(const GameObject& o) const;
    std::vector<int> free_bodies;
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    std::vector<int> free_colliders;
    std::vector<std::unique_ptr<JointRec>> joints;
    std::vector<int> free_joints;

    // Shapes a collider let go of in this sync, kept until the compounds that held them are rebuilt.
    struct RetiredShape {
        std::shared_ptr<btCollisionShape> shape;
        std::unique_ptr<btTriangleIndexVertexArray> triangles;
        std::vector<btScalar> verts;
        std::vector<int> indices;
        std::unique_ptr<btTriangleInfoMap> edge_info;
    };
    std::vector<RetiredShape> retired;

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
    uint64_t scenery_structure_seen = 0;  // the world's structure version when scenery was last looked at
    bool in_step = false;
    Physics::SyncCounts counts;

    uint32_t collide_mask[32];
    Vec3 gravity{0, -9.81f, 0};
    float sleep_energy = 0.005f;
    int iterations = 6;
    float step_dt = 0.02f;

    // The bottom of the scene's solid scenery, worked out again when scenery comes, goes or moves. A
    // body that falls this far below it has left the scene and is no longer simulated.
    static constexpr float kFallDepth = 100;
    float lowest_scenery = 0;
    bool has_scenery = false;
    bool scenery_dirty = true;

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
        use_terrain_contacts(dispatcher);
        use_wheel_contacts(dispatcher);
        // A body falls asleep after this long at rest (Bullet's default is 2 s): a vehicle's suspension
        // is still settling for a few seconds after it stops, and would be frozen short of level.
        gDeactivationTime = 4;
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
        const GameObject* group = nullptr;  // the body's collision group, or none
    };

    Tag tag_of(const btCollisionObject* o) const {
        const int index = o->getUserIndex2();
        if (o->getUserIndex() == kBodyObj) {
            const BodyRec& b = *bodies[size_t(index)];
            return {
                b.kinematic ? kKinematic : kDynamic, b.layers, b.collides, index, b.has_shape && !b.parked, b.group};
        }
        const ColliderRec& c = *colliders[size_t(index)];
        const int cat = c.controller ? kController
                        : c.trigger  ? (c.body >= 0 ? kAttachedTrigger : kStaticTrigger)
                                     : kStatic;
        return {cat, 1u << c.layer, collide_mask[c.layer], c.body,
                !c.parked && (c.body < 0 || !bodies[size_t(c.body)]->parked)};
    }

    // Runs for every pair of overlapping boxes of every moving object in every step: the group, which
    // is asked last, is the body's own copy of it rather than a look-up through its handle.
    bool pair_allowed(const btCollisionObject* o0, const btCollisionObject* o1) const {
        const Tag a = tag_of(o0), b = tag_of(o1);
        if (!a.solid || !b.solid) return false;
        if (a.owner >= 0 && a.owner == b.owner) return false;
        if (!kMeets[a.category][b.category]) return false;
        if ((a.layers & b.collides) == 0) return false;
        return !(a.group && a.group == b.group);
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

    bool refuse(ColliderRec& c, const std::string& what);

    // Builds the collider's shape from its settings and its object's scale. False when there is none.
    bool build_shape(ColliderRec& c, bool force_convex);

    // Colliders of the same primitive shape and size share one Bullet shape: a track of identical
    // pieces then reads one shape in every contact test, as a hand-built Bullet scene would.
    struct ShapeKey {
        int type, axis;
        float a, b, c;
        auto operator<=>(const ShapeKey&) const = default;
    };
    std::map<ShapeKey, std::weak_ptr<btCollisionShape>> shape_cache;

    std::shared_ptr<btCollisionShape> shared_primitive(ColliderShape::Type type, int axis, btVector3 d);

    bool concave(const ColliderRec& c) const {
        return c.shape && (c.shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE ||
                           c.shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE);
    }
    bool terrain(const ColliderRec& c) const { return c.shape && c.shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE; }
    bool build_terrain(ColliderRec& c, Vec3 signed_scale);

    // ---- Placement of colliders

    btTransform collider_world(const ColliderRec& c) const;

    int find_owner(const ColliderRec& c) const;

    void update_rel(ColliderRec& c);

    void make_object(ColliderRec& c, int id);

    void unplace(ColliderRec& c, int id);

    // Puts the collider where it belongs now: into the nearest body's compound, onto it as a moving
    // trigger, or into the scenery.
    void place(int id);

    // ---- Bodies

    void body_masks(BodyRec& b);

    void apply_mass(BodyRec& b);

    void apply_constraints(BodyRec& b);

    void add_to_world(BodyRec& b);
    // Keeps Bullet's box trees shallow under a large load (broadphase_balance.cpp).
    int inserted_since_balance = 0;
    void proxy_added();
    void settle_broadphase();
    // A body in the world takes part in the pair search only while something can meet it.
    void fit_pair_search(BodyRec& b);
    void remove_from_world(BodyRec& b);

    // Rebuilds the body's shape, centre of mass and inertia from its colliders.
    void rebuild_body(BodyRec& b);

    void refresh_lists();

    // ---- Structural sync, cheap when nothing changed; queries run it too.

    // A body marked again moves to the end of the list: bodies enter the Bullet world in the order
    // their shapes last changed, as if each change had been built at once (the solver visits them in
    // that order, and a belt of links holds best solved along its chain).
    void mark_dirty(int body_id) {
        BodyRec& b = *bodies[size_t(body_id)];
        b.dirty_index = dirty_bodies.size();
        dirty_bodies.push_back(body_id);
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

    void structural_sync();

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
    void sync_collider(int id, bool asleep = false);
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
    void refresh_scenery();
    void stop_fallen_bodies();
    void gather_contacts();
    void check_joints();
    void deliver();
    void deliver_event(Event& e);
    void queue_pair_event(EventKind kind, int ca, int cb, std::vector<RawContact>* contacts);
    int collider_bits(const ColliderRec& c) const;
    void wake(BodyRec& b) { b.body->activate(true); }
    // Takes a body out of the simulation or puts it back, keeping its records, shape, broadphase proxy
    // and joints (parking.cpp).
    void set_parked(BodyRec& b, int id, bool parked);
    void set_parked(ColliderRec& c, bool parked);
    bool joint_parked(const JointRec& j) const {
        return (j.own >= 0 && bodies[size_t(j.own)]->parked) || (j.other >= 0 && bodies[size_t(j.other)]->parked);
    }
    BodyRec* body_of(const RigidBody& rb) {
        return rb.physics_ == &self && rb.id_ >= 0 ? bodies[size_t(rb.id_)].get() : nullptr;
    }
    Vec3 world_com(const BodyRec& b) const { return tv(b.body->getCenterOfMassPosition()); }

    // Every simulated component joins the simulation when it is enabled and leaves it when it is
    // disabled or destroyed; a component that is not in the simulation has no record.
    int add(RigidBody& c) { return add_body(c); }
    int add(Collider& c) { return add_collider(c); }
    int add(Joint& c) { return add_joint(c); }
    void remove(RigidBody&, int id) { remove_body(id); }
    void remove(Collider&, int id) { remove_collider(id); }
    void remove(Joint&, int id) { remove_joint(id); }
    template <class C>
    static void join(C& comp) {
        if (comp.id_ < 0) comp.world().template subsystem<Physics>().impl_->add(comp);
    }
    template <class C>
    static void leave(C& comp) {
        if (comp.physics_ && comp.id_ >= 0) comp.physics_->impl_->remove(comp, comp.id_);
    }
};

}  // namespace tg
