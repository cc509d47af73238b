#include "platform/physics/collider.h"

#include "platform/world/mesh.h"

namespace tg {

void PhysicsMaterial::describe(Fields<PhysicsMaterial>& f) {
    f.field("dynamic_friction", &PhysicsMaterial::dynamic_friction);
    f.field("static_friction", &PhysicsMaterial::static_friction);
    f.field("bounciness", &PhysicsMaterial::bounciness);
    f.field("friction_combine", &PhysicsMaterial::friction_combine);
    f.field("bounce_combine", &PhysicsMaterial::bounce_combine);
}

void BoxCollider::fit_to_mesh(const Mesh& mesh) {
    center = mesh.bounds.center;
    size = mesh.bounds.size();
}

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
    s.mesh = mesh.get();
    s.mesh_version = mesh ? mesh->version : 0;
    s.convex = convex;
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

}  // namespace tg
