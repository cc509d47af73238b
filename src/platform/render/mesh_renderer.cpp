/*
 * Registers the fields of the mesh components by name and implements copy-on-demand for meshes and
 * materials. Reading goes through the shared pointer, while own_mesh() and material() first swap
 * in a private copy and remember its address to recognise it on later calls.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/render/renderer.h"
#include "platform/world/game_object.h"
#include "platform/world/world.h"

namespace tg {

TG_COMPONENT(MeshFilter, "MeshFilter") { t.field("mesh", &MeshFilter::mesh); }

TG_COMPONENT(MeshRenderer, "MeshRenderer") {
    t.field("materials", &MeshRenderer::materials);
    t.field("cast_shadows", &MeshRenderer::cast_shadows);
    t.field("receive_shadows", &MeshRenderer::receive_shadows);
}

MeshPtr MeshFilter::own_mesh() {
    // A newly assigned mesh no longer matches own_, so the next call copies again. A null mesh
    // becomes an empty one, so the result is not null.
    if (!mesh || mesh.get() != own_) {
        mesh = mesh ? std::make_shared<Mesh>(*mesh) : std::make_shared<Mesh>();
        own_ = mesh.get();
    }
    return mesh;
}

const Mesh* MeshRenderer::mesh() const {
    const MeshFilter* f = object().get<MeshFilter>();
    return f ? f->mesh.get() : nullptr;
}

MeshPtr MeshRenderer::shared_mesh() const {
    const MeshFilter* f = object().get<MeshFilter>();
    return f ? f->mesh : nullptr;
}

Bounds MeshRenderer::bounds() const {
    const Mesh* m = mesh();
    if (!m) return Bounds{object().position(), Vec3{}};
    return m->bounds.transformed(object().local_to_world());
}

// ---- Drawable ----

MaterialPtr Drawable::material() {
    // Only the first slot is made private; further materials stay shared.
    if (materials.empty() || !materials.front() || materials.front().get() != own_material_) {
        MaterialPtr copy = materials.empty() || !materials.front() ? std::make_shared<Material>()
                                                                   : std::make_shared<Material>(*materials.front());
        if (materials.empty())
            materials.push_back(copy);
        else
            materials.front() = copy;
        own_material_ = copy.get();
    }
    return materials.front();
}

void Drawable::set_shared_material(MaterialPtr m) {
    if (materials.empty())
        materials.push_back(std::move(m));
    else
        materials.front() = std::move(m);
}

void Drawable::on_enable() {
    // The registered_ check keeps a repeated enable from adding the same drawable twice.
    if (!registered_) world().subsystem<Renderer>().add(*this);
}

}  // namespace tg
