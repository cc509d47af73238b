/*
 * Builds box, cylinder, sphere, plane and heightfield meshes from numbers, and reads meshes from
 * OBJ text. The generators append vertices first and triangles second, because add_triangle reads
 * the corner normals to choose the winding. The OBJ reader writes its indices directly, since its
 * faces bring their own corner order. Both routes end in finish(), which names the mesh, computes
 * its bounds and moves it into shared ownership.
 */
#include "platform/render/primitives.h"

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

#include "platform/math/mathf.h"
#include "platform/world/text_file.h"

namespace tg {
namespace {

// Appends a triangle wound so that its face normal agrees with the normals of its corners. Building
// every primitive through this keeps the clockwise-front convention without hand-checking each face.
void add_triangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    const Vec3 face = cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    const Vec3 want = m.normals[a] + m.normals[b] + m.normals[c];
    // With corners (0,0,0), (1,0,0), (0,0,1) and normals pointing up, the cross product is
    // (0,-1,0) and the dot product -3, so b and c trade places. Callers may therefore pass corners
    // in either turning sense, but the normals must already be set.
    if (dot(face, want) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Grows the three arrays together, so one index addresses position, normal and texture coordinate
// alike.
uint32_t add_vertex(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(uv);
    return uint32_t(m.vertices.size() - 1);
}

// A quad with corners c00, c10, c11, c01 in order around its edge.
void add_quad(Mesh& m, Vec3 c00, Vec3 c10, Vec3 c11, Vec3 c01, Vec3 n) {
    // Each quad gets four vertices of its own, even where it touches another, so that its flat
    // normal is not shared across an edge.
    const uint32_t a = add_vertex(m, c00, n, {0, 0});
    const uint32_t b = add_vertex(m, c10, n, {1, 0});
    const uint32_t c = add_vertex(m, c11, n, {1, 1});
    const uint32_t d = add_vertex(m, c01, n, {0, 1});
    add_triangle(m, a, b, c);
    add_triangle(m, a, c, d);
}

// Call it last: the bounds cover just the vertices present now, and the mesh is moved from.
MeshPtr finish(Mesh&& m, std::string name) {
    m.name = std::move(name);
    m.recalculate_bounds();
    return std::make_shared<Mesh>(std::move(m));
}

// Cyclic permutations are rotations, so mapping the Y axis onto another keeps the mesh unmirrored.
Vec3 along(Vec3 v, Axis axis) {
    // The cylinder is computed along Y and then turned: (0,1,0) becomes (1,0,0) for X and (0,0,1)
    // for Z.
    switch (axis) {
        case Axis::X: return {v.y, v.z, v.x};
        case Axis::Z: return {v.z, v.x, v.y};
        case Axis::Y: break;
    }
    return v;
}

// Replaces NaN and infinities only; zero and negative values pass through, which is why callers
// apply fabs to sizes.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

MeshPtr make_box(Vec3 size) {
    Mesh m;
    const Vec3 h{std::fabs(finite_or(size.x, 1)) * 0.5f, std::fabs(finite_or(size.y, 1)) * 0.5f,
                 std::fabs(finite_or(size.z, 1)) * 0.5f};
    // For each axis and side: the outward normal and two tangents spanning the face.
    const std::array<Vec3, 3> axes{Vec3::right(), Vec3::up(), Vec3::forward()};
    for (int a = 0; a < 3; ++a) {
        // The next two axes in cyclic order span the face: for a = 1 (up), u is forward and v is
        // right.
        const Vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
        for (float s : {1.0f, -1.0f}) {
            const Vec3 n = axes[a] * s;
            // For size (2,4,6), h is (1,2,3); the +X face then has its centre at (1,0,0) and
            // reaches 2 along Y and 3 along Z to either side.
            const Vec3 c = scale(n, h);
            const Vec3 du = scale(u, h), dv = scale(v, h);
            add_quad(m, c - du - dv, c + du - dv, c + du + dv, c - du + dv, n);
        }
    }
    return finish(std::move(m), "Box");
}

MeshPtr make_cylinder(float radius, float length, Axis axis, int segments) {
    Mesh m;
    radius = std::fabs(finite_or(radius, 0.5f));
    const float half = std::fabs(finite_or(length, 1.0f)) * 0.5f;
    segments = segments < 3 ? 3 : segments;
    auto ring_point = [&](int i, float y) {
        const float t = float(i) / float(segments) * 2.0f * kPi;
        return Vec3{std::cos(t) * radius, y, std::sin(t) * radius};
    };
    // Side: a seam column is duplicated so that the texture wraps once around.
    for (int i = 0; i <= segments; ++i) {
        // Taken at height 0 so that the normal points straight out from the axis, with no part
        // along it.
        const Vec3 p = ring_point(i, 0);
        const Vec3 n = along(normalized(p), axis);
        const float u = float(i) / float(segments);
        // Column i puts its lower vertex at index 2i and its upper one at 2i + 1; the side
        // triangles below rely on this layout.
        add_vertex(m, along(p + Vec3{0, -half, 0}, axis), n, {u, 0});
        add_vertex(m, along(p + Vec3{0, half, 0}, axis), n, {u, 1});
    }
    for (int i = 0; i < segments; ++i) {
        // a and b are the lower and upper vertices of this column, d and c those of the next. The
        // extra seam column makes a + 3 valid for the last segment.
        const uint32_t a = uint32_t(i * 2), b = a + 1, c = a + 3, d = a + 2;
        add_triangle(m, a, b, c);
        add_triangle(m, a, c, d);
    }
    // Caps as triangle fans around a centre vertex.
    for (float s : {1.0f, -1.0f}) {
        const Vec3 n = along(Vec3{0, s, 0}, axis);
        // The caps do not reuse the side's vertices, because their normals run along the axis and
        // the rim has to stay a hard edge.
        const uint32_t centre = add_vertex(m, along(Vec3{0, s * half, 0}, axis), n, {0.5f, 0.5f});
        const uint32_t first = uint32_t(m.vertices.size());
        for (int i = 0; i <= segments; ++i) {
            const Vec3 p = ring_point(i, s * half);
            // Maps the disc into the texture square: p.x from -radius to radius gives about 0 to
            // 1. The small term avoids dividing by zero when the radius is 0.
            add_vertex(m, along(p, axis), n, {0.5f + p.x / (2 * radius + 1e-6f), 0.5f + p.z / (2 * radius + 1e-6f)});
        }
        for (int i = 0; i < segments; ++i) add_triangle(m, centre, first + uint32_t(i), first + uint32_t(i) + 1);
    }
    return finish(std::move(m), "Cylinder");
}

MeshPtr make_sphere(float radius, int segments, int rings) {
    Mesh m;
    radius = std::fabs(finite_or(radius, 0.5f));
    segments = segments < 3 ? 3 : segments;
    // With a single ring both rows would lie on the poles and no triangle would have any area.
    rings = rings < 2 ? 2 : rings;
    for (int r = 0; r <= rings; ++r) {
        const float phi = float(r) / float(rings) * kPi;  // 0 at the top
        for (int s = 0; s <= segments; ++s) {
            const float theta = float(s) / float(segments) * 2.0f * kPi;
            const Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            // The normal doubles as the unit position. Both the seam column and the pole points
            // are repeated, so that each copy can hold its own texture coordinate.
            add_vertex(m, n * radius, n, {float(s) / float(segments), 1.0f - float(r) / float(rings)});
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const uint32_t a = uint32_t(r) * row + uint32_t(s), b = a + 1, c = a + row + 1, d = a + row;
            // The pole rows have one degenerate triangle per quad; skip it.
            if (r != 0) add_triangle(m, a, b, c);
            // In the last row c and d both sit on the bottom pole. With the defaults of 24
            // segments and 16 rings this leaves 768 - 48 = 720 triangles.
            if (r != rings - 1) add_triangle(m, a, c, d);
        }
    }
    return finish(std::move(m), "Sphere");
}

MeshPtr make_plane(Vec2 size, int cells) {
    Mesh m;
    cells = cells < 1 ? 1 : cells;
    // The second component of size is the depth along Z, not a height.
    const float w = std::fabs(finite_or(size.x, 10)), d = std::fabs(finite_or(size.y, 10));
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            const float u = float(i) / float(cells), v = float(j) / float(cells);
            // Subtracting 0.5 centres the plane: width 10 with one cell puts vertices at x = -5
            // and x = 5.
            add_vertex(m, {(u - 0.5f) * w, 0, (v - 0.5f) * d}, Vec3::up(), {u, v});
        }
    }
    const uint32_t row = uint32_t(cells + 1);
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const uint32_t a = uint32_t(j) * row + uint32_t(i), b = a + 1, c = a + row + 1, e = a + row;
            add_triangle(m, a, b, c);
            add_triangle(m, a, c, e);
        }
    }
    return finish(std::move(m), "Plane");
}

