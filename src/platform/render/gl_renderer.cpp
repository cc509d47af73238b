#include "platform/render/internal/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "platform/math/mat4.h"
#include "platform/render/camera.h"
#include "platform/render/drawn_pose.h"
#include "platform/render/internal/gl_shaders.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_settings.h"
#include "platform/render/trail_renderer.h"
#include "platform/world/game_object.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {
namespace {

constexpr int kMaxDirectional = 4;
constexpr int kMaxPoint = 8;
// Texture units: the surface texture on 0, the shadow map on 1.
constexpr int kShadowUnit = 1;

using namespace gl_shaders;

// Every source is compiled after the version line and the variant's defines.
GLuint compile(GLenum kind, const std::string& defines, const char* src, std::string* error) {
    GLuint s = glCreateShader(kind);
    const char* parts[3] = {"#version 330 core\n", defines.c_str(), src};
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string("shader compilation failed: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs, std::string* error, const std::string& defines = {}) {
    GLuint v = compile(GL_VERTEX_SHADER, defines, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, defines, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link failed: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Big meshes are cut into pieces that each camera tests against its view; pieces of a heightfield
// also come in coarser levels for far away, where its cells would shrink below a pixel and a
// software GL would set up and shade partly covered pixel blocks for every one of them.
constexpr int kLodLevels = 4;

struct MeshChunk {
    Bounds bounds;                                           // in the mesh's space
    GLsizei first[kLodLevels] = {}, count[kLodLevels] = {};  // index ranges of each level
};

struct GpuMesh {
    std::weak_ptr<Mesh> source;
    uint32_t version = ~0u;
    size_t vertex_count = 0, source_indices = 0;  // the mesh's, when copied
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei index_count = 0;
    bool used = false;
    std::vector<MeshChunk> chunks;  // empty: drawn whole
    int levels = 1;
    float level_distance = 0;  // beyond this distance the first coarser level, twice as far the next
};

// A copy of a mesh with its vertices merged on a grid of `cells` cells across its largest side: one
// vertex per cell and normal direction (so that hard edges stay hard), all of a cell's at the mean
// of its vertices (so that no gap opens between faces); triangles that collapse are dropped.
Mesh clustered(const Mesh& m, int cells) {
    const Vec3 lo = m.bounds.min(), size = m.bounds.size();
    const float side = std::max({size.x, size.y, size.z});
    const float k = side > 0 ? float(cells) / side : 0.0f;
    auto index = [&](float v, float l) {
        const float t = (v - l) * k;  // a vertex off the grid (not finite) goes to its first cell
        return uint64_t(t >= 0 && t <= float(cells) ? int(t) : (t > float(cells) ? cells : 0));
    };
    const size_t n = m.vertices.size();
    std::unordered_map<uint64_t, uint32_t> cell_slot, out_slot;
    std::vector<Vec3> cell_sum;
    std::vector<float> cell_count;
    std::vector<uint32_t> cell_of_out, remap(n);
    Mesh out;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 p = m.vertices[i];
        const uint64_t c = (index(p.x, lo.x) * 256 + index(p.y, lo.y)) * 256 + index(p.z, lo.z);
        const auto [cs, new_cell] = cell_slot.try_emplace(c, uint32_t(cell_sum.size()));
        if (new_cell) {
            cell_sum.push_back({});
            cell_count.push_back(0);
        }
        cell_sum[cs->second] += p;
        cell_count[cs->second] += 1;
        const Vec3 nr = i < m.normals.size() ? m.normals[i] : Vec3::up();
        const Vec3 a{std::fabs(nr.x), std::fabs(nr.y), std::fabs(nr.z)};
        const int axis = a.x >= a.y && a.x >= a.z ? 0 : (a.y >= a.z ? 1 : 2);
        const float along = axis == 0 ? nr.x : (axis == 1 ? nr.y : nr.z);
        const uint64_t bucket = uint64_t(axis * 2 + (along < 0 ? 1 : 0));
        const auto [os, new_vertex] = out_slot.try_emplace(c * 8 + bucket, uint32_t(out.vertices.size()));
        if (new_vertex) {
            out.vertices.push_back({});
            out.normals.push_back({});
            out.uv.push_back(i < m.uv.size() ? m.uv[i] : Vec2{});
            cell_of_out.push_back(cs->second);
        }
        out.normals[os->second] += nr;
        remap[i] = os->second;
    }
    for (size_t o = 0; o < out.vertices.size(); ++o) {
        out.vertices[o] = cell_sum[cell_of_out[o]] * (1.0f / cell_count[cell_of_out[o]]);
        out.normals[o] = normalized(out.normals[o]);
    }
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        if (m.indices[t] >= n || m.indices[t + 1] >= n || m.indices[t + 2] >= n) continue;
        const uint32_t a = remap[m.indices[t]], b = remap[m.indices[t + 1]], c = remap[m.indices[t + 2]];
        if (a != b && b != c && a != c) out.indices.insert(out.indices.end(), {a, b, c});
    }
    out.bounds = m.bounds;
    return out;
}

// How far a mesh's surface lies inside its bounding box at most (the centres of its triangles'
// distances from the box's nearest face): a wheel's tread a little at its corners, a sloped glacis
// or a gable roof a lot. The box stands in for a mesh in the shadow map only where this is within
// the receivers' offset, or the mesh would shadow itself where the box sticks out over it.
float box_inset(const Mesh& m) {
    const Vec3 lo = m.bounds.min(), hi = m.bounds.max();
    const size_t n = m.vertices.size();
    float inset = 0;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        if (m.indices[t] >= n || m.indices[t + 1] >= n || m.indices[t + 2] >= n) continue;
        const Vec3 c =
            (m.vertices[m.indices[t]] + m.vertices[m.indices[t + 1]] + m.vertices[m.indices[t + 2]]) * (1.0f / 3);
        const float d = std::min({c.x - lo.x, hi.x - c.x, c.y - lo.y, hi.y - c.y, c.z - lo.z, hi.z - c.z});
        if (std::isfinite(d)) inset = std::max(inset, d);
    }
    return inset;
}

struct BoxInset {
    std::weak_ptr<Mesh> source;
    uint32_t version = ~0u;
    size_t vertex_count = 0;
    float inset = 0;
    bool used = false;
};

// Coarser copies of a small mesh for when it covers few pixels: a software GL sets up every
// triangle on one thread, and a wheel's hundreds of triangles in a few pixels are wasted on it.
struct MeshLods {
    std::weak_ptr<Mesh> source;
    uint32_t version = ~0u;
    size_t vertex_count = 0;
    int builds = 0;
    std::vector<Mesh> levels;  // coarser and coarser; none for meshes too plain to gain
    bool used = false;
};

// The screen radius (pixels) below which each coarser level is drawn, and its grid.
constexpr float kLodPixels[2] = {18, 9};
constexpr int kLodCells[2] = {12, 6};

// Interleaved vertex data as the mesh programs read it: position, normal, uv.
constexpr size_t kVertexFloats = 8;

// A mesh laid out as a heightfield grid (rows along Z, each row along X, one vertex per sample, as
// the terrain generator and the terrain collider have it): its columns and rows, or 0 when not.
std::pair<int, int> grid_of(const Mesh& m, const std::vector<uint32_t>& valid_indices) {
    const auto& v = m.vertices;
    size_t columns = 1;
    while (columns < v.size() && v[columns].z == v[0].z) ++columns;
    if (columns < 2 || v.size() % columns != 0) return {0, 0};
    const size_t rows = v.size() / columns;
    if (rows < 2 || valid_indices.size() != (rows - 1) * (columns - 1) * 6) return {0, 0};
    for (size_t j = 0; j < rows; ++j)
        for (size_t i = 0; i < columns; ++i)
            if (v[j * columns + i].x != v[i].x || v[j * columns + i].z != v[j * columns].z) return {0, 0};
    return {int(columns), int(rows)};
}

// Cuts a heightfield grid into square pieces with kLodLevels levels each (every sample, every
// second, fourth and eighth), each coarser level with a skirt hanging from its edges so that no
// gap opens where it meets a finer neighbour. Appends the skirts' vertices to `data`; returns the
// index list of every piece and level.
std::vector<uint32_t> grid_chunks(const Mesh& m, const std::vector<uint32_t>& valid_indices, int columns, int rows,
                                  std::vector<float>& data, GpuMesh& g) {
    constexpr int kCells = 32;  // a piece's cells a side, a multiple of the coarsest step
    std::vector<uint32_t> out;
    const auto& v = m.vertices;
    // The grid's own triangles face up in the winding of the mesh's first triangle.
    const Vec3 a = v[valid_indices[0]], b = v[valid_indices[1]], c = v[valid_indices[2]];
    const bool up_is_cw = cross(b - a, c - a).y > 0;
    auto tri = [&](uint32_t p, uint32_t q, uint32_t r) {
        const bool cw = cross(v[q] - v[p], v[r] - v[p]).y > 0;
        if (cw == up_is_cw)
            out.insert(out.end(), {p, q, r});
        else
            out.insert(out.end(), {p, r, q});
    };
    auto at = [&](int i, int j) { return uint32_t(j * columns + i); };
    const float cell = std::fabs(v[1].x - v[0].x);
    g.level_distance = cell * 30;
    g.levels = kLodLevels;
    for (int j0 = 0; j0 + 1 < rows; j0 += kCells) {
        for (int i0 = 0; i0 + 1 < columns; i0 += kCells) {
            const int i1 = std::min(i0 + kCells, columns - 1), j1 = std::min(j0 + kCells, rows - 1);
            MeshChunk ch;
            ch.bounds = Bounds::from_min_max(v[at(i0, j0)], v[at(i0, j0)]);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) ch.bounds.encapsulate(v[at(i, j)]);
            const float drop = ch.bounds.extents.y * 2 + cell * 0.5f;
            for (int level = 0; level < kLodLevels; ++level) {
                const int step = 1 << level;
                ch.first[level] = GLsizei(out.size());
                // The samples of this level: every step-th, and always the piece's last.
                std::vector<int> is, js;
                for (int i = i0; i < i1; i += step) is.push_back(i);
                is.push_back(i1);
                for (int j = j0; j < j1; j += step) js.push_back(j);
                js.push_back(j1);
                for (size_t y = 0; y + 1 < js.size(); ++y) {
                    for (size_t x = 0; x + 1 < is.size(); ++x) {
                        const uint32_t p = at(is[x], js[y]), q = at(is[x + 1], js[y]);
                        const uint32_t r = at(is[x + 1], js[y + 1]), e = at(is[x], js[y + 1]);
                        tri(p, q, r);
                        tri(p, r, e);
                    }
                }
                if (level > 0) {
                    // The edge samples in order round the piece, each with a copy hung below it.
                    std::vector<uint32_t> ring;
                    for (int i : is) ring.push_back(at(i, j0));
                    for (size_t y = 1; y < js.size(); ++y) ring.push_back(at(i1, js[y]));
                    for (size_t x = is.size() - 1; x-- > 0;) ring.push_back(at(is[x], j1));
                    for (size_t y = js.size() - 1; y-- > 0;) ring.push_back(at(i0, js[y]));
                    std::vector<uint32_t> hung;
                    for (uint32_t top : ring) {
                        hung.push_back(uint32_t(data.size() / kVertexFloats));
                        float copy[kVertexFloats];
                        std::copy_n(&data[size_t(top) * kVertexFloats], kVertexFloats, copy);
                        copy[1] -= drop;
                        data.insert(data.end(), copy, copy + kVertexFloats);
                    }
                    // Both windings: the skirt is seen from either side.
                    for (size_t k = 0; k + 1 < ring.size(); ++k) {
                        out.insert(out.end(), {ring[k], ring[k + 1], hung[k + 1], ring[k], hung[k + 1], hung[k]});
                        out.insert(out.end(), {ring[k], hung[k + 1], ring[k + 1], ring[k], hung[k], hung[k + 1]});
                    }
                }
                ch.count[level] = GLsizei(out.size()) - ch.first[level];
            }
            g.chunks.push_back(ch);
        }
    }
    return out;
}

