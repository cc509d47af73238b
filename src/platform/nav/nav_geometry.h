#pragma once
// A triangle soup collected for baking a navigation mesh. Solids added here get their faces wound
// outwards whatever order their corners come in, so that only upward faces count as floor.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/math/vec.h"

namespace tg {

struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;

    // A triangle as given, front face clockwise when seen from the side it faces.
    void add_triangle(Vec3 a, Vec3 b, Vec3 c);
    // A horizontal rectangle at height y facing up.
    void add_ground(float min_x, float min_z, float max_x, float max_z, float y);
    // A box turned by yaw_deg about the vertical axis (positive turns right).
    void add_box(Vec3 center, Vec3 half_extents, float yaw_deg = 0);
    // A box given by its eight corners: bit 0 of the index selects +x, bit 1 +y, bit 2 +z in the box's
    // own frame. Any affine placement (tilt, scale) is allowed.
    void add_box_corners(const std::array<Vec3, 8>& corners);
    // Appends another soup, its indices moved past the vertices already held.
    void add_mesh(const std::vector<Vec3>& mesh_vertices, const std::vector<uint32_t>& mesh_indices);
    bool empty() const { return indices.empty(); }
};

}  // namespace tg