namespace {
// Shared by both make_heightfield overloads. It needs at least 2 columns and 2 rows, which they
// ensure, because it divides by columns - 1 and rows - 1.
MeshPtr heightfield_from(const std::function<float(int, int)>& sample, Vec3 size, int columns, int rows) {
    Mesh m;
    const float w = std::fabs(finite_or(size.x, 1)), d = std::fabs(finite_or(size.z, 1));
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const float u = float(i) / float(columns - 1), v = float(j) / float(rows - 1);
            // A sample that is not finite becomes height 0. The ground starts at the origin
            // instead of being centred on it.
            add_vertex(m, {u * w, finite_or(sample(i, j), 0), v * d}, Vec3::up(), {u, v});
        }
    }
    const uint32_t row = uint32_t(columns);
    for (int j = 0; j + 1 < rows; ++j) {
        for (int i = 0; i + 1 < columns; ++i) {
            const uint32_t a = uint32_t(j) * row + uint32_t(i), b = a + 1, c = a + row + 1, e = a + row;
            // add_triangle orients by the provisional up normals, so every face faces the sky.
            add_triangle(m, a, b, c);
            add_triangle(m, a, c, e);
        }
    }
    // Replaces the provisional up normals with ones that follow the slopes, so it has to wait
    // until the triangles exist.
    m.recalculate_normals();
    return finish(std::move(m), "Heightfield");
}
}  // namespace