// Cuts any other big mesh into pieces by where its triangles lie on a grid over its box.
std::vector<uint32_t> spatial_chunks(const Mesh& m, const std::vector<uint32_t>& idx, GpuMesh& g) {
    constexpr int kSide = 8;
    const Vec3 lo = m.bounds.min(), size = m.bounds.size();
    auto cell = [&](float x, float lo_x, float size_x) {
        const float t = size_x > 0 ? (x - lo_x) / size_x * kSide : 0.0f;
        return t >= 0 && t < float(kSide) ? int(t) : (t >= float(kSide) ? kSide - 1 : 0);
    };
    std::vector<std::vector<uint32_t>> bins(kSide * kSide);
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const Vec3 c = (m.vertices[idx[t]] + m.vertices[idx[t + 1]] + m.vertices[idx[t + 2]]) * (1.0f / 3);
        auto& bin = bins[size_t(cell(c.z, lo.z, size.z) * kSide + cell(c.x, lo.x, size.x))];
        bin.insert(bin.end(), {idx[t], idx[t + 1], idx[t + 2]});
    }
    std::vector<uint32_t> out;
    out.reserve(idx.size());
    g.levels = 1;
    for (const auto& bin : bins) {
        if (bin.empty()) continue;
        MeshChunk ch;
        ch.bounds = Bounds::from_min_max(m.vertices[bin[0]], m.vertices[bin[0]]);
        for (uint32_t i : bin) ch.bounds.encapsulate(m.vertices[i]);
        ch.first[0] = GLsizei(out.size());
        ch.count[0] = GLsizei(bin.size());
        out.insert(out.end(), bin.begin(), bin.end());
        g.chunks.push_back(ch);
    }
    return out;
}

struct GpuTexture {
    std::weak_ptr<Texture> source;
    uint32_t version = ~0u;
    int params = -1;  // the wrap and filter last set
    GLuint id = 0;
    bool used = false;
};

// A blended drawable, or one particle of a particle system, in the far-to-near order of a camera.
struct BlendedItem {
    float dist_sq;
    uint32_t item, particle;  // particle ~0u: the whole drawable
};

struct FxVertex {
    Vec3 pos;
    Vec2 uv;
    Color color;
};

// What a variant of the mesh or effects program is built for (the defines of gl_shaders.h); the
// mesh programs' directional light count sits in the bits from kDirShift.
enum Feature : unsigned {
    kLit = 1u << 0,
    kTextured = 1u << 1,
    kGround = 1u << 2,
    kShadowed = 1u << 3,
    kPoints = 1u << 4,
    kFogged = 1u << 5,
    kLinear = 1u << 6,
    kSoft = 1u << 7,
};
constexpr unsigned kDirShift = 8;

std::string defines_for(unsigned key) {
    static const std::pair<Feature, const char*> names[] = {
        {kLit, "LIT"},       {kTextured, "TEXTURED"}, {kGround, "GROUND"}, {kShadowed, "SHADOW"},
        {kPoints, "POINTS"}, {kFogged, "FOG"},        {kLinear, "LINEAR"}, {kSoft, "SOFT"}};
    std::string d;
    for (const auto& [bit, name] : names) d += std::string("#define ") + name + ((key & bit) ? " 1\n" : " 0\n");
    return d + "#define DIR_COUNT " + std::to_string(key >> kDirShift) + "\n";
}

GLint loc(GLuint p, const char* name) { return glGetUniformLocation(p, name); }

// The uniforms every scene program takes from the camera being drawn, and the serial number of the
// camera whose values they hold (each program variant keeps its own uniforms, so they are brought up
// to date when it is next used).
struct CameraUniforms {
    GLint view_proj = -1, eye = -1, fog_color = -1, fog_params = -1;
    uint64_t camera = 0;

    void locate(GLuint id) {
        view_proj = loc(id, "u_view_proj");
        eye = loc(id, "u_eye");
        fog_color = loc(id, "u_fog_color");
        fog_params = loc(id, "u_fog_params");
    }
    void update(uint64_t serial, const Mat4& vp, Vec3 at, Vec3 fog, Vec3 fog_params_value) {
        if (camera == serial) return;
        glUniformMatrix4fv(view_proj, 1, GL_FALSE, vp.m);
        glUniform3f(eye, at.x, at.y, at.z);
        glUniform3f(fog_color, fog.x, fog.y, fog.z);
        glUniform3f(fog_params, fog_params_value.x, fog_params_value.y, fog_params_value.z);
        camera = serial;
    }
};

// Uniform locations of one mesh program variant, and the frame whose lights it holds.
struct MeshProgram {
    GLuint id = 0;
    GLint model, normal_matrix, uv_transform, color, ambient_up, ambient_down, dir_dir, dir_color, point_count,
        point_pos_range, point_color, shadow_matrix, shadow_params, ground_tile;
    CameraUniforms cam;
    uint64_t frame = 0;

    void locate() {
        cam.locate(id);
        model = loc(id, "u_model");
        normal_matrix = loc(id, "u_normal_matrix");
        uv_transform = loc(id, "u_uv_transform");
        color = loc(id, "u_color");
        ambient_up = loc(id, "u_ambient_up");
        ambient_down = loc(id, "u_ambient_down");
        dir_dir = loc(id, "u_dir_dir");
        dir_color = loc(id, "u_dir_color");
        point_count = loc(id, "u_point_count");
        point_pos_range = loc(id, "u_point_pos_range");
        point_color = loc(id, "u_point_color");
        shadow_matrix = loc(id, "u_shadow_matrix");
        shadow_params = loc(id, "u_shadow_params");
        ground_tile = loc(id, "u_ground_tile");
        glUniform1i(loc(id, "u_tex"), 0);
        glUniform1i(loc(id, "u_shadow_map"), kShadowUnit);
    }
};

struct FxProgram {
    GLuint id = 0;
    GLint color;
    CameraUniforms cam;

    void locate() {
        cam.locate(id);
        color = loc(id, "u_color");
        glUniform1i(loc(id, "u_tex"), 0);
    }
};

// The lights of the frame as the mesh programs take them.
struct LightUniforms {
    float dir_dir[kMaxDirectional * 3] = {}, dir_color[kMaxDirectional * 3] = {};
    float point_pos[kMaxPoint * 4] = {}, point_color[kMaxPoint * 3] = {};
    int directional = 0, points = 0;
    Vec3 ambient_up, ambient_down;
};

struct ShadowProgram {
    GLuint id = 0;
    GLint model, view_proj;
};

struct SkyProgram {
    GLuint id = 0;
    GLint inv_view_proj, zenith, horizon, ground, sun_dir, sun_color;
};

struct FxaaProgram {
    GLuint id = 0;
    GLint src, texel, clamp, pixels;
};

// What the frame's settings ask of every pass, resolved once per frame.
struct FrameLook {
    bool linear = false;
    bool fog = false;
    Color fog_display;  // the horizon colour, as effects blend it
    Vec3 fog_linear;    // the same in the lighting space of surfaces
    Vec3 fog_params{0, 0, 0};
    bool shadows = false;
    Mat4 shadow_matrix = Mat4::identity();
    Vec4 shadow_params{0, 0, 0, 0};
    Camera::Frustum shadow_volume;  // what the map covers
};

float to_linear(float c, bool linear) { return linear ? std::pow(std::max(c, 0.0f), 2.2f) : c; }

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct OverlayProgram {
    GLuint id = 0;
    GLint screen, tex;
};

}  // namespace

