#pragma once
// Generated meshes for content that needs no modelling tools, and a small OBJ reader. Every mesh is
// wound so that front faces are clockwise as seen by the viewer (the left-handed convention), and its
// normals agree with that winding.
#include <functional>
#include <string>
#include <vector>

#include "platform/math/vec.h"
#include "platform/world/mesh.h"

namespace tg {

enum class Axis { X, Y, Z };

// A box centred on the origin.
MeshPtr make_box(Vec3 size = {1, 1, 1});
// A closed cylinder centred on the origin whose axis runs along `axis`: a wheel is a short cylinder
// along X. At least 3 segments are used.
MeshPtr make_cylinder(float radius = 0.5f, float length = 1.0f, Axis axis = Axis::Y, int segments = 24);
// A UV sphere centred on the origin.
MeshPtr make_sphere(float radius = 0.5f, int segments = 24, int rings = 16);
// A flat rectangle in the XZ plane facing up, centred on the origin, split into cells per side.
MeshPtr make_plane(Vec2 size = {10, 10}, int cells = 1);
// A terrain over the XZ rectangle [0, size.x] x [0, size.z], `columns` x `rows` samples (at least
// 2 x 2) of height(x, z) in world units; size.y is unused.
MeshPtr make_heightfield(const std::function<float(float x, float z)>& height, Vec3 size, int columns, int rows);
// The same from a row-major array of heights (rows along Z, columns along X), each scaled by size.y.
// An array of the wrong length gives an empty mesh and an explanation in *error.
MeshPtr make_heightfield(const std::vector<float>& heights, int columns, int rows, Vec3 size,
                         std::string* error = nullptr);

// Reads positions, texture coordinates, normals and polygonal faces of a Wavefront OBJ file. Files
// of that format are right-handed, so X is mirrored and the winding reversed on the way in. Returns
// nullptr with a reason in *error when the file cannot be read or holds no faces.
MeshPtr load_obj(const std::string& path, std::string* error = nullptr);
MeshPtr parse_obj(const std::string& text, std::string* error = nullptr);

}  // namespace tg
