#pragma once
// The rigid-body physics world of one engine world. It is a subsystem: every component of this module
// finds it with world.subsystem<Physics>(), and the frame loop steps it once per physics step. The
// simulation backend stays behind this header; game logic sees only the engine's own types.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/math/quat.h"
#include "platform/math/vec.h"
#include "platform/world/ref.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class GameObject;
class Collider;
class RigidBody;
class Joint;
class CharacterController;

// How add_force and add_torque interpret their argument.
enum class ForceMode {
    Force,          // newtons (or newton metres), spread over the step: uses mass
    Acceleration,   // units per second squared over the step: ignores mass
    Impulse,        // newton seconds at once: uses mass
    VelocityChange  // units per second at once: ignores mass
};

// Whether queries see trigger colliders.
enum class QueryTriggers { Collide, Ignore };

struct ContactPoint {
    Vec3 point;            // on the surface of the other collider
    Vec3 normal;           // from the other collider towards this one
    float separation = 0;  // negative while the two overlap
};

// What a collision callback is told about the other side of a contact.
struct Collision {
    Collider* collider = nullptr;    // the other collider
    GameObject* object = nullptr;    // its object
    RigidBody* rigidbody = nullptr;  // its rigid body, null for static scenery
    std::vector<ContactPoint> contacts;
    // This side's linear velocity minus the other's, as they were before the step that made the contact.
    Vec3 relative_velocity;
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Ref<Collider> collider;
    Ref<GameObject> object;    // the collider's object
    Ref<RigidBody> rigidbody;  // the collider's rigid body, empty for static scenery
    // The rigid body's object when there is one, else the collider's own object.
    GameObject* body_object() const;
};

class Physics : public Subsystem {
public:
    explicit Physics(World& world);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    World& world() const { return world_; }

    Vec3 gravity() const;
    void set_gravity(Vec3 g);
    // A body falls asleep when its kinetic energy per unit mass stays below this for a while.
    float sleep_threshold() const;
    void set_sleep_threshold(float energy_per_mass);

    // The collision matrix of the 32 layers; every pair collides until told otherwise. Triggers follow
    // the matrix too.
    void ignore_layer_collision(int a, int b, bool ignore = true);
    bool layer_collision_ignored(int a, int b) const;

    // The largest solver iteration count any body asks for; each island uses its own bodies' largest.
    int solver_iterations() const;

    // Queries. Bit i of a layer mask stands for layer i (-1: every layer). Direction need not be unit.
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance = kInfinity, int layer_mask = -1,
                                      QueryTriggers triggers = QueryTriggers::Collide);
    // The same, passing over every collider of `ignore` (a moving body looking ahead of itself need
    // not have its own shape tested on every ray).
    std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                      QueryTriggers triggers, const RigidBody* ignore);
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> raycast_all(Vec3 origin, Vec3 direction, float max_distance = kInfinity,
                                        int layer_mask = -1, QueryTriggers triggers = QueryTriggers::Collide);
    // A sphere swept from origin along direction; the first collider it touches.
    std::optional<RaycastHit> sphere_cast(Vec3 origin, float radius, Vec3 direction, float max_distance = kInfinity,
                                          int layer_mask = -1, QueryTriggers triggers = QueryTriggers::Collide);
    // Every collider that overlaps the sphere, each once.
    std::vector<Collider*> overlap_sphere(Vec3 center, float radius, int layer_mask = -1,
                                          QueryTriggers triggers = QueryTriggers::Collide);

    // How far game time has run past the last physics step, in steps (0 to 1): drawing shows bodies
    // that far between the poses of the last two steps (RigidBody::interpolated_pose).
    float interpolation_fraction() const;

    // Counts of what the simulation holds now (diagnostics and tests).
    int body_count() const;
    int collider_count() const;
    int joint_count() const;

    // Running totals of the bookkeeping before each step: how many records the sync looked at and
    // how often a body's compound shape was built (diagnostics, tests and benchmarks).
    struct SyncCounts {
        uint64_t bodies = 0;
        uint64_t colliders = 0;
        uint64_t joints = 0;
        uint64_t shape_rebuilds = 0;
    };
    const SyncCounts& sync_counts() const;

    void physics_step(float dt) override;
    void before_clear() override;
    // Every rigid body's velocities, for the trace hash that compares runs.
    void hash_state(uint64_t& h) const override;

    struct Impl;

private:
    friend class RigidBody;
    friend class Collider;
    friend class Joint;
    friend class HingeJoint;
    friend class CharacterController;
    World& world_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tg