struct GlRenderer::State {
    // Program variants by feature key, built when first needed; `mesh` and `fx` are the ones in use.
    std::unordered_map<unsigned, MeshProgram> mesh_programs;
    std::unordered_map<unsigned, FxProgram> fx_programs;
    MeshProgram* mesh = nullptr;
    FxProgram* fx = nullptr;
    std::string program_error;
    LightUniforms lights;
    // The camera being drawn, and serial numbers of the frame and camera that programs compare with.
    Mat4 view_proj = Mat4::identity();
    Vec3 eye;
    Camera::Frustum frustum;
    std::vector<GLsizei> chunk_counts;
    std::vector<const void*> chunk_offsets;
    std::vector<BlendedItem> blended_order;
    std::vector<const Drawable*> blended;
    uint64_t frame_serial = 0, camera_serial = 0;
    OverlayProgram overlay;
    ShadowProgram shadow;
    SkyProgram sky;
    FxaaProgram fxaa;
    GLuint fbo = 0, color_rb = 0, depth_rb = 0;
    int fb_width = 0, fb_height = 0;
    // Where the scene is drawn when it is anti-aliased: a texture for the FXAA pass to read, or
    // multisampled buffers resolved into the frame buffer above.
    GLuint scene_fbo = 0, scene_color_tex = 0, scene_color_rb = 0, scene_depth_rb = 0, post_fbo = 0;
    int scene_width = 0, scene_height = 0;
    AntiAliasing scene_mode = AntiAliasing::None;
    GLuint shadow_fbo = 0, shadow_tex = 0;
    int shadow_size = 0;
    GLuint empty_vao = 0;
    GLuint white = 0;
    FrameLook look;
    FramePhaseTimes times;
    GLuint fx_vao = 0, fx_vbo = 0, fx_ibo = 0;
    // Small meshes of one material drawn in one call, their vertices moved to world space on the
    // CPU: a software GL pays much more per draw call than per vertex.
    GLuint batch_vao = 0, batch_vbo = 0, batch_ibo = 0;
    std::vector<float> batch_data;  // position, normal, uv per vertex, like a GpuMesh
    std::vector<uint32_t> batch_indices;
    GLuint ov_vao = 0, ov_vbo = 0, ov_ibo = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::unordered_map<const Mesh*, MeshLods> mesh_lods;
    std::unordered_map<const Mesh*, BoxInset> box_insets;
    float focal = 1;  // the camera's pixels per unit of size at unit distance
    std::vector<FxVertex> fx_vertices;
    std::vector<uint32_t> fx_indices;
    int draw_calls = 0;