MeshPtr make_heightfield(const std::function<float(float x, float z)>& height, Vec3 size, int columns, int rows) {
    columns = columns < 2 ? 2 : columns;
    rows = rows < 2 ? 2 : rows;
    // Must match the width and depth in heightfield_from, so that height is asked about the very
    // spot where the vertex lands. For width 200 and 101 columns, sample 50 is at x = 100. An
    // empty function gives flat ground at 0.
    const float w = std::fabs(finite_or(size.x, 1)), d = std::fabs(finite_or(size.z, 1));
    return heightfield_from(
        [&](int i, int j) {
            return height ? height(float(i) / float(columns - 1) * w, float(j) / float(rows - 1) * d) : 0.0f;
        },
        size, columns, rows);
}

MeshPtr make_heightfield(const std::vector<float>& heights, int columns, int rows, Vec3 size, std::string* error) {
    // The small and negative counts are ruled out first, so the casts to size_t cannot wrap.
    // Failure yields an empty mesh, not nullptr, so callers have to look at *error or at the mesh.
    if (columns < 2 || rows < 2 || heights.size() != size_t(columns) * size_t(rows)) {
        if (error) {
            *error = "heightfield of " + std::to_string(columns) + " x " + std::to_string(rows) +
                     " samples needs as many heights, got " + std::to_string(heights.size());
        }
        auto empty = std::make_shared<Mesh>();
        empty->name = "Heightfield";
        return empty;
    }
    // The sign is kept, so a negative size.y turns hills into valleys.
    const float sy = finite_or(size.y, 1);
    // Row-major lookup: with 3 columns, i = 1 and j = 2 read element 7.
    return heightfield_from([&](int i, int j) { return heights[size_t(j) * size_t(columns) + size_t(i)] * sy; }, size,
                            columns, rows);
}

