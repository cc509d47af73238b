#include "platform/render/internal/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/world/game_object.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"
#include "platform/math/mat4.h"
#include "platform/render/camera.h"
#include "platform/render/drawn_pose.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/trail_renderer.h"

namespace tg {
namespace {

constexpr int kMaxDirectional = 4;
constexpr int kMaxPoint = 8;

const char* kMeshVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_view_proj;
uniform mat3 u_normal_matrix;
uniform vec4 u_uv_transform;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
void main() {
    vec4 w = u_model * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_normal = u_normal_matrix * a_normal;
    v_uv = a_uv * u_uv_transform.xy + u_uv_transform.zw;
    gl_Position = u_view_proj * w;
}
)";

const char* kMeshFs = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
uniform vec4 u_color;
uniform sampler2D u_tex;
uniform int u_lit;
uniform vec3 u_ambient;
uniform int u_dir_count;
uniform vec3 u_dir_dir[4];
uniform vec3 u_dir_color[4];
uniform int u_point_count;
uniform vec4 u_point_pos_range[8];
uniform vec3 u_point_color[8];
out vec4 o_color;
void main() {
    // Texture rows are stored from the top; mesh coordinates put v = 1 at the top.
    vec4 base = u_color * texture(u_tex, vec2(v_uv.x, 1.0 - v_uv.y));
    if (u_lit == 0) { o_color = base; return; }
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 light = u_ambient;
    for (int i = 0; i < u_dir_count; ++i) light += u_dir_color[i] * max(dot(n, -u_dir_dir[i]), 0.0);
    for (int i = 0; i < u_point_count; ++i) {
        vec3 d = u_point_pos_range[i].xyz - v_world;
        float dist = length(d);
        float att = clamp(1.0 - dist / max(u_point_pos_range[i].w, 1e-4), 0.0, 1.0);
        light += u_point_color[i] * max(dot(n, d / max(dist, 1e-4)), 0.0) * att * att;
    }
    o_color = vec4(base.rgb * light, base.a);
}
)";

// Trails and particles: world-space vertices with their own colours.
const char* kFxVs = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_view_proj * vec4(a_pos, 1.0);
}
)";

const char* kFxFs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform vec4 u_color;
uniform sampler2D u_tex;
uniform int u_soft;
out vec4 o_color;
void main() {
    vec4 c = v_color * u_color * texture(u_tex, vec2(v_uv.x, 1.0 - v_uv.y));
    // Untextured particles are drawn as soft round dots rather than hard squares.
    if (u_soft != 0) c.a *= clamp((1.0 - length(v_uv * 2.0 - 1.0)) * 2.0, 0.0, 1.0);
    o_color = c;
}
)";

const char* kOverlayVs = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = vec4(a_pos.x / u_screen.x * 2.0 - 1.0, 1.0 - a_pos.y / u_screen.y * 2.0, 0.0, 1.0);
}
)";

const char* kOverlayFs = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_tex;
out vec4 o_color;
void main() { o_color = v_color * texture(u_tex, v_uv); }
)";