    ~State() {
        for (auto& [k, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
        for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
        glDeleteTextures(1, &white);
        glDeleteVertexArrays(1, &fx_vao);
        glDeleteVertexArrays(1, &batch_vao);
        glDeleteBuffers(1, &batch_vbo);
        glDeleteBuffers(1, &batch_ibo);
        glDeleteBuffers(1, &fx_vbo);
        glDeleteBuffers(1, &fx_ibo);
        glDeleteVertexArrays(1, &ov_vao);
        glDeleteBuffers(1, &ov_vbo);
        glDeleteBuffers(1, &ov_ibo);
        glDeleteRenderbuffers(1, &color_rb);
        glDeleteRenderbuffers(1, &depth_rb);
        glDeleteFramebuffers(1, &fbo);
        release_scene_target();
        glDeleteTextures(1, &shadow_tex);
        glDeleteFramebuffers(1, &shadow_fbo);
        glDeleteVertexArrays(1, &empty_vao);
        for (auto& [k, p] : mesh_programs) glDeleteProgram(p.id);
        for (auto& [k, p] : fx_programs) glDeleteProgram(p.id);
        for (GLuint p : {overlay.id, shadow.id, sky.id, fxaa.id}) glDeleteProgram(p);
    }

    void release_scene_target() {
        glDeleteTextures(1, &scene_color_tex);
        glDeleteRenderbuffers(1, &scene_color_rb);
        glDeleteRenderbuffers(1, &scene_depth_rb);
        glDeleteFramebuffers(1, &scene_fbo);
        glDeleteFramebuffers(1, &post_fbo);
        scene_fbo = scene_color_tex = scene_color_rb = scene_depth_rb = post_fbo = 0;
        scene_width = scene_height = 0;
    }

    // Whether the cameras mark the pixels the FXAA pass smooths (see scene_target).
    bool marks_edges() const { return scene_fbo && scene_mode == AntiAliasing::Fxaa; }

    // The framebuffer the cameras draw into for this frame's anti-aliasing mode.
    //
    // FXAA: the cameras draw the picture straight into the frame buffer and a copy of it into a
    // texture at once (a second colour output of every scene program), and mark in the stencil the
    // pixels worth smoothing: everything but natural ground, whose texture is filtered already. The
    // FXAA pass then reads the copy and shades only the marked pixels. On a software GL a whole-
    // screen pass costs about as much as the pixels it shades, whatever its shader does, and
    // stencil-rejected pixel blocks are skipped before shading; the rest of the picture is already
    // where it belongs.
    GLuint scene_target(AntiAliasing mode, int w, int h) {
        if (mode == AntiAliasing::None) return fbo;
        if (scene_fbo && scene_mode == mode && scene_width == w && scene_height == h) {
            return scene_fbo;
        }
        release_scene_target();
        glGenFramebuffers(1, &scene_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_fbo);
        const int samples = mode == AntiAliasing::Msaa4 ? 4 : 0;
        const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        if (mode == AntiAliasing::Fxaa) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_rb);
            scene_color_tex = attach_texture(0, GL_COLOR_ATTACHMENT1, GL_RGBA8, w, h, false);
            glDrawBuffers(2, both);
        } else {
            scene_color_rb = attach_renderbuffer(0, GL_COLOR_ATTACHMENT0, GL_RGBA8, w, h, samples);
        }
        scene_depth_rb = attach_renderbuffer(0, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, w, h, samples);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete && mode == AntiAliasing::Fxaa) {
            // The pass that smooths: the frame's colour, tested against the cameras' stencil marks.
            glGenFramebuffers(1, &post_fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, post_fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_rb);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, scene_depth_rb);
            complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        if (!complete) {
            // A GL without the format or the samples: draw plainly rather than not at all.
            release_scene_target();
            return fbo;
        }
        scene_mode = mode;
        scene_width = w;
        scene_height = h;
        return scene_fbo;
    }

    // The stencil mark a surface leaves for the FXAA pass (see scene_target); blended surfaces
    // leave none.
    void mark_pixels(bool smooth, bool opaque) {
        if (!marks_edges()) return;
        glStencilMask(opaque ? 0xFF : 0x00);
        glStencilFunc(GL_ALWAYS, smooth ? 1 : 0, 0xFF);
    }

    // One camera's anti-aliased picture into the frame buffer, within its viewport (x, y, w, h in
    // pixels), before the next camera draws over its part of the scene and the user interface goes
    // on top of everything.
    void resolve_camera(GLuint target, int x, int y, int w, int h) {
        if (target == fbo || w <= 0 || h <= 0) return;
        if (scene_mode == AntiAliasing::Msaa4) {
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
            glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            return;
        }
        // FXAA (see scene_target): the marked pixels of the frame, from the copy.
        glBindFramebuffer(GL_FRAMEBUFFER, post_fbo);
        glViewport(0, 0, scene_width, scene_height);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glEnable(GL_STENCIL_TEST);
        glStencilMask(0x00);
        glStencilFunc(GL_EQUAL, 1, 0xFF);
        glUseProgram(fxaa.id);
        const float tw = 1.0f / float(scene_width), th = 1.0f / float(scene_height);
        glUniform2f(fxaa.texel, tw, th);
        glUniform4f(fxaa.clamp, (float(x) + 0.5f) * tw, (float(y) + 0.5f) * th, (float(x + w) - 0.5f) * tw,
                    (float(y + h) - 0.5f) * th);
        glUniform4i(fxaa.pixels, x, y, x + w - 1, y + h - 1);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene_color_tex);
        glBindVertexArray(empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++draw_calls;
        glStencilMask(0xFF);
        glStencilFunc(GL_ALWAYS, 0, 0xFF);
        glDisable(GL_STENCIL_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glEnable(GL_DEPTH_TEST);
    }

    // Storage of a size for a renderbuffer (made when `rb` is 0), attached to the bound framebuffer.
    static GLuint attach_renderbuffer(GLuint rb, GLenum attachment, GLenum format, int w, int h, int samples = 0) {
        if (!rb) glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
        return rb;
    }

    // The same for a texture that a later pass reads, filtered and clamped at its edges: a colour
    // texture, or a depth texture read by comparison (the shadow map).
    static GLuint attach_texture(GLuint tex, GLenum attachment, GLenum format, int w, int h, bool compare) {
        if (!tex) glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        const bool depth = attachment == GL_DEPTH_ATTACHMENT;
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, depth ? GL_DEPTH_COMPONENT : GL_RGBA,
                     depth ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (compare) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, tex, 0);
        return tex;
    }

    void ensure_shadow_map(int size) {
        if (shadow_tex && size == shadow_size) return;
        if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        shadow_tex = attach_texture(shadow_tex, GL_DEPTH_ATTACHMENT, GL_DEPTH_COMPONENT24, size, size, true);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        shadow_size = size;
    }

    void ensure_framebuffer(int w, int h) {
        if (fbo && w == fb_width && h == fb_height) return;
        if (!fbo) glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        color_rb = attach_renderbuffer(color_rb, GL_COLOR_ATTACHMENT0, GL_RGBA8, w, h);
        depth_rb = attach_renderbuffer(depth_rb, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, w, h);
        fb_width = w;
        fb_height = h;
    }

    GLuint texture_for(const TexturePtr& t) {
        if (!usable(t)) {
            glBindTexture(GL_TEXTURE_2D, white);
            return white;
        }
        GpuTexture& g = textures[t.get()];
        if (g.source.lock() != t) {
            // A new texture at the address of a freed one: start over.
            if (g.id) glDeleteTextures(1, &g.id);
            g = GpuTexture{};
            g.source = t;
        }
        if (!g.id) glGenTextures(1, &g.id);
        glBindTexture(GL_TEXTURE_2D, g.id);
        if (g.version != t->version) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t->rgba.data());
            glGenerateMipmap(GL_TEXTURE_2D);
            g.version = t->version;
        }
        // Sampling state only when it changes: a software GL revalidates on every parameter call.
        const int params = (t->repeat ? 1 : 0) | (t->smooth ? 2 : 0);
        if (g.params != params) {
            const GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
            // Bilinear within the nearest mipmap level: trilinear filtering doubles the texel reads of
            // every fragment on a software GL, for a difference hardly seen at these resolutions.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->smooth ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->smooth ? GL_LINEAR : GL_NEAREST);
            g.params = params;
        }
        g.used = true;
        return g.id;
    }

    GpuMesh* mesh_for(const MeshPtr& mp) {
        const Mesh& m = *mp;
        if (m.vertices.empty() || m.indices.empty()) return nullptr;
        GpuMesh& g = meshes[&m];
        if (g.source.lock() != mp) {
            // A new mesh at the address of a freed one: start over.
            if (g.vao) {
                glDeleteVertexArrays(1, &g.vao);
                glDeleteBuffers(1, &g.vbo);
                glDeleteBuffers(1, &g.ibo);
            }
            g = GpuMesh{};
            g.source = mp;
        }
        g.used = true;
        if (g.vao && g.version == m.version && g.vertex_count == m.vertices.size() &&
            g.source_indices == m.indices.size())
            return &g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ibo);
        }
        // Interleaved position, normal, uv; missing or short arrays are filled so a half-built mesh
        // still draws instead of reading past its arrays.
        const size_t n = m.vertices.size();
        std::vector<float> data(n * 8);
        for (size_t i = 0; i < n; ++i) {
            const Vec3 p = m.vertices[i];
            const Vec3 nr = i < m.normals.size() ? m.normals[i] : Vec3::up();
            const Vec2 uv = i < m.uv.size() ? m.uv[i] : Vec2{};
            float* d = &data[i * 8];
            d[0] = p.x, d[1] = p.y, d[2] = p.z, d[3] = nr.x, d[4] = nr.y, d[5] = nr.z, d[6] = uv.x, d[7] = uv.y;
        }
        std::vector<uint32_t> idx;
        idx.reserve(m.indices.size());
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
            if (m.indices[i] < n && m.indices[i + 1] < n && m.indices[i + 2] < n)
                idx.insert(idx.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
        g.chunks.clear();
        g.levels = 1;
        if (n > kBatchVertices && !idx.empty()) {
            const auto [columns, rows] = grid_of(m, idx);
            idx = columns > 0 ? grid_chunks(m, idx, columns, rows, data, g) : spatial_chunks(m, idx, g);
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_DYNAMIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
        glBindVertexArray(0);
        g.version = m.version;
        g.vertex_count = n;
        g.index_count = GLsizei(idx.size());
        g.source_indices = m.indices.size();
        return &g;
    }

    // Drops GPU copies that nothing drew in the last frame, so that freed meshes and textures do not
    // pile up (and a new object at a freed address cannot pick up a stale copy).
    void collect_garbage() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (!it->second.used || it->second.source.expired()) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ibo);
                it = meshes.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
        for (auto it = mesh_lods.begin(); it != mesh_lods.end();) {
            if (!it->second.used || it->second.source.expired()) {
                it = mesh_lods.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
        for (auto it = box_insets.begin(); it != box_insets.end();) {
            if (!it->second.used || it->second.source.expired()) {
                it = box_insets.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
        for (auto it = textures.begin(); it != textures.end();) {
            if (!it->second.used || it->second.source.expired()) {
                glDeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
    }

    void set_blend(BlendMode mode) {
        switch (mode) {
            case BlendMode::Opaque: glDisable(GL_BLEND); break;
            case BlendMode::Transparent:
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case BlendMode::Additive:
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                break;
        }
    }

    // The variant of a key, built on first use; nullptr (and the reason kept) when it does not build.
    template <class Program>
    Program* variant(std::unordered_map<unsigned, Program>& cache, unsigned key, const char* vs, const char* fs) {
        auto it = cache.find(key);
        if (it == cache.end()) {
            Program p;
            p.id = link(vs, fs, &program_error, defines_for(key));
            if (p.id) {
                glUseProgram(p.id);
                p.locate();
            }
            it = cache.emplace(key, p).first;
        }
        if (!it->second.id) return nullptr;
        glUseProgram(it->second.id);
        return &it->second;
    }

    // Binds the mesh program of a key with the frame's and the camera's values in it.
    bool use_mesh_program(unsigned key) {
        mesh = variant(mesh_programs, key, kMeshVs, kMeshFs);
        if (!mesh) return false;
        MeshProgram& p = *mesh;
        if (p.frame != frame_serial) {
            const LightUniforms& l = lights;
            glUniform3f(p.ambient_up, l.ambient_up.x, l.ambient_up.y, l.ambient_up.z);
            glUniform3f(p.ambient_down, l.ambient_down.x, l.ambient_down.y, l.ambient_down.z);
            glUniform3fv(p.dir_dir, kMaxDirectional, l.dir_dir);
            glUniform3fv(p.dir_color, kMaxDirectional, l.dir_color);
            glUniform1i(p.point_count, l.points);
            glUniform4fv(p.point_pos_range, kMaxPoint, l.point_pos);
            glUniform3fv(p.point_color, kMaxPoint, l.point_color);
            glUniformMatrix4fv(p.shadow_matrix, 1, GL_FALSE, look.shadow_matrix.m);
            glUniform4f(p.shadow_params, look.shadow_params.x, look.shadow_params.y, look.shadow_params.z,
                        look.shadow_params.w);
            p.frame = frame_serial;
        }
        p.cam.update(camera_serial, view_proj, eye, look.fog_linear, look.fog_params);
        return true;
    }

    static bool usable(const TexturePtr& t) {
        return t && t->width > 0 && t->height > 0 && t->rgba.size() >= size_t(t->width) * size_t(t->height) * 4;
    }

    // The material's program variant and values; false when its program does not build.
    // `skip` leaves features out that the caller knows do not show (no shadow or no fog reaches).
    bool set_material(const Material& mt, bool receive_shadows, unsigned skip = 0) {
        const bool lit = mt.shading == Shading::Lit;
        const TexturePtr tex = mt.main_texture();
        unsigned key = (usable(tex) ? kTextured : 0u) | (mt.ground ? kGround : 0u) | (look.fog ? kFogged : 0u) |
                       (look.linear ? kLinear : 0u);
        if (lit) {
            key |= kLit | (unsigned(lights.directional) << kDirShift) | (lights.points > 0 ? kPoints : 0u);
            if (look.shadows && receive_shadows && lights.directional > 0) key |= kShadowed;
        }
        if (!use_mesh_program(key & ~skip)) return false;
        const Vec2 sc = mt.texture_scale(), off = mt.texture_offset();
        glUniform4f(mesh->uv_transform, sc.x, sc.y, off.x, off.y);
        glUniform4f(mesh->color, mt.color.r, mt.color.g, mt.color.b, mt.color.a);
        if (mt.ground)
            glUniform1f(mesh->ground_tile,
                        std::isfinite(mt.ground_tile) && mt.ground_tile > 0.01f ? mt.ground_tile : 4.0f);
        glActiveTexture(GL_TEXTURE0);
        texture_for(tex);
        set_blend(mt.blend);
        glDepthMask(mt.blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
        mark_pixels(!mt.ground, mt.blend == BlendMode::Opaque);
        return true;
    }

    static const Material& material_of(const MeshRenderer& r) {
        static const Material fallback{Color{0.8f, 0.8f, 0.8f, 1}};
        const Material* m = r.shared_material().get();
        return m ? *m : fallback;
    }

    void draw_mesh(const MeshRenderer& r, const Mat4& view_proj) {
        // The camera's matrix is set once per camera (set_camera_uniforms).
        (void)view_proj;
        const MeshPtr m = r.shared_mesh();
        if (!m) return;
        GpuMesh* g = mesh_for(m);
        if (!g || g->index_count == 0) return;
        const Material& mt = material_of(r);
        const Mat4 model = drawn_local_to_world(r.object());
        if (g->chunks.empty()) {
            if (!set_material(mt, r.receive_shadows)) return;
            set_model(model);
            draw_elements(*g, model, eye, frustum);
            return;
        }
        // Pieces that no shadow reaches (outside the map) or no fog (nearer than it starts) are
        // drawn with the program that leaves that out: most of a big ground is one or the other.
        std::vector<GLsizei> counts[4];
        std::vector<const void*> offsets[4];
        for (const MeshChunk& ch : g->chunks) {
            const Bounds b = ch.bounds.transformed(model);
            if (!frustum.contains(b)) continue;
            const Vec3 q = b.center - eye;
            const Vec3 far_corner{std::fabs(q.x) + b.extents.x, std::fabs(q.y) + b.extents.y,
                                  std::fabs(q.z) + b.extents.z};
            const int group = (look.shadows && !look.shadow_volume.contains(b) ? 1 : 0) |
                              (look.fog && length(far_corner) < look.fog_params.x ? 2 : 0);
            const int level = level_of(*g, distance(b.closest_point(eye), eye));
            counts[group].push_back(ch.count[level]);
            offsets[group].push_back(reinterpret_cast<const void*>(size_t(ch.first[level]) * sizeof(uint32_t)));
        }
        glBindVertexArray(g->vao);
        for (int group = 0; group < 4; ++group) {
            if (counts[group].empty()) continue;
            const unsigned skip = ((group & 1) ? kShadowed : 0u) | ((group & 2) ? kFogged : 0u);
            if (!set_material(mt, r.receive_shadows, skip)) return;
            set_model(model);
            glMultiDrawElements(GL_TRIANGLES, counts[group].data(), GL_UNSIGNED_INT, offsets[group].data(),
                                GLsizei(counts[group].size()));
            ++draw_calls;
        }
    }

    // The level of a piece of a mesh at a distance from the eye.
    static int level_of(const GpuMesh& g, float d) {
        int level = 0;
        for (float reach = g.level_distance; level + 1 < g.levels && d > reach; reach *= 2) ++level;
        return level;
    }

    // A GPU mesh's triangles: whole, or the pieces inside the view volume, each at the level its
    // distance from `lod_eye` asks for, in one call. The shadow map picks levels by the main
    // camera's eye too, so that what casts is the surface that receives.
    void draw_elements(const GpuMesh& g, const Mat4& model, Vec3 lod_eye, const Camera::Frustum& view) {
        glBindVertexArray(g.vao);
        if (g.chunks.empty()) {
            glDrawElements(GL_TRIANGLES, g.index_count, GL_UNSIGNED_INT, nullptr);
            ++draw_calls;
            return;
        }
        chunk_counts.clear();
        chunk_offsets.clear();
        for (const MeshChunk& ch : g.chunks) {
            const Bounds b = ch.bounds.transformed(model);
            if (!view.contains(b)) continue;
            const int level = level_of(g, distance(b.closest_point(lod_eye), lod_eye));
            chunk_counts.push_back(ch.count[level]);
            chunk_offsets.push_back(reinterpret_cast<const void*>(size_t(ch.first[level]) * sizeof(uint32_t)));
        }
        if (chunk_counts.empty()) return;
        glMultiDrawElements(GL_TRIANGLES, chunk_counts.data(), GL_UNSIGNED_INT, chunk_offsets.data(),
                            GLsizei(chunk_counts.size()));
        ++draw_calls;
    }

    void set_model(const Mat4& model) {
        const Mat4 nm4 = transpose(inverse(model));
        const float nm[9] = {nm4.m[0], nm4.m[1], nm4.m[2], nm4.m[4], nm4.m[5], nm4.m[6], nm4.m[8], nm4.m[9], nm4.m[10]};
        glUniformMatrix4fv(mesh->model, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(mesh->normal_matrix, 1, GL_FALSE, nm);
    }

    // Meshes of at most this many vertices are batched.
    static constexpr size_t kBatchVertices = 2000;
    static bool batchable(const MeshRenderer& r) {
        const Mesh* m = r.mesh();
        return m && !m->vertices.empty() && m->vertices.size() <= kBatchVertices;
    }

    // Adds a mesh, moved to world space, to the batch; the shadow map needs only the positions.
    // The level of a small mesh to draw for its size on the screen.
    const Mesh& level_for(const MeshRenderer& r, const Mat4& model) {
        const Mesh& m = *r.mesh();
        if (m.indices.size() < 64 * 3) return m;
        const MeshPtr mp = r.shared_mesh();
        MeshLods& l = mesh_lods[&m];
        l.used = true;
        if (l.source.lock() != mp) l = MeshLods{mp, ~0u, 0, 0, {}, true};
        if (l.version != m.version || l.vertex_count != m.vertices.size()) {
            // A mesh that keeps changing (a deforming belt) is not worth simplifying every frame.
            l.levels.clear();
            l.version = m.version;
            l.vertex_count = m.vertices.size();
            if (++l.builds <= 3) {
                for (int cells : kLodCells) {
                    Mesh c = clustered(m, cells);
                    const size_t previous = l.levels.empty() ? m.indices.size() : l.levels.back().indices.size();
                    if (c.indices.empty() || c.indices.size() * 10 > previous * 7) break;
                    l.levels.push_back(std::move(c));
                }
            }
        }
        if (l.levels.empty()) return m;
        const float scale =
            std::max({length(multiply_vector(model, Vec3{1, 0, 0})), length(multiply_vector(model, Vec3{0, 1, 0})),
                      length(multiply_vector(model, Vec3{0, 0, 1}))});
        const float d = distance(multiply_point3x4(model, m.bounds.center), eye);
        const float px = length(m.bounds.extents) * scale * focal / std::max(d, 1e-3f);
        const Mesh* pick = &m;
        for (size_t i = 0; i < l.levels.size() && px < kLodPixels[i]; ++i) pick = &l.levels[i];
        return *pick;
    }

    void append_to_batch(const MeshRenderer& r, bool positions_only = false) {
        const Mat4 model = drawn_local_to_world(r.object());
        const Mesh& m = positions_only ? *r.mesh() : level_for(r, model);
        const size_t n = m.vertices.size();
        const auto base = uint32_t(batch_data.size() / 8);
        const size_t at = batch_data.size();
        batch_data.resize(at + n * 8);
        float* d = &batch_data[at];
        if (positions_only) {
            for (size_t i = 0; i < n; ++i, d += 8) {
                const Vec3 p = multiply_point3x4(model, m.vertices[i]);
                d[0] = p.x, d[1] = p.y, d[2] = p.z, d[3] = d[4] = d[5] = d[6] = d[7] = 0;
            }
        } else {
            const Mat4 nm = transpose(inverse(model));
            for (size_t i = 0; i < n; ++i, d += 8) {
                const Vec3 p = multiply_point3x4(model, m.vertices[i]);
                const Vec3 nr = multiply_vector(nm, i < m.normals.size() ? m.normals[i] : Vec3::up());
                const Vec2 uv = i < m.uv.size() ? m.uv[i] : Vec2{};
                d[0] = p.x, d[1] = p.y, d[2] = p.z, d[3] = nr.x, d[4] = nr.y, d[5] = nr.z, d[6] = uv.x, d[7] = uv.y;
            }
        }
        for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
            if (m.indices[i] < n && m.indices[i + 1] < n && m.indices[i + 2] < n)
                batch_indices.insert(batch_indices.end(),
                                     {base + m.indices[i], base + m.indices[i + 1], base + m.indices[i + 2]});
    }

    // The mesh's box, turned and placed as the mesh is, for the shadow map: a wheel or a link
    // throws nearly the same shadow as its box for a fraction of the vertices.
    void append_box_to_batch(const MeshRenderer& r) {
        const Mesh& m = *r.mesh();
        const Mat4 model = drawn_local_to_world(r.object());
        const auto base = uint32_t(batch_data.size() / 8);
        const Vec3 c = m.bounds.center, e = m.bounds.extents;
        for (int i = 0; i < 8; ++i) {
            const Vec3 corner{c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)};
            const Vec3 p = multiply_point3x4(model, corner);
            batch_data.insert(batch_data.end(), {p.x, p.y, p.z, 0, 0, 0, 0, 0});
        }
        // Both faces go into the map, so the winding does not matter.
        static const uint32_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                           2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        for (uint32_t f : faces) batch_indices.push_back(base + f);
    }

    // Draws the batch with the current program (world-space vertices: identity model) and empties it.
    // Fills a vertex array's buffers with what this frame built on the CPU, for one draw or a few.
    template <class V>
    static void upload_stream(GLuint vao, GLuint vbo, GLuint ibo, const std::vector<V>& vertices,
                              const std::vector<uint32_t>& indices) {
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(V)), vertices.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STREAM_DRAW);
    }

    void flush_batch(bool mesh_program) {
        if (batch_indices.empty()) {
            batch_data.clear();
            return;
        }
        if (mesh_program)
            set_model(Mat4::identity());
        else
            glUniformMatrix4fv(shadow.model, 1, GL_FALSE, Mat4::identity().m);
        upload_stream(batch_vao, batch_vbo, batch_ibo, batch_data, batch_indices);
        glDrawElements(GL_TRIANGLES, GLsizei(batch_indices.size()), GL_UNSIGNED_INT, nullptr);
        ++draw_calls;
        batch_data.clear();
        batch_indices.clear();
    }

    // Opaque meshes: the large ones one by one near to far, the small ones in one batch per
    // material and shadow switch.
    void draw_opaque(std::vector<const MeshRenderer*>& list, const Mat4& view_proj) {
        std::vector<const MeshRenderer*> small;
        for (const MeshRenderer* r : list) {
            if (batchable(*r))
                small.push_back(r);
            else
                draw_mesh(*r, view_proj);
        }
        std::stable_sort(small.begin(), small.end(), [](const MeshRenderer* a, const MeshRenderer* b) {
            const Material* ma = a->shared_material().get();
            const Material* mb = b->shared_material().get();
            if (ma != mb) return std::less<const Material*>()(ma, mb);
            return a->receive_shadows < b->receive_shadows;
        });
        for (size_t i = 0; i < small.size();) {
            const Material* key = small[i]->shared_material().get();
            const bool receive = small[i]->receive_shadows;
            const bool ready = set_material(material_of(*small[i]), receive);
            size_t j = i;
            for (; j < small.size() && small[j]->shared_material().get() == key && small[j]->receive_shadows == receive;
                 ++j)
                if (ready) append_to_batch(*small[j]);
            flush_batch(true);
            i = j;
        }
    }

    // box_inset() of a renderer's mesh in world units, worked out once per mesh.
    float inset_of(const MeshRenderer& r) {
        const Mesh& m = *r.mesh();
        const MeshPtr mp = r.shared_mesh();
        BoxInset& b = box_insets[&m];
        b.used = true;
        if (b.source.lock() != mp || b.version != m.version || b.vertex_count != m.vertices.size()) {
            b.source = mp;
            b.version = m.version;
            b.vertex_count = m.vertices.size();
            b.inset = box_inset(m);
        }
        const Mat4 model = drawn_local_to_world(r.object());
        const float scale =
            std::max({length(multiply_vector(model, Vec3{1, 0, 0})), length(multiply_vector(model, Vec3{0, 1, 0})),
                      length(multiply_vector(model, Vec3{0, 0, 1}))});
        return b.inset * scale;
    }

    void draw_shadow_caster(const MeshRenderer& r, Vec3 lod_eye, const Camera::Frustum& light_volume) {
        const MeshPtr m = r.shared_mesh();
        if (!m) return;
        GpuMesh* g = mesh_for(m);
        if (!g || g->index_count == 0) return;
        const Mat4 model = drawn_local_to_world(r.object());
        glUniformMatrix4fv(shadow.model, 1, GL_FALSE, model.m);
        draw_elements(*g, model, lod_eye, light_volume);
    }

    // The depth of every shadow caster seen from the main directional light, into a map that covers
    // the main camera's view up to the shadow distance. Returns false when there is nothing to do.
    bool shadow_pass(const FrameInput& f, const Light* sun) {
        const RenderSettings* rs = f.settings;
        const Camera* cam = f.shadow_camera ? f.shadow_camera : (f.cameras.empty() ? nullptr : f.cameras.front());
        if (!rs || !rs->shadows || !sun || !cam) return false;
        const float strength = std::isfinite(rs->shadow_strength) ? clamp01(rs->shadow_strength) : 0.85f;
        const float reach = std::isfinite(rs->shadow_distance) ? std::clamp(rs->shadow_distance, 1.0f, 2000.0f) : 80.0f;
        const int size = std::clamp(rs->shadow_resolution, 256, 4096);
        const Vec3 L = normalized(sun->object().forward());
        if (strength <= 0 || length_sq(L) == 0) return false;

        // A sphere around the slice of the camera's view that gets shadows, so that the map's extent
        // does not change as the camera turns; its centre moves in whole texels, so that shadow edges
        // stay put while the camera moves.
        const DrawnPose pose = drawn_pose(cam->object());
        const Vec3 eye = pose.position, fwd = pose.rotation * Vec3::forward();
        const float near = cam->effective_near(), far = std::min(cam->effective_far(), reach);
        const float tan_y = std::tan(cam->effective_fov() * 0.5f * kDeg2Rad), tan_x = tan_y * cam->aspect();
        const float diag = std::sqrt(1 + tan_x * tan_x + tan_y * tan_y);
        const float mid = (near + far) * 0.5f;
        // Centre on the axis where the near and far corners are equally far away.
        const float zc = std::clamp(mid * diag * diag, near, far);
        const Vec3 centre_guess = eye + fwd * zc;
        const float r_far = std::sqrt((far - zc) * (far - zc) + far * far * (diag * diag - 1));
        const float r_near = std::sqrt((zc - near) * (zc - near) + near * near * (diag * diag - 1));
        float radius = std::ceil(std::max(r_far, r_near));
        Vec3 up = std::fabs(L.y) > 0.99f ? Vec3::forward() : Vec3::up();
        Mat4 view = look_at_view(Vec3{}, L, up);
        Vec3 c = multiply_point3x4(view, centre_guess);
        const float texel = 2 * radius / float(size);
        c.x = std::floor(c.x / texel) * texel;
        c.y = std::floor(c.y / texel) * texel;
        // Casters up to this far behind the viewed slice (towards the light) still throw shadows in.
        const float behind = radius + 150.0f;
        const Mat4 proj = ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius, c.z - behind, c.z + radius);
        const Mat4 light_vp = proj * view;
        const Camera::Frustum light_volume = Camera::Frustum::of(light_vp);

        ensure_shadow_map(size);
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        glViewport(0, 0, size, size);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glClear(GL_DEPTH_BUFFER_BIT);
        // A box stands in for a small mesh only where it sticks out over the mesh's surface by no
        // more than about the receivers' offset along their normal: wheels and barrels, not a hull
        // with a sloped glacis, a turret or a roof, which the box would shade all over.
        const float box_tolerance = texel * 2;
        // Both faces, pushed back by their slope: open meshes (planes, belts) cast too.
        glDisable(GL_CULL_FACE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 4.0f);
        glUseProgram(shadow.id);
        glUniformMatrix4fv(shadow.view_proj, 1, GL_FALSE, light_vp.m);
        for (const Drawable* d : f.drawables) {
            const auto* mr = dynamic_cast<const MeshRenderer*>(d);
            if (!mr || !mr->cast_shadows) continue;
            const MaterialPtr m = mr->shared_material();
            if (m && m->blend != BlendMode::Opaque) continue;
            const Bounds b = mr->bounds();
            const Vec3 p = multiply_point3x4(view, b.center);
            const float br = length(b.extents);
            if (std::fabs(p.x - c.x) > radius + br || std::fabs(p.y - c.y) > radius + br || p.z + br < c.z - behind ||
                p.z - br > c.z + radius)
                continue;
            if (batchable(*mr) && rs->shadow_boxes && mr->mesh()->vertices.size() > 24 &&
                inset_of(*mr) <= box_tolerance)
                append_box_to_batch(*mr);
            else if (batchable(*mr))
                append_to_batch(*mr, true);
            else
                draw_shadow_caster(*mr, eye, light_volume);
        }
        flush_batch(false);
        glDisable(GL_POLYGON_OFFSET_FILL);

        // World to map: clip space [-1, 1] to texture coordinates and depth [0, 1].
        Mat4 bias = Mat4::identity();
        bias.m[0] = bias.m[5] = bias.m[10] = 0.5f;
        bias.m[12] = bias.m[13] = bias.m[14] = 0.5f;
        look.shadow_matrix = bias * light_vp;
        look.shadow_params = {1.0f / float(size), strength, texel * 1.5f, rs->soft_shadows ? 1.0f : 0.0f};
        look.shadow_volume = light_volume;
        return true;
    }

    void draw_sky(const Camera& cam, const Mat4& view_proj, const RenderSettings& rs, const Light* sun) {
        glUseProgram(sky.id);
        const Mat4 inv = inverse(view_proj);
        glUniformMatrix4fv(sky.inv_view_proj, 1, GL_FALSE, inv.m);
        glUniform3f(sky.zenith, rs.sky_zenith.r, rs.sky_zenith.g, rs.sky_zenith.b);
        glUniform3f(sky.horizon, rs.sky_horizon.r, rs.sky_horizon.g, rs.sky_horizon.b);
        glUniform3f(sky.ground, rs.sky_ground.r, rs.sky_ground.g, rs.sky_ground.b);
        Vec3 to_sun{0, 1, 0};
        Color sc = Color::black();
        if (sun) {
            to_sun = -normalized(sun->object().forward());
            sc = sun->color;
        }
        glUniform3f(sky.sun_dir, to_sun.x, to_sun.y, to_sun.z);
        glUniform3f(sky.sun_color, sc.r, sc.g, sc.b);
        (void)cam;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        // The sky is not smoothed: outlines against it are smoothed on their own side, and far
        // ground is fogged into the sky's colour at the horizon.
        mark_pixels(false, true);
        glBindVertexArray(empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++draw_calls;
        glDepthMask(GL_TRUE);
    }

    // What a run of effect quads is drawn with; consecutive quads with the same go in one call.
    struct FxLook {
        TexturePtr texture;
        Color tint = Color::white();
        BlendMode blend = BlendMode::Transparent;
        bool soft = false;
        bool operator==(const FxLook& o) const {
            return texture == o.texture && blend == o.blend && soft == o.soft && tint.r == o.tint.r &&
                   tint.g == o.tint.g && tint.b == o.tint.b && tint.a == o.tint.a;
        }
    };

    static FxLook fx_look(const Material* mt, bool soft) {
        FxLook l;
        if (mt) {
            l.texture = mt->main_texture();
            l.tint = mt->color;
            if (mt->blend != BlendMode::Opaque) l.blend = mt->blend;
        }
        l.soft = soft && !usable(l.texture);
        return l;
    }

    void flush_fx(const FxLook& l) {
        if (fx_indices.empty()) return;
        const unsigned key = (usable(l.texture) ? kTextured : 0u) | (l.soft ? kSoft : 0u) | (look.fog ? kFogged : 0u);
        fx = variant(fx_programs, key, kFxVs, kFxFs);
        if (!fx) {
            fx_vertices.clear();
            fx_indices.clear();
            return;
        }
        // Effects blend in display values, so their fog is the horizon colour as it is.
        fx->cam.update(camera_serial, view_proj, eye, {look.fog_display.r, look.fog_display.g, look.fog_display.b},
                       look.fog_params);
        glUniform4f(fx->color, l.tint.r, l.tint.g, l.tint.b, l.tint.a);
        glActiveTexture(GL_TEXTURE0);
        texture_for(l.texture);
        set_blend(l.blend);
        glDepthMask(GL_FALSE);
        mark_pixels(false, false);
        upload_stream(fx_vao, fx_vbo, fx_ibo, fx_vertices, fx_indices);
        glDrawElements(GL_TRIANGLES, GLsizei(fx_indices.size()), GL_UNSIGNED_INT, nullptr);
        ++draw_calls;
        fx_vertices.clear();
        fx_indices.clear();
    }

    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uva, Vec2 uvb, Vec2 uvc, Vec2 uvd, Color ca, Color cb, Color cc,
              Color cd) {
        const uint32_t base = uint32_t(fx_vertices.size());
        fx_vertices.push_back({a, uva, ca});
        fx_vertices.push_back({b, uvb, cb});
        fx_vertices.push_back({c, uvc, cc});
        fx_vertices.push_back({d, uvd, cd});
        fx_indices.insert(fx_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    void draw_trail(const TrailRenderer& t, const Camera& cam, const Mat4& view_proj) {
        std::vector<Vec3> pts;
        std::vector<float> age;  // 0 at the object, 1 at the tail
        const auto& points = t.points();
        const double now = t.world().time().now();
        const float life = t.time > 0 ? t.time : 1e-3f;
        if (t.emitting) {
            pts.push_back(drawn_position(t.object()));
            age.push_back(0);
        }
        for (auto it = points.rbegin(); it != points.rend(); ++it) {
            if (!pts.empty() && distance(pts.back(), it->position) < 1e-5f) continue;
            pts.push_back(it->position);
            age.push_back(clamp01(float(now - it->time) / life));
        }
        if (pts.size() < 2) return;
        const Vec3 eye = drawn_position(cam.object());
        for (size_t i = 0; i < pts.size(); ++i) {
            const Vec3 tangent = i + 1 < pts.size() ? pts[i + 1] - pts[i] : pts[i] - pts[i - 1];
            Vec3 side = normalized(cross(tangent, eye - pts[i]));
            if (length_sq(side) == 0) side = cam.object().right();
            const float w = lerp(t.start_width, t.end_width, age[i]) * 0.5f;
            const Color c = lerp(t.start_color, t.end_color, age[i]);
            const uint32_t base = uint32_t(fx_vertices.size());
            fx_vertices.push_back({pts[i] - side * w, {age[i], 0}, c});
            fx_vertices.push_back({pts[i] + side * w, {age[i], 1}, c});
            if (i > 0) fx_indices.insert(fx_indices.end(), {base - 2, base - 1, base + 1, base - 2, base + 1, base});
        }
        (void)view_proj;
        flush_fx(fx_look(t.shared_material().get(), false));
    }

    // One particle's camera-facing quad into the effect stream; a soft dot, clear outside the circle
    // it is drawn in, as the octagon round that circle (a sixth fewer pixels to blend than the square).
    void particle_quad(const ParticleSystem& ps, const ParticleSystem::Particle& p, Vec3 right, Vec3 up, bool soft) {
        const float h = p.size * 0.5f;
        Color c = p.color;
        if (ps.fade_out && p.lifetime > 0) c.a *= 1.0f - clamp01(p.age / p.lifetime);
        if (c.a <= 0.5f / 255) return;  // nothing to blend
        const Vec3 r = right * h, u = up * h;
        if (!soft) {
            quad(p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u, {0, 0}, {0, 1}, {1, 1},
                 {1, 0}, c, c, c, c);
            return;
        }
        // Corners at 1 / cos(22.5 degrees) of the radius, a quarter of 45 degrees off the axes.
        static constexpr float kX[8] = {1.0f, 0.41421f, -0.41421f, -1.0f, -1.0f, -0.41421f, 0.41421f, 1.0f};
        static constexpr float kY[8] = {0.41421f, 1.0f, 1.0f, 0.41421f, -0.41421f, -1.0f, -1.0f, -0.41421f};
        const uint32_t base = uint32_t(fx_vertices.size());
        for (int k = 0; k < 8; ++k)
            fx_vertices.push_back({p.position + r * kX[k] + u * kY[k], {0.5f + 0.5f * kX[k], 0.5f + 0.5f * kY[k]}, c});
        for (uint32_t k = 1; k + 1 < 8; ++k) fx_indices.insert(fx_indices.end(), {base, base + k, base + k + 1});
    }

    // The blended surfaces, trails and particles a camera sees, far to near all together: every
    // particle of every system takes its own place in the order (two clouds of smoke that drift
    // into each other blend as one), and a run of particles drawn alike goes in one call.
    void draw_blended(const std::vector<const Drawable*>& items, const Camera& cam, const Mat4& view_proj) {
        using Item = BlendedItem;
        std::vector<Item>& order = blended_order;
        order.clear();
        for (uint32_t k = 0; k < uint32_t(items.size()); ++k) {
            if (auto* ps = dynamic_cast<const ParticleSystem*>(items[k])) {
                const auto& all = ps->particles();
                for (uint32_t i = 0; i < uint32_t(all.size()); ++i)
                    order.push_back({length_sq(all[i].position - eye), k, i});
            } else {
                order.push_back({length_sq(items[k]->bounds().center - eye), k, ~0u});
            }
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const Item& a, const Item& b) { return a.dist_sq > b.dist_sq; });
        const Vec3 right = cam.object().right(), up = cam.object().up();
        FxLook pending;
        const ParticleSystem* last_system = nullptr;
        FxLook last_look;
        for (const Item& it : order) {
            const Drawable* d = items[it.item];
            if (it.particle != ~0u) {
                const auto* ps = static_cast<const ParticleSystem*>(d);
                if (ps != last_system) {
                    last_look = fx_look(ps->shared_material().get(), true);
                    last_system = ps;
                }
                if (!fx_indices.empty() && !(last_look == pending)) flush_fx(pending);
                pending = last_look;
                particle_quad(*ps, ps->particles()[it.particle], right, up, last_look.soft);
                continue;
            }
            flush_fx(pending);
            if (auto* mr = dynamic_cast<const MeshRenderer*>(d))
                draw_mesh(*mr, view_proj);
            else if (auto* tr = dynamic_cast<const TrailRenderer*>(d))
                draw_trail(*tr, cam, view_proj);
        }
        flush_fx(pending);
    }

    void draw_overlay(const OverlayList& list, int w, int h) {
        if (list.indices.empty()) return;
        glUseProgram(overlay.id);
        glUniform2f(overlay.screen, float(w), float(h));
        upload_stream(ov_vao, ov_vbo, ov_ibo, list.vertices, list.indices);
        glActiveTexture(GL_TEXTURE0);
        for (const OverlayDraw& d : list.draws) {
            if (d.index_count == 0 || size_t(d.first_index) + d.index_count > list.indices.size()) continue;
            const float x0 = std::max(0.0f, d.clip.x_min()), y0 = std::max(0.0f, d.clip.y_min());
            const float x1 = std::min(float(w), d.clip.x_max()), y1 = std::min(float(h), d.clip.y_max());
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(GLint(x0), GLint(float(h) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
            texture_for(d.texture);
            glDrawElements(GL_TRIANGLES, GLsizei(d.index_count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(size_t(d.first_index) * sizeof(uint32_t)));
            ++draw_calls;
        }
    }

    // The directional light whose shadows are drawn: the brightest one.
    static const Light* main_light(const FrameInput& f) {
        const Light* best = nullptr;
        float best_k = 0;
        for (const Light* l : f.lights) {
            if (l->type != LightType::Directional) continue;
            const float k = std::isfinite(l->intensity) ? l->intensity * (l->color.r + l->color.g + l->color.b) : 0.0f;
            if (!best || k > best_k) best = l, best_k = k;
        }
        return best;
    }

    // The frame's lights, for every mesh program variant used in the frame.
    void gather_lights(const FrameInput& f, const Light* sun) {
        lights = LightUniforms{};
        ++frame_serial;
        const bool lin = look.linear;
        float* dir_dir = lights.dir_dir;
        float* dir_color = lights.dir_color;
        float* point_pos = lights.point_pos;
        float* point_color = lights.point_color;
        int& nd = lights.directional;
        int& np = lights.points;
        // The main light goes first: the shader's shadow belongs to directional light 0.
        std::vector<const Light*> order;
        order.reserve(f.lights.size());
        if (sun) order.push_back(sun);
        for (const Light* l : f.lights)
            if (l != sun) order.push_back(l);
        for (const Light* l : order) {
            const float k = std::isfinite(l->intensity) ? std::max(0.0f, l->intensity) : 0.0f;
            const Color c{to_linear(l->color.r, lin) * k, to_linear(l->color.g, lin) * k,
                          to_linear(l->color.b, lin) * k, 1};
            if (l->type == LightType::Directional && nd < kMaxDirectional) {
                const Vec3 d = l->object().forward();
                dir_dir[nd * 3] = d.x, dir_dir[nd * 3 + 1] = d.y, dir_dir[nd * 3 + 2] = d.z;
                dir_color[nd * 3] = c.r, dir_color[nd * 3 + 1] = c.g, dir_color[nd * 3 + 2] = c.b;
                ++nd;
            } else if (l->type == LightType::Point && np < kMaxPoint) {
                const Vec3 p = drawn_position(l->object());
                point_pos[np * 4] = p.x, point_pos[np * 4 + 1] = p.y, point_pos[np * 4 + 2] = p.z;
                point_pos[np * 4 + 3] = std::isfinite(l->range) ? l->range : 0.0f;
                point_color[np * 3] = c.r, point_color[np * 3 + 1] = c.g, point_color[np * 3 + 2] = c.b;
                ++np;
            }
        }
        // Ambient light: in the plain look the same from every side; with a sky, more from above
        // (tinted by the zenith) than from below (tinted by the ground).
        Vec3 up{f.ambient.r, f.ambient.g, f.ambient.b}, down = up;
        if (const RenderSettings* rs = f.settings; rs && rs->sky) {
            auto tint = [&](Color t, float gain) {
                const float l = std::max(1e-3f, (t.r + t.g + t.b) / 3);
                return Vec3{f.ambient.r * lerp(1.0f, t.r / l, 0.35f), f.ambient.g * lerp(1.0f, t.g / l, 0.35f),
                            f.ambient.b * lerp(1.0f, t.b / l, 0.35f)} *
                       gain;
            };
            up = tint(rs->sky_zenith, 1.25f);
            down = tint(rs->sky_ground, 0.6f);
        }
        lights.ambient_up = up;
        lights.ambient_down = down;
    }

    // Settings of the frame that every pass reads.
    void resolve_look(const FrameInput& f) {
        look = FrameLook{};
        const RenderSettings* rs = f.settings;
        if (!rs) return;
        look.linear = rs->linear_lighting;
        look.fog_display = rs->sky_horizon;
        look.fog_linear = {to_linear(rs->sky_horizon.r, look.linear), to_linear(rs->sky_horizon.g, look.linear),
                           to_linear(rs->sky_horizon.b, look.linear)};
        const float start = std::isfinite(rs->fog_start) ? std::max(0.0f, rs->fog_start) : 0.0f;
        const float end = std::isfinite(rs->fog_end) ? std::max(start + 0.01f, rs->fog_end) : start + 1000.0f;
        const float density = std::isfinite(rs->fog_density) ? clamp01(rs->fog_density) : 1.0f;
        look.fog = rs->fog && density > 0;
        look.fog_params = {start, 1.0f / (end - start), density};
    }

    // The camera every program variant is brought to when next used.
    void set_camera(const Camera& cam, Vec3 camera_eye, const Mat4& camera_view_proj) {
        frustum = cam.frustum();
        focal = cam.pixel_rect().height * 0.5f / std::tan(cam.effective_fov() * 0.5f * kDeg2Rad);
        eye = camera_eye;
        view_proj = camera_view_proj;
        ++camera_serial;
    }
};

GlRenderer::GlRenderer(std::unique_ptr<State> s) : s_(std::move(s)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(std::string* error) {
    auto s = std::make_unique<State>();
    s->overlay.id = link(kOverlayVs, kOverlayFs, error);
    s->shadow.id = link(kShadowVs, kShadowFs, error);
    s->sky.id = link(kFullscreenVs, kSkyFs, error);
    s->fxaa.id = link(kFullscreenVs, kFxaaFs, error);
    if (!s->overlay.id || !s->shadow.id || !s->sky.id || !s->fxaa.id) return nullptr;
    // The variants a lit scene uses most, built now so that a GL that cannot build them is found
    // at once rather than at the first draw.
    if (!s->use_mesh_program(kLit | kTextured | kShadowed | kFogged | kLinear | (1u << kDirShift)) ||
        !s->variant(s->fx_programs, kSoft | kFogged, kFxVs, kFxFs)) {
        if (error) *error = s->program_error;
        return nullptr;
    }
    s->overlay.screen = loc(s->overlay.id, "u_screen");
    s->overlay.tex = loc(s->overlay.id, "u_tex");
    s->shadow.model = loc(s->shadow.id, "u_model");
    s->shadow.view_proj = loc(s->shadow.id, "u_view_proj");
    auto& sky = s->sky;
    sky.inv_view_proj = loc(sky.id, "u_inv_view_proj");
    sky.zenith = loc(sky.id, "u_zenith");
    sky.horizon = loc(sky.id, "u_horizon");
    sky.ground = loc(sky.id, "u_ground");
    sky.sun_dir = loc(sky.id, "u_sun_dir");
    sky.sun_color = loc(sky.id, "u_sun_color");
    s->fxaa.src = loc(s->fxaa.id, "u_src");
    s->fxaa.texel = loc(s->fxaa.id, "u_texel");
    s->fxaa.clamp = loc(s->fxaa.id, "u_clamp");
    s->fxaa.pixels = loc(s->fxaa.id, "u_pixels");
    glUseProgram(s->fxaa.id);
    glUniform1i(s->fxaa.src, 0);
    glGenVertexArrays(1, &s->empty_vao);
    // A map exists from the start, so that the shadow sampler always has a depth texture to read.
    s->ensure_shadow_map(256);
    glUseProgram(s->overlay.id);
    glUniform1i(s->overlay.tex, 0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &s->white);
    glBindTexture(GL_TEXTURE_2D, s->white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenVertexArrays(1, &s->batch_vao);
    glGenBuffers(1, &s->batch_vbo);
    glGenBuffers(1, &s->batch_ibo);
    glBindVertexArray(s->batch_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s->batch_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->batch_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
    glBindVertexArray(0);

    glGenVertexArrays(1, &s->fx_vao);
    glGenBuffers(1, &s->fx_vbo);
    glGenBuffers(1, &s->fx_ibo);
    glBindVertexArray(s->fx_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s->fx_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->fx_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FxVertex), reinterpret_cast<void*>(offsetof(FxVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FxVertex), reinterpret_cast<void*>(offsetof(FxVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(FxVertex),
                          reinterpret_cast<void*>(offsetof(FxVertex, color)));

    glGenVertexArrays(1, &s->ov_vao);
    glGenBuffers(1, &s->ov_vbo);
    glGenBuffers(1, &s->ov_ibo);
    glBindVertexArray(s->ov_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s->ov_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s->ov_ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<void*>(offsetof(OverlayVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<void*>(offsetof(OverlayVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                          reinterpret_cast<void*>(offsetof(OverlayVertex, rgba)));
    glBindVertexArray(0);
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "GL setup failed";
        return nullptr;
    }
    return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(s)));
}

namespace {

// A camera's viewport in whole pixels.
struct PixelBox {
    GLint x = 0, y = 0;
    GLsizei w = 0, h = 0;
};

PixelBox pixel_box(const Camera& cam) {
    const Rect r = cam.pixel_rect();
    PixelBox b;
    b.x = GLint(std::lround(r.x));
    b.y = GLint(std::lround(r.y));
    b.w = GLsizei(std::lround(r.x + r.width)) - b.x;
    b.h = GLsizei(std::lround(r.y + r.height)) - b.y;
    return b;
}

// Whether a camera drawn later clears the whole of this camera's viewport again: then nothing this
// one draws stays on screen, and on a software GL a whole view drawn for nothing costs a whole frame.
bool covered_later(const std::vector<Camera*>& cameras, size_t i) {
    const PixelBox a = pixel_box(*cameras[i]);
    for (size_t j = i + 1; j < cameras.size(); ++j) {
        if (cameras[j]->clear_mode != ClearMode::Color) continue;
        const PixelBox b = pixel_box(*cameras[j]);
        if (b.x <= a.x && b.y <= a.y && b.x + b.w >= a.x + a.w && b.y + b.h >= a.y + a.h) return true;
    }
    return false;
}

}  // namespace

int GlRenderer::draw(const FrameInput& f) {
    State& s = *s_;
    s.draw_calls = 0;
    s.times = FramePhaseTimes{};
    // Phase times need the GL to finish each phase (a software GL rasterises at the flush).
    auto phase_end = [&](Clock::time_point& t, double& into) {
        if (!f.measure) return;
        glFinish();
        into += ms_since(t);
        t = Clock::now();
    };
    Clock::time_point t = Clock::now();
    const int w = std::max(1, f.width), h = std::max(1, f.height);
    s.ensure_framebuffer(w, h);
    s.resolve_look(f);
    const RenderSettings* rs = f.settings;
    const Light* sun = State::main_light(f);
    s.look.shadows = s.shadow_pass(f, sun);
    phase_end(t, s.times.shadow_ms);

    const GLuint target = s.scene_target(rs ? rs->antialiasing : AntiAliasing::None, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.gather_lights(f, sun);
    glActiveTexture(GL_TEXTURE0 + kShadowUnit);
    glBindTexture(GL_TEXTURE_2D, s.shadow_tex);
    glActiveTexture(GL_TEXTURE0);

    struct Opaque {
        const MeshRenderer* r;
        float dist;
    };
    std::vector<Opaque> opaque;
    std::vector<const MeshRenderer*> opaque_list;
    for (size_t ci = 0; ci < f.cameras.size(); ++ci) {
        const Camera* cam = f.cameras[ci];
        const PixelBox box = pixel_box(*cam);
        const GLint x0 = box.x, y0 = box.y;
        const GLsizei cw = box.w, ch = box.h;
        if (cw <= 0 || ch <= 0 || covered_later(f.cameras, ci)) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        glViewport(x0, y0, cw, ch);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, cw, ch);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        const Mat4 view_proj = cam->projection_matrix() * cam->view_matrix();
        const bool sky = rs && rs->sky && cam->clear_mode == ClearMode::Color;
        if (cam->clear_mode == ClearMode::Color) {
            glClearColor(cam->clear_color.r, cam->clear_color.g, cam->clear_color.b, 1);
            glClear(sky ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                        : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        } else if (cam->clear_mode == ClearMode::DepthOnly) {
            glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        if (target == s.scene_fbo && s.marks_edges()) {
            glEnable(GL_STENCIL_TEST);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
        const Vec3 eye = drawn_position(cam->object());
        s.set_camera(*cam, eye, view_proj);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);

        s.blended.clear();
        opaque.clear();
        for (const Drawable* d : f.drawables) {
            if (!cam->sees_layer(d->object().layer()) || !cam->frustum_contains(d->bounds())) continue;
            const Bounds b = d->bounds();
            if (auto* mr = dynamic_cast<const MeshRenderer*>(d)) {
                const MaterialPtr m = mr->shared_material();
                if (!m || m->blend == BlendMode::Opaque) {
                    // Distance to the box, not its centre: the ground under everything has its
                    // centre far off but is nearest of all.
                    const Vec3 q = b.center - eye;
                    const Vec3 out{std::max(std::fabs(q.x) - b.extents.x, 0.0f),
                                   std::max(std::fabs(q.y) - b.extents.y, 0.0f),
                                   std::max(std::fabs(q.z) - b.extents.z, 0.0f)};
                    opaque.push_back({mr, length_sq(out) + length_sq(q) * 1e-3f});
                    continue;
                }
            }
            s.blended.push_back(d);
        }
        // Opaque surfaces near to far, so that the depth test spares the shading of what is hidden
        // (with a software GL, shading is most of a frame), and large receivers like the ground
        // still come early, behind the small things standing on them.
        std::sort(opaque.begin(), opaque.end(), [](const Opaque& a, const Opaque& b) { return a.dist < b.dist; });
        opaque_list.clear();
        for (const Opaque& o : opaque) opaque_list.push_back(o.r);
        s.draw_opaque(opaque_list, view_proj);
        // The sky behind everything opaque, before anything blends over it.
        if (sky) s.draw_sky(*cam, view_proj, *rs, sun);
        // FXAA smooths the outlines of surfaces before anything blends over them: blended things
        // are soft already, and then go into the frame's colour alone rather than into its copy too.
        const bool smooth_first = target == s.scene_fbo && s.marks_edges();
        auto resolve = [&] {
            s.resolve_camera(target, x0, y0, cw, ch);
            glActiveTexture(GL_TEXTURE0 + kShadowUnit);
            glBindTexture(GL_TEXTURE_2D, s.shadow_tex);
            glActiveTexture(GL_TEXTURE0);
        };
        if (smooth_first) {
            resolve();
            // On with the frame's colour and the camera's depth.
            glBindFramebuffer(GL_FRAMEBUFFER, s.post_fbo);
            glViewport(x0, y0, cw, ch);
            glScissor(x0, y0, cw, ch);
        }
        phase_end(t, s.times.main_ms);
        // Blended things last, far to near, so that nearer ones blend over farther ones.
        glDisable(GL_CULL_FACE);
        s.draw_blended(s.blended, *cam, view_proj);
        glDepthMask(GL_TRUE);
        phase_end(t, s.times.effects_ms);
        if (!smooth_first) resolve();
        phase_end(t, s.times.main_ms);
    }

    // The user interface on top of every camera, over the whole screen; into the framebuffer the
    // FXAA pass drew with (the same colour), as a software GL rasterises each change of framebuffer
    // as a separate scene.
    glBindFramebuffer(GL_FRAMEBUFFER, s.marks_edges() ? s.post_fbo : s.fbo);
    glDisable(GL_STENCIL_TEST);
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (const OverlayList* o : f.overlays) s.draw_overlay(*o, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    s.collect_garbage();
    phase_end(t, s.times.ui_ms);
    return s.draw_calls;
}

const FramePhaseTimes& GlRenderer::phase_times() const { return s_->times; }

void GlRenderer::blit_to_surface(int sw, int sh) {
    State& s = *s_;
    if (!s.fbo || sw <= 0 || sh <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, s.fb_width, s.fb_height, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

PixelImage GlRenderer::read_pixels() {
    State& s = *s_;
    PixelImage img;
    if (!s.fbo) return img;
    img.width = s.fb_width;
    img.height = s.fb_height;
    std::vector<uint8_t> raw(size_t(img.width) * size_t(img.height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL counts rows from the bottom; images are stored from the top. Blending leaves partial alpha
    // behind, but a screenshot is an opaque picture.
    img.rgba.resize(raw.size());
    const size_t row = size_t(img.width) * 4;
    for (int y = 0; y < img.height; ++y)
        std::copy(&raw[size_t(img.height - 1 - y) * row], &raw[size_t(img.height - y) * row],
                  &img.rgba[size_t(y) * row]);
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

}  // namespace tg
