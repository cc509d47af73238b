#pragma once
// Collision shapes. A collider belongs to the nearest enabled rigid body on its object or above it and
// moves with that body; without one it is static scenery. The object's scale applies to the shape.
#include <memory>

#include "platform/math/bounds.h"
#include "platform/physics/physics.h"
#include "platform/world/component.h"
#include "platform/world/fields.h"

namespace tg {

struct Mesh;
class RigidBody;

// How two touching surfaces combine their friction or bounciness. When the two sides ask for
// different rules, the later one in this list wins.
enum class PhysicsCombine { Average, Minimum, Multiply, Maximum };

struct PhysicsMaterial {
    float dynamic_friction = 0.6f;
    float static_friction = 0.6f;
    float bounciness = 0;
    PhysicsCombine friction_combine = PhysicsCombine::Average;
    PhysicsCombine bounce_combine = PhysicsCombine::Average;
    static void describe(Fields<PhysicsMaterial>& f);
};

// What a collider asks the simulation to build; compared every step so that edits take effect.
struct ColliderShape {
    enum class Type : uint8_t { None, Box, Sphere, Capsule, Mesh, Terrain };
    Type type = Type::None;
    Vec3 center;
    Vec3 size;
    float radius = 0;
    float height = 0;
    int direction = 1;
    const Mesh* mesh = nullptr;
    uint32_t mesh_version = 0;
    bool convex = false;
    bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
public:
    // A trigger reports overlaps and stops nothing.
    bool is_trigger = false;
    PhysicsMaterial material;

    ~Collider() override;

    // World-space bounding box; empty at the object's position while the collider is not simulated.
    Bounds bounds() const;
    // Takes a collider that stands on its own in the simulation (scenery, or a trigger) out of it and
    // puts it back, keeping everything built for it: meanwhile nothing touches it and no query finds
    // it. A solid collider of a rigid body is part of its body's shape and leaves with its body
    // (RigidBody::set_simulated); on such a collider this is reported and does nothing.
    void set_simulated(bool simulated);
    bool simulated() const { return simulated_; }
    RigidBody* attached_rigidbody() const;
    virtual ColliderShape shape() const = 0;

    void on_enable() override;
    void on_disable() override;

private:
    friend class Physics;
    friend struct Physics::Impl;
    friend class CharacterController;
    Physics* physics_ = nullptr;
    int id_ = -1;
    bool simulated_ = true;
};

class BoxCollider : public Collider {
public:
    Vec3 center;
    Vec3 size{1, 1, 1};
    // Sets centre and size to the mesh's bounding box (in the mesh's own coordinates).
    void fit_to_mesh(const Mesh& mesh);
    ColliderShape shape() const override;
};

class SphereCollider : public Collider {
public:
    Vec3 center;
    float radius = 0.5f;
    ColliderShape shape() const override;
};

class CapsuleCollider : public Collider {
public:
    Vec3 center;
    float radius = 0.5f;
    float height = 2;   // end to end, caps included
    int direction = 1;  // 0, 1, 2: the capsule's axis is the object's X, Y or Z
    ColliderShape shape() const override;
};

// A convex mesh collider is the convex hull of the mesh's vertices. A concave one is the triangle mesh
// itself and serves as static scenery only: under a rigid body it is made convex, with a warning.
class MeshCollider : public Collider {
public:
    std::shared_ptr<Mesh> mesh;
    bool convex = false;
    ColliderShape shape() const override;
};

// Ground built from a heightfield mesh (a regular grid of samples over X and Z, as the renderer's
// heightfield terrain is made), so that what is drawn is what collides. It is Bullet's heightfield
// shape inside: cheaper than the same triangles as a mesh, and with the inside edges of its triangles
// corrected so that wheels roll over it smoothly. Static scenery only; a mesh that is not such a grid,
// or a terrain under a rigid body, is refused with a log line.
class TerrainCollider : public Collider {
public:
    std::shared_ptr<Mesh> mesh;
    ColliderShape shape() const override;
};

}  // namespace tg
