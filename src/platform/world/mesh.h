#pragma once
// Mesh data shared by rendering, collision and navigation. Plain arrays so that every layer can read
// them without knowing the others; the renderer uploads them, the physics layer builds shapes from them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/bounds.h"
#include "platform/math/vec.h"

namespace tg {

struct AssetType;

struct Mesh {
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uv;
    std::vector<uint32_t> indices;  // triangle list
    Bounds bounds;
    // Bumped whenever the vertex arrays are replaced, so that GPU copies and collision shapes know to rebuild.
    uint32_t version = 0;

    // Lets components declare std::shared_ptr<Mesh> fields that scenes fill with mesh assets.
    static const AssetType& asset_type();

    void recalculate_bounds();
    void recalculate_normals();
    // Replaces the vertex positions (a deforming belt does this every frame) and keeps bounds current.
    void set_vertices(std::vector<Vec3> v);
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace tg
