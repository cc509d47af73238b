#include "platform/world/mesh.h"

#include <cmath>

#include "platform/world/fields.h"

namespace tg {

const AssetType& Mesh::asset_type() {
    static const AssetType type{"mesh"};
    return type;
}

void Mesh::recalculate_bounds() {
    if (vertices.empty()) {
        bounds = Bounds{};
        return;
    }
    Vec3 lo = vertices.front(), hi = vertices.front();
    for (const Vec3& v : vertices) {
        lo = tg::min(lo, v);
        hi = tg::max(hi, v);
    }
    bounds = Bounds::from_min_max(lo, hi);
}

void Mesh::recalculate_normals() {
    normals.assign(vertices.size(), Vec3{});
    const size_t n = vertices.size();
    // Area-weighted face normals summed per vertex: the unnormalised cross product already carries
    // twice the triangle's area, so large faces dominate small slivers as they should.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= n || b >= n || c >= n) continue;
        const Vec3 face = cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (Vec3& nrm : normals) {
        const Vec3 u = normalized(nrm);
        nrm = length_sq(u) > 0 ? u : Vec3::up();
    }
    ++version;
}

void Mesh::set_vertices(std::vector<Vec3> v) {
    vertices = std::move(v);
    recalculate_bounds();
    ++version;
}

}  // namespace tg
