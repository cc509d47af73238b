#include "platform/nav/nav_geometry.h"

#include <cmath>
#include <utility>

namespace tg {
void NavGeometry::add_triangle(Vec3 a, Vec3 b, Vec3 c) {
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    indices.insert(indices.end(), {base, base + 1, base + 2});
}

void NavGeometry::add_ground(float min_x, float min_z, float max_x, float max_z, float y) {
    // Seen from above with x to the right and z ahead, (min,min) -> (min,max) -> (max,max) turns clockwise.
    const Vec3 a{min_x, y, min_z}, b{min_x, y, max_z}, c{max_x, y, max_z}, d{max_x, y, min_z};
    add_triangle(a, b, c);
    add_triangle(a, c, d);
}

void NavGeometry::add_box(Vec3 center, Vec3 half, float yaw_deg) {
    const float yaw = yaw_deg * kDeg2Rad;
    const float c = std::cos(yaw), s = std::sin(yaw);
    std::array<Vec3, 8> corners;
    for (int i = 0; i < 8; ++i) {
        const float lx = (i & 1) ? half.x : -half.x;
        const float ly = (i & 2) ? half.y : -half.y;
        const float lz = (i & 4) ? half.z : -half.z;
        corners[static_cast<size_t>(i)] = Vec3{center.x + c * lx + s * lz, center.y + ly, center.z - s * lx + c * lz};
    }
    add_box_corners(corners);
}

void NavGeometry::add_box_corners(const std::array<Vec3, 8>& p) {
    Vec3 mid{0, 0, 0};
    for (const Vec3& v : p) mid = Vec3{mid.x + v.x / 8, mid.y + v.y / 8, mid.z + v.z / 8};
    // Each face as four corner indices going round it.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& f : kFaces) {
        Vec3 q[4] = {p[f[0]], p[f[1]], p[f[2]], p[f[3]]};
        const Vec3 face_mid{(q[0].x + q[2].x) / 2, (q[0].y + q[2].y) / 2, (q[0].z + q[2].z) / 2};
        // The engine's front faces are clockwise, which makes cross(b - a, c - a) point out of them.
        if (dot(cross(q[1] - q[0], q[2] - q[0]), face_mid - mid) < 0) std::swap(q[1], q[3]);
        add_triangle(q[0], q[1], q[2]);
        add_triangle(q[0], q[2], q[3]);
    }
}

void NavGeometry::add_mesh(const std::vector<Vec3>& mesh_vertices, const std::vector<uint32_t>& mesh_indices) {
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), mesh_vertices.begin(), mesh_vertices.end());
    indices.reserve(indices.size() + mesh_indices.size());
    // Bad indices stay bad (moved past the end) so that the bake reports and skips them.
    for (uint32_t i : mesh_indices) indices.push_back(i >= mesh_vertices.size() ? UINT32_MAX : base + i);
}

}  // namespace tg