MeshPtr parse_obj(const std::string& text, std::string* error) {
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    Mesh m;
    // OBJ indexes position, texture coordinate and normal separately, while Mesh has one index for
    // all three. Each distinct triple becomes one vertex, and corners repeating it share that
    // vertex.
    std::map<std::tuple<int, int, int>, uint32_t> unique;
    bool needs_normals = false;
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    auto fail = [&](const std::string& why) -> MeshPtr {
        if (error) *error = "line " + std::to_string(line_no) + ": " + why;
        return nullptr;
    };
    // OBJ indices are 1-based, negative ones count back from the latest element.
    auto resolve = [](int idx, size_t count) -> int {
        // Returns a 0-based index, -1 for an absent reference and -2 for one out of range. With 4
        // elements, 4 and -1 both give 3, while 5 and -5 give -2.
        if (idx > 0) return idx - 1 < int(count) ? idx - 1 : -2;
        if (idx < 0) return int(count) + idx >= 0 ? int(count) + idx : -2;
        return -1;
    };
    while (std::getline(in, line)) {
        ++line_no;
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "v" || tag == "vn") {
            Vec3 p;
            if (!(ls >> p.x >> p.y >> p.z)) return fail("expected three numbers after '" + tag + "'");
            p.x = -p.x;  // right-handed file, left-handed engine
            (tag == "v" ? positions : normals).push_back(p);
        } else if (tag == "vt") {
            Vec2 t;
            if (!(ls >> t.x >> t.y)) return fail("expected two numbers after 'vt'");
            uvs.push_back(t);
        } else if (tag == "f") {
            std::vector<uint32_t> face;
            std::string corner;
            while (ls >> corner) {
                // Zero stands for a part that was not given, which resolve() turns into -1.
                int vi = 0, ti = 0, ni = 0;
                char slash;
                std::istringstream cs(corner);
                if (!(cs >> vi)) return fail("bad face corner '" + corner + "'");
                if (cs.peek() == '/') {
                    cs >> slash;
                    // In "7//3" the second slash follows at once, so ti stays 0 and 3 is read as
                    // the normal.
                    if (cs.peek() != '/') cs >> ti;
                    if (cs.peek() == '/') {
                        cs >> slash;
                        cs >> ni;
                    }
                }
                // Checked against the elements read so far, so a face can refer only to lines
                // above it.
                const int v = resolve(vi, positions.size()), t = resolve(ti, uvs.size()),
                          n = resolve(ni, normals.size());
                // A position is required, so -1 fails for v, whereas t and n may be absent.
                if (v < 0 || t == -2 || n == -2) return fail("face index out of range in '" + corner + "'");
                const auto key = std::make_tuple(v, t, n);
                auto it = unique.find(key);
                if (it == unique.end()) {
                    m.vertices.push_back(positions[size_t(v)]);
                    m.uv.push_back(t >= 0 ? uvs[size_t(t)] : Vec2{});
                    m.normals.push_back(n >= 0 ? normals[size_t(n)] : Vec3{});
                    // A single corner without a normal is enough to have the normals recalculated
                    // for the mesh at the end; until then it holds a zero vector.
                    needs_normals |= n < 0;
                    it = unique.emplace(key, uint32_t(m.vertices.size() - 1)).first;
                }
                face.push_back(it->second);
            }
            if (face.size() < 3) return fail("a face needs at least three corners");
            // Mirroring X mirrors the picture, but a left-handed camera mirrors it back, so a face
            // keeps its on-screen turning sense; the fan is reversed to make the fronts clockwise.
            for (size_t i = 1; i + 1 < face.size(); ++i)
                m.indices.insert(m.indices.end(), {face[0], face[i + 1], face[i]});
        }
        // Groups, objects, materials and smoothing flags carry nothing this loader uses.
    }
    // Text without faces fails here, and the message carries the number of the last line read.
    if (m.indices.empty()) return fail("no faces");
    if (needs_normals) m.recalculate_normals();
    return finish(std::move(m), "obj");
}

MeshPtr load_obj(const std::string& path, std::string* error) {
    const auto text = read_text_file(path);
    if (!text) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    std::string why;
    MeshPtr m = parse_obj(*text, &why);
    if (!m) {
        if (error) *error = path + ": " + why;
        return nullptr;
    }
    const size_t slash = path.find_last_of('/');
    // Keeps the part after the last '/', or the whole path when there is none: "models/crate.obj"
    // becomes "crate.obj".
    m->name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return m;
}

}  // namespace tg
