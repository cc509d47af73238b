#pragma once
// Small helpers shared by the visual running gear: angle wrapping and the bare radius of a wheel mesh.
#include "platform/render/mesh_renderer.h"
#include "platform/world/game_object.h"
#include "platform/world/mesh.h"

namespace tg::running_gear {

// Brings the difference of two angles in [0, 360) into -180 ... 180; exactly 180 stays 180.
inline float wrap_delta(float d) {
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

inline const Mesh* mesh_of(const GameObject& o) {
    const MeshFilter* filter = o.get<MeshFilter>();
    return filter ? filter->mesh.get() : nullptr;
}

// The mesh's bounding-box extent along its local X axis: a wheel mesh's own radius. 0 without a mesh.
inline float mesh_radius(const GameObject& o) {
    const Mesh* mesh = mesh_of(o);
    return mesh ? mesh->bounds.extents.x : 0.0f;
}

}  // namespace tg::running_gear