GLuint compile(GLenum kind, const char* src, std::string* error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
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

GLuint link(const char* vs, const char* fs, std::string* error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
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

struct GpuMesh {
    std::weak_ptr<Mesh> source;
    uint32_t version = ~0u;
    size_t vertex_count = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei index_count = 0;
    bool used = false;
};

struct GpuTexture {
    std::weak_ptr<Texture> source;
    uint32_t version = ~0u;
    GLuint id = 0;
    bool used = false;
};

struct FxVertex {
    Vec3 pos;
    Vec2 uv;
    Color color;
};

// Uniform locations of the mesh program, looked up once.
struct MeshProgram {
    GLuint id = 0;
    GLint model, view_proj, normal_matrix, uv_transform, color, tex, lit, ambient, dir_count, dir_dir, dir_color,
        point_count, point_pos_range, point_color;
};

struct FxProgram {
    GLuint id = 0;
    GLint view_proj, color, tex, soft;
};

struct OverlayProgram {
    GLuint id = 0;
    GLint screen, tex;
};

}  // namespace

struct GlRenderer::State {
    MeshProgram mesh;
    FxProgram fx;
    OverlayProgram overlay;
    GLuint fbo = 0, color_rb = 0, depth_rb = 0;
    int fb_width = 0, fb_height = 0;
    GLuint white = 0;
    GLuint fx_vao = 0, fx_vbo = 0, fx_ibo = 0;
    GLuint ov_vao = 0, ov_vbo = 0, ov_ibo = 0;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    std::unordered_map<const Texture*, GpuTexture> textures;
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
        glDeleteBuffers(1, &fx_vbo);
        glDeleteBuffers(1, &fx_ibo);
        glDeleteVertexArrays(1, &ov_vao);
        glDeleteBuffers(1, &ov_vbo);
        glDeleteBuffers(1, &ov_ibo);
        glDeleteRenderbuffers(1, &color_rb);
        glDeleteRenderbuffers(1, &depth_rb);
        glDeleteFramebuffers(1, &fbo);
        glDeleteProgram(mesh.id);
        glDeleteProgram(fx.id);
        glDeleteProgram(overlay.id);
    }

    void ensure_framebuffer(int w, int h) {
        if (fbo && w == fb_width && h == fb_height) return;
        if (!fbo) {
            glGenFramebuffers(1, &fbo);
            glGenRenderbuffers(1, &color_rb);
            glGenRenderbuffers(1, &depth_rb);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, color_rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_rb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_rb);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_rb);
        fb_width = w;
        fb_height = h;
    }

    GLuint texture_for(const TexturePtr& t) {
        if (!t || t->width <= 0 || t->height <= 0 || t->rgba.size() < size_t(t->width) * size_t(t->height) * 4) {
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
        const GLint wrap = t->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->smooth ? GL_LINEAR : GL_NEAREST);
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
            g.index_count == GLsizei(m.indices.size()))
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

    void draw_mesh(const MeshRenderer& r, const Mat4& view_proj) {
        const MeshPtr m = r.shared_mesh();
        if (!m) return;
        GpuMesh* g = mesh_for(m);
        if (!g || g->index_count == 0) return;
        const MaterialPtr mat = r.shared_material();
        static const Material fallback{Color{0.8f, 0.8f, 0.8f, 1}};
        const Material& mt = mat ? *mat : fallback;
        const Mat4 model = drawn_local_to_world(r.object());
        const Mat4 nm4 = transpose(inverse(model));
        const float nm[9] = {nm4.m[0], nm4.m[1], nm4.m[2], nm4.m[4], nm4.m[5], nm4.m[6], nm4.m[8], nm4.m[9], nm4.m[10]};
        glUseProgram(mesh.id);
        glUniformMatrix4fv(mesh.model, 1, GL_FALSE, model.m);
        glUniformMatrix4fv(mesh.view_proj, 1, GL_FALSE, view_proj.m);
        glUniformMatrix3fv(mesh.normal_matrix, 1, GL_FALSE, nm);
        const Vec2 sc = mt.texture_scale(), off = mt.texture_offset();
        glUniform4f(mesh.uv_transform, sc.x, sc.y, off.x, off.y);
        glUniform4f(mesh.color, mt.color.r, mt.color.g, mt.color.b, mt.color.a);
        glUniform1i(mesh.lit, mt.shading == Shading::Lit ? 1 : 0);
        glActiveTexture(GL_TEXTURE0);
        texture_for(mt.main_texture());
        set_blend(mt.blend);
        glDepthMask(mt.blend == BlendMode::Opaque ? GL_TRUE : GL_FALSE);
        glBindVertexArray(g->vao);
        glDrawElements(GL_TRIANGLES, g->index_count, GL_UNSIGNED_INT, nullptr);
        ++draw_calls;
    }

    void flush_fx(const Material* mt, bool soft, const Mat4& view_proj) {
        if (fx_indices.empty()) return;
        glUseProgram(fx.id);
        glUniformMatrix4fv(fx.view_proj, 1, GL_FALSE, view_proj.m);
        const Color c = mt ? mt->color : Color::white();
        glUniform4f(fx.color, c.r, c.g, c.b, c.a);
        glActiveTexture(GL_TEXTURE0);
        const TexturePtr tex = mt ? mt->main_texture() : nullptr;
        texture_for(tex);
        glUniform1i(fx.soft, soft && !tex ? 1 : 0);
        set_blend(mt && mt->blend != BlendMode::Opaque ? mt->blend : BlendMode::Transparent);
        glDepthMask(GL_FALSE);
        glBindVertexArray(fx_vao);
        glBindBuffer(GL_ARRAY_BUFFER, fx_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(fx_vertices.size() * sizeof(FxVertex)), fx_vertices.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, fx_ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(fx_indices.size() * sizeof(uint32_t)), fx_indices.data(),
                     GL_STREAM_DRAW);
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
        flush_fx(t.shared_material().get(), false, view_proj);
    }

    void draw_particles(const ParticleSystem& ps, const Camera& cam, const Mat4& view_proj) {
        const Vec3 right = cam.object().right(), up = cam.object().up();
        for (const auto& p : ps.particles()) {
            const float h = p.size * 0.5f;
            Color c = p.color;
            if (ps.fade_out && p.lifetime > 0) c.a *= 1.0f - clamp01(p.age / p.lifetime);
            const Vec3 r = right * h, u = up * h;
            quad(p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u, {0, 0}, {0, 1}, {1, 1},
                 {1, 0}, c, c, c, c);
        }
        flush_fx(ps.shared_material().get(), true, view_proj);
    }

    void draw_overlay(const OverlayList& list, int w, int h) {
        if (list.indices.empty()) return;
        glUseProgram(overlay.id);
        glUniform2f(overlay.screen, float(w), float(h));
        glBindVertexArray(ov_vao);
        glBindBuffer(GL_ARRAY_BUFFER, ov_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(OverlayVertex)), list.vertices.data(),
                     GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ov_ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * sizeof(uint32_t)), list.indices.data(),
                     GL_STREAM_DRAW);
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

    void upload_lights(const FrameInput& f) {
        glUseProgram(mesh.id);
        float dir_dir[kMaxDirectional * 3] = {}, dir_color[kMaxDirectional * 3] = {};
        float point_pos[kMaxPoint * 4] = {}, point_color[kMaxPoint * 3] = {};
        int nd = 0, np = 0;
        for (const Light* l : f.lights) {
            const float k = std::isfinite(l->intensity) ? std::max(0.0f, l->intensity) : 0.0f;
            const Color c = l->color * k;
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
        glUniform3f(mesh.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
        glUniform1i(mesh.dir_count, nd);
        glUniform3fv(mesh.dir_dir, kMaxDirectional, dir_dir);
        glUniform3fv(mesh.dir_color, kMaxDirectional, dir_color);
        glUniform1i(mesh.point_count, np);
        glUniform4fv(mesh.point_pos_range, kMaxPoint, point_pos);
        glUniform3fv(mesh.point_color, kMaxPoint, point_color);
    }
};

GlRenderer::GlRenderer(std::unique_ptr<State> s) : s_(std::move(s)) {}
GlRenderer::~GlRenderer() = default;

std::unique_ptr<GlRenderer> GlRenderer::create(std::string* error) {
    auto s = std::make_unique<State>();
    s->mesh.id = link(kMeshVs, kMeshFs, error);
    s->fx.id = link(kFxVs, kFxFs, error);
    s->overlay.id = link(kOverlayVs, kOverlayFs, error);
    if (!s->mesh.id || !s->fx.id || !s->overlay.id) return nullptr;
    auto& m = s->mesh;
    m.model = glGetUniformLocation(m.id, "u_model");
    m.view_proj = glGetUniformLocation(m.id, "u_view_proj");
    m.normal_matrix = glGetUniformLocation(m.id, "u_normal_matrix");
    m.uv_transform = glGetUniformLocation(m.id, "u_uv_transform");
    m.color = glGetUniformLocation(m.id, "u_color");
    m.tex = glGetUniformLocation(m.id, "u_tex");
    m.lit = glGetUniformLocation(m.id, "u_lit");
    m.ambient = glGetUniformLocation(m.id, "u_ambient");
    m.dir_count = glGetUniformLocation(m.id, "u_dir_count");
    m.dir_dir = glGetUniformLocation(m.id, "u_dir_dir");
    m.dir_color = glGetUniformLocation(m.id, "u_dir_color");
    m.point_count = glGetUniformLocation(m.id, "u_point_count");
    m.point_pos_range = glGetUniformLocation(m.id, "u_point_pos_range");
    m.point_color = glGetUniformLocation(m.id, "u_point_color");
    s->fx.view_proj = glGetUniformLocation(s->fx.id, "u_view_proj");
    s->fx.color = glGetUniformLocation(s->fx.id, "u_color");
    s->fx.tex = glGetUniformLocation(s->fx.id, "u_tex");
    s->fx.soft = glGetUniformLocation(s->fx.id, "u_soft");
    s->overlay.screen = glGetUniformLocation(s->overlay.id, "u_screen");
    s->overlay.tex = glGetUniformLocation(s->overlay.id, "u_tex");
    for (GLuint p : {s->mesh.id, s->fx.id, s->overlay.id}) {
        glUseProgram(p);
        glUniform1i(glGetUniformLocation(p, "u_tex"), 0);
    }

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &s->white);
    glBindTexture(GL_TEXTURE_2D, s->white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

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

int GlRenderer::draw(const FrameInput& f) {
    State& s = *s_;
    s.draw_calls = 0;
    const int w = std::max(1, f.width), h = std::max(1, f.height);
    s.ensure_framebuffer(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.upload_lights(f);

    for (const Camera* cam : f.cameras) {
        const Rect r = cam->pixel_rect();
        const GLint x0 = GLint(std::lround(r.x)), y0 = GLint(std::lround(r.y));
        const GLsizei cw = GLsizei(std::lround(r.x + r.width)) - x0, ch = GLsizei(std::lround(r.y + r.height)) - y0;
        if (cw <= 0 || ch <= 0) continue;
        glViewport(x0, y0, cw, ch);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, cw, ch);
        glDepthMask(GL_TRUE);
        if (cam->clear_mode == ClearMode::Color) {
            glClearColor(cam->clear_color.r, cam->clear_color.g, cam->clear_color.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else if (cam->clear_mode == ClearMode::DepthOnly) {
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        const Mat4 view_proj = cam->projection_matrix() * cam->view_matrix();
        const Vec3 eye = drawn_position(cam->object());
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);

        struct Later {
            const Drawable* d;
            float dist;
        };
        std::vector<Later> later;
        for (const Drawable* d : f.drawables) {
            if (!cam->sees_layer(d->object().layer()) || !cam->frustum_contains(d->bounds())) continue;
            if (auto* mr = dynamic_cast<const MeshRenderer*>(d)) {
                const MaterialPtr m = mr->shared_material();
                if (!m || m->blend == BlendMode::Opaque) {
                    s.draw_mesh(*mr, view_proj);
                    continue;
                }
            }
            later.push_back({d, distance(eye, d->bounds().center)});
        }
        // Blended things last, far to near, so that nearer ones blend over farther ones.
        std::stable_sort(later.begin(), later.end(), [](const Later& a, const Later& b) { return a.dist > b.dist; });
        glDisable(GL_CULL_FACE);
        for (const Later& l : later) {
            if (auto* mr = dynamic_cast<const MeshRenderer*>(l.d))
                s.draw_mesh(*mr, view_proj);
            else if (auto* tr = dynamic_cast<const TrailRenderer*>(l.d))
                s.draw_trail(*tr, *cam, view_proj);
            else if (auto* ps = dynamic_cast<const ParticleSystem*>(l.d))
                s.draw_particles(*ps, *cam, view_proj);
        }
        glDepthMask(GL_TRUE);
    }

    // The user interface on top of every camera, over the whole screen.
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
    return s.draw_calls;
}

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
