#pragma once
// A mesh on an object (MeshFilter) and its drawing with materials (MeshRenderer).
#include "platform/render/drawable.h"
#include "platform/world/component.h"
#include "platform/world/mesh.h"

namespace tg {

class MeshFilter : public Component {
public:
    MeshPtr mesh;  // may be shared with other filters

    // This filter's own copy of the mesh, made on the first call, for code that edits vertices
    // without touching other objects that share the asset.
    MeshPtr own_mesh();

private:
    const Mesh* own_ = nullptr;  // the copy own_mesh() made, while it is still assigned
};

class MeshRenderer : public Drawable {
public:
    // The mesh of the filter on the same object, or nullptr.
    const Mesh* mesh() const;
    MeshPtr shared_mesh() const;
    // Whether the mesh throws shadows of the main light, and whether shadows darken it.
    bool cast_shadows = true;
    bool receive_shadows = true;
    // The mesh's bounds in world space; a point at the object's position when there is no mesh.
    Bounds bounds() const override;
};

}  // namespace tg
