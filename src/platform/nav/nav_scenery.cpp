// Gathers the static scenery of a scene for the navigation bake: the physics module's box, mesh and
// terrain colliders that no rigid body moves.
#include <array>
#include <vector>

#include "platform/nav/nav_geometry.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/world/game_object.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// A collider belongs to the nearest enabled rigid body on its object or above it; only those that
// belong to none are scenery. Asked of the scene rather than of the simulation, so that the bake does
// not depend on whether physics has stepped yet.
bool moved_by_a_body(const GameObject& o) {
    for (const GameObject* g = &o; g; g = g->parent())
        for (const RigidBody* rb : g->get_all<RigidBody>())
            if (rb->enabled()) return true;
    return false;
}

bool is_scenery(const Collider& c) {
    return c.is_active_and_enabled() && !c.is_trigger && !moved_by_a_body(c.object());
}

void add_box(const BoxCollider& b, NavGeometry& out) {
    const GameObject& o = b.object();
    std::array<Vec3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        const Vec3 local{b.center.x + b.size.x * ((i & 1) ? 0.5f : -0.5f),
                         b.center.y + b.size.y * ((i & 2) ? 0.5f : -0.5f),
                         b.center.z + b.size.z * ((i & 4) ? 0.5f : -0.5f)};
        corners[static_cast<size_t>(i)] = o.transform_point(local);
    }
    out.add_box_corners(corners);
}

void add_mesh(const Mesh* mesh, const GameObject& o, NavGeometry& out) {
    if (!mesh || mesh->indices.empty()) return;
    std::vector<Vec3> verts;
    verts.reserve(mesh->vertices.size());
    for (const Vec3& v : mesh->vertices) verts.push_back(o.transform_point(v));
    // A mirroring scale turns every face inside out; turn them back so that floors still face up.
    const Vec3 s = o.lossy_scale();
    if (s.x * s.y * s.z < 0) {
        std::vector<uint32_t> flipped = mesh->indices;
        for (size_t i = 0; i + 2 < flipped.size(); i += 3) std::swap(flipped[i + 1], flipped[i + 2]);
        out.add_mesh(verts, flipped);
    } else {
        out.add_mesh(verts, mesh->indices);
    }
}

}  // namespace

void collect_static_scenery(World& world, NavGeometry& out) {
    for (const BoxCollider* b : world.find_components<BoxCollider>())
        if (is_scenery(*b)) add_box(*b, out);
    for (const MeshCollider* m : world.find_components<MeshCollider>())
        if (is_scenery(*m)) add_mesh(m->mesh.get(), m->object(), out);
    // A terrain is its heightfield mesh's triangles, as it collides.
    for (const TerrainCollider* t : world.find_components<TerrainCollider>())
        if (is_scenery(*t)) add_mesh(t->mesh.get(), t->object(), out);
}

}  // namespace tg
