/*
 * Describes each kind of collider to the simulation and ties the component to its record there.
 * shape() gives a plain snapshot of the settings, from which the backend builds the Bullet shape.
 * Enabling joins the simulation, disabling or destroying leaves it, and physics_ with id_ leads to
 * the record in between. Calls that read the record run the light sync first, so that recent edits
 * count.
 */
#include "platform/physics/collider.h"

#include "platform/physics/internal/physics_impl.h"

#include "platform/world/mesh.h"

namespace tg {

void PhysicsMaterial::describe(Fields<PhysicsMaterial>& f) {
    f.field("dynamic_friction", &PhysicsMaterial::dynamic_friction);
    f.field("static_friction", &PhysicsMaterial::static_friction);
    f.field("bounciness", &PhysicsMaterial::bounciness);
    f.field("friction_combine", &PhysicsMaterial::friction_combine);
    f.field("bounce_combine", &PhysicsMaterial::bounce_combine);
}

// A single copy: later changes to the mesh do not reach the box until this is called again.
void BoxCollider::fit_to_mesh(const Mesh& mesh) {
    center = mesh.bounds.center;
    size = mesh.bounds.size();
}

// Fields that a box does not use keep their defaults, so comparing two snapshots shows only
// changes that matter to it.
ColliderShape BoxCollider::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Box;
    s.center = center;
    s.size = size;
    return s;
}

ColliderShape SphereCollider::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

ColliderShape CapsuleCollider::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Capsule;
    s.center = center;
    s.radius = radius;
    s.height = height;
    s.direction = direction;
    return s;
}

ColliderShape MeshCollider::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Mesh;
    // The snapshot holds a bare pointer; the component's shared_ptr keeps the mesh alive.
    s.mesh = mesh.get();
    // The pointer stays the same when a mesh is edited in place, so a changed version is what
    // makes the snapshots differ. No mesh gives null and 0.
    s.mesh_version = mesh ? mesh->version : 0;
    s.convex = convex;
    return s;
}

ColliderShape TerrainCollider::shape() const {
    ColliderShape s;
    s.type = ColliderShape::Type::Terrain;
    s.mesh = mesh.get();
    s.mesh_version = mesh ? mesh->version : 0;
    return s;
}

TG_COMPONENT(BoxCollider, "BoxCollider") {
    t.field("is_trigger", &Collider::is_trigger);
    t.field("material", &Collider::material);
    t.field("center", &BoxCollider::center);
    t.field("size", &BoxCollider::size);
}

TG_COMPONENT(SphereCollider, "SphereCollider") {
    t.field("is_trigger", &Collider::is_trigger);
    t.field("material", &Collider::material);
    t.field("center", &SphereCollider::center);
    t.field("radius", &SphereCollider::radius);
}

TG_COMPONENT(CapsuleCollider, "CapsuleCollider") {
    t.field("is_trigger", &Collider::is_trigger);
    t.field("material", &Collider::material);
    t.field("center", &CapsuleCollider::center);
    t.field("radius", &CapsuleCollider::radius);
    t.field("height", &CapsuleCollider::height);
    t.field("direction", &CapsuleCollider::direction);
}

TG_COMPONENT(MeshCollider, "MeshCollider") {
    t.field("is_trigger", &Collider::is_trigger);
    t.field("material", &Collider::material);
    t.field("mesh", &MeshCollider::mesh);
    t.field("convex", &MeshCollider::convex);
}

TG_COMPONENT(TerrainCollider, "TerrainCollider") {
    t.field("is_trigger", &Collider::is_trigger);
    t.field("material", &Collider::material);
    t.field("mesh", &TerrainCollider::mesh);
}

// Methods that reach the simulation.

Collider::~Collider() { Physics::Impl::leave(*this); }

void Collider::set_simulated(bool simulated) {
    if (simulated_ == simulated) return;
    if (physics_ && id_ >= 0) {
        Physics::Impl& impl = *physics_->impl_;
        ColliderRec& c = *impl.colliders[size_t(id_)];
        // Scenery and triggers have a Bullet object of their own; a placed collider without one is
        // a solid inside its body's shape. Returning before the flag is set keeps simulated() true
        // to what happened.
        if (c.placed && !c.object) {
            world().log().warning("Physics: " + type().name() + " of " + who(object()) +
                                  " is part of its rigid body's shape and cannot leave the simulation alone; "
                                  "take its body out instead.");
            return;
        }
        simulated_ = simulated;
        impl.set_parked(c, !simulated);
        return;
    }
    // Without a record there is nothing to park, so only the wish is kept.
    simulated_ = simulated;
}

// join() passes over a collider that already has an id, so it does not get a second record.
void Collider::on_enable() { Physics::Impl::join(*this); }

void Collider::on_disable() { Physics::Impl::leave(*this); }

Bounds Collider::bounds() const {
    if (!physics_ || id_ < 0) return Bounds{object().position(), {}};
    Physics::Impl& m = *physics_->impl_;
    m.light_sync();
    // Checked again because the sync may have changed the id, which is about to index the records.
    if (id_ < 0) return Bounds{object().position(), {}};
    const ColliderRec& c = *m.colliders[size_t(id_)];
    if (!c.shape || !c.placed) return Bounds{object().position(), {}};
    btTransform t;
    // A solid of a body has no transform of its own: with the body unrotated at (0, 5, 0) and the
    // shape at (1, 0, 0) in its frame, it lies at (1, 5, 0).
    if (c.object)
        t = c.object->getWorldTransform();
    else
        t = m.bodies[size_t(c.body)]->body->getWorldTransform() * c.local_in_com;
    btVector3 lo, hi;
    // The box follows the world's axes, so a unit cube turned 45 degrees about Y measures about
    // 1.41 along X and Z.
    c.shape->getAabb(t, lo, hi);
    return Bounds::from_min_max(tv(lo), tv(hi));
}

RigidBody* Collider::attached_rigidbody() const {
    if (!physics_ || id_ < 0) return nullptr;
    Physics::Impl& m = *physics_->impl_;
    // Lets a rigid body added this frame be found at once; during a step the sync does nothing.
    m.light_sync();
    if (id_ < 0) return nullptr;
    const ColliderRec& c = *m.colliders[size_t(id_)];
    // Static scenery has body -1 and gives null.
    return c.body >= 0 ? m.bodies[size_t(c.body)]->comp : nullptr;
}

}  // namespace tg
