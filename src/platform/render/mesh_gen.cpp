#include "platform/render/mesh_gen.h"

#include <algorithm>
#include <cmath>

#include "platform/math/mathf.h"
#include "platform/render/primitives.h"

namespace tg {
namespace {

constexpr float kTau = 6.28318530718f;

uint32_t vertex(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(uv);
    return uint32_t(m.vertices.size() - 1);
}

// Wound so that the face normal agrees with the corners' normals (clockwise fronts); degenerate
// triangles (on an axis) are dropped.
void triangle(Mesh& m, uint32_t a, uint32_t b, uint32_t c) {
    const Vec3 face = cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (length_sq(face) < 1e-14f) return;
    const Vec3 want = m.normals[a] + m.normals[b] + m.normals[c];
    if (dot(face, want) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// Drops the vertices no triangle uses (those of dropped degenerate triangles on an axis), so that
// the mesh holds exactly what it draws and reads back the same from a file.
MeshPtr finish(Mesh&& m, const char* name) {
    std::vector<uint32_t> remap(m.vertices.size(), ~0u);
    Mesh out;
    for (uint32_t& i : m.indices) {
        if (remap[i] == ~0u) {
            remap[i] = uint32_t(out.vertices.size());
            out.vertices.push_back(m.vertices[i]);
            out.normals.push_back(m.normals[i]);
            out.uv.push_back(m.uv[i]);
        }
        i = remap[i];
    }
    out.indices = std::move(m.indices);
    m = std::move(out);
    m.name = name;
    m.recalculate_bounds();
    return std::make_shared<Mesh>(std::move(m));
}

struct ProfilePoint {
    float r, y, band;
};

// Turns a profile of (radius, height) points about Y, each segment its own band of faces so that
// edges between segments stay sharp. The profile runs clockwise in the (r, y) plane (outward across
// the top, down the outside, inward along the bottom), which puts the normals outside.
void revolve(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        const ProfilePoint p0 = profile[i], p1 = profile[i + 1];
        const float dr = p1.r - p0.r, dy = p1.y - p0.y;
        const float len = std::sqrt(dr * dr + dy * dy);
        if (len < 1e-6f) continue;
        const float nr = -dy / len, ny = dr / len;
        uint32_t first = 0;
        for (int k = 0; k <= segments; ++k) {
            const float a = kTau * float(k) / float(segments);
            const float c = std::cos(a), s = std::sin(a);
            const Vec3 n{nr * c, ny, nr * s};
            const uint32_t v0 = vertex(m, {p0.r * c, p0.y, p0.r * s}, n, {p0.band, float(k) / float(segments)});
            vertex(m, {p1.r * c, p1.y, p1.r * s}, n, {p1.band, float(k) / float(segments)});
            if (k == 0) {
                first = v0;
                continue;
            }
            const uint32_t a0 = v0 - 2, a1 = v0 - 1, b0 = v0, b1 = v0 + 1;
            triangle(m, a0, a1, b1);
            triangle(m, a0, b1, b0);
        }
        (void)first;
    }
}

// A prism over a star-shaped outline (every point seen from the outline's centroid): caps fanned
// from the centroid, walls facing away from it. `at(u, v, h)` places outline point (u, v) at height
// h along the prism's axis; `axis` is that direction.
template <class At>
void prism(Mesh& m, const std::vector<Vec2>& outline, float h0, float h1, Vec3 axis, float band, At at) {
    if (outline.size() < 3) return;
    Vec2 c{0, 0};
    for (Vec2 p : outline) c = c + p;
    c = c * (1.0f / float(outline.size()));
    for (float h : {h0, h1}) {
        const Vec3 n = h == h1 ? axis : -axis;
        const uint32_t centre = vertex(m, at(c.x, c.y, h), n, {band, 0.5f});
        std::vector<uint32_t> ring;
        for (Vec2 p : outline) ring.push_back(vertex(m, at(p.x, p.y, h), n, {band, 0.5f}));
        for (size_t i = 0; i < ring.size(); ++i) triangle(m, centre, ring[i], ring[(i + 1) % ring.size()]);
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const Vec3 pa0 = at(a.x, a.y, h0), pb0 = at(b.x, b.y, h0), pa1 = at(a.x, a.y, h1), pb1 = at(b.x, b.y, h1);
        Vec3 n = normalized(cross(pb0 - pa0, axis));
        const Vec3 mid = (pa0 + pb0) * 0.5f, cc = at(c.x, c.y, h0);
        if (dot(n, mid - cc) < 0) n = -n;
        const uint32_t v0 = vertex(m, pa0, n, {band, 0}), v1 = vertex(m, pb0, n, {band, 0});
        const uint32_t v2 = vertex(m, pb1, n, {band, 1}), v3 = vertex(m, pa1, n, {band, 1});
        triangle(m, v0, v1, v2);
        triangle(m, v0, v2, v3);
    }
}

void box(Mesh& m, Vec3 centre, Vec3 size, float band) {
    const MeshPtr b = make_box(size);
    const auto base = uint32_t(m.vertices.size());
    for (size_t i = 0; i < b->vertices.size(); ++i) {
        m.vertices.push_back(b->vertices[i] + centre);
        m.normals.push_back(b->normals[i]);
        m.uv.push_back({band, 0.5f});
    }
    for (uint32_t i : b->indices) m.indices.push_back(base + i);
}

float positive_or(float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; }

}  // namespace

TexturePtr make_part_palette() {
    auto t = make_texture(4, 1);
    t->name = "part_palette";
    t->smooth = false;
    t->repeat = false;
    const uint8_t greys[4] = {70, 255, 200, 150};
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = &t->rgba[size_t(i) * 4];
        p[0] = p[1] = p[2] = greys[i];
        p[3] = 255;
    }
    return t;
}

MeshPtr make_road_wheel(const WheelShape& s) {
    const float R = positive_or(s.radius, 0.4f), w = positive_or(s.width, 0.22f) * 0.5f;
    const float tyre = R * std::clamp(s.tyre_depth, 0.05f, 0.6f);
    const float rim = R - tyre, hub = R * std::clamp(s.hub_radius, 0.05f, 0.9f) * std::min(1.0f, rim / R / 0.7f);
    const float dish = std::min(w * 0.45f, R * 0.08f), boss = std::min(w * 0.35f, R * 0.1f);
    const float chamfer = std::min(tyre * 0.35f, w * 0.35f);
    using namespace palette;
    // Outer face from the hub's centre outwards, over the tread and back along the inner face.
    const std::vector<ProfilePoint> profile{
        {0, w + boss, kLight},
        {hub * 0.6f, w + boss, kLight},
        {hub, w + boss * 0.4f, kLight},
        {hub, w - dish, kPlain},
        {rim * 0.92f, w - dish, kPlain},
        {rim, w, kPlain},
        {rim, w, kDark},
        {R - chamfer, w, kDark},
        {R, w - chamfer, kDark},
        {R, -w + chamfer, kDark},
        {R - chamfer, -w, kDark},
        {rim, -w, kDark},
        {rim, -w, kPlain},
        {rim * 0.92f, -w + dish * 0.5f, kPlain},
        {0, -w + dish * 0.5f, kPlain},
    };
    Mesh m;
    const int seg = std::clamp(s.segments, 8, 96);
    revolve(m, profile, seg);
    const int bolts = std::clamp(s.bolts, 0, 24);
    const float br = hub + (rim - hub) * 0.3f, bs = std::max(0.01f, R * 0.045f);
    for (int i = 0; i < bolts; ++i) {
        const float a = kTau * (float(i) + 0.5f) / float(bolts);
        box(m, {br * std::cos(a), w - dish + bs * 0.5f, br * std::sin(a)}, {bs, bs, bs}, kMid);
    }
    return finish(std::move(m), "RoadWheel");
}

MeshPtr make_sprocket(const SprocketShape& s) {
    const float R = positive_or(s.radius, 0.36f), w = positive_or(s.width, 0.26f) * 0.5f;
    const int teeth = std::clamp(s.teeth, 4, 40);
    const float root = R * (1 - std::clamp(s.tooth_depth, 0.04f, 0.5f));
    // Each tooth: up a flank, a flat tip, down a flank, then a rounded gap at the root.
    std::vector<Vec2> outline;
    for (int t = 0; t < teeth; ++t) {
        const float a0 = kTau * float(t) / float(teeth), step = kTau / float(teeth);
        const float marks[6] = {0.0f, 0.22f, 0.36f, 0.64f, 0.78f, 1.0f};
        const float radii[6] = {root, root, R, R, root, root};
        for (int k = 0; k < 5; ++k) {
            const float a = a0 + marks[k] * step;
            const float r = (k == 0) ? root * 0.97f : radii[k];
            outline.push_back({r * std::cos(a), r * std::sin(a)});
        }
    }
    Mesh m;
    const float ring = std::min(w * 0.35f, R * 0.09f);
    auto at = [](float u, float v, float h) { return Vec3{u, h, v}; };
    prism(m, outline, w - ring, w, Vec3::up(), palette::kMid, at);
    prism(m, outline, -w, -w + ring, Vec3::up(), palette::kMid, at);
    // The drum between the rings and a hub on the outer face.
    using namespace palette;
    const float drum = root * 0.82f, hub = R * 0.28f, boss = R * 0.1f;
    const std::vector<ProfilePoint> profile{
        {0, w + boss, kLight},    {hub, w + boss, kLight},   {hub, w - ring, kPlain},
        {drum, w - ring, kPlain}, {drum, -w + ring, kPlain}, {0, -w + ring, kPlain},
    };
    revolve(m, profile, 20);
    return finish(std::move(m), "Sprocket");
}

MeshPtr make_track_link(const TrackLinkShape& s) {
    const Vec3 size{positive_or(s.size.x, 0.5f), positive_or(s.size.y, 0.06f), positive_or(s.size.z, 0.3f)};
    const float out = s.outer_minus_y ? -1.0f : 1.0f;
    const float g = std::clamp(s.grouser_height, 0.0f, size.z), horn = std::clamp(s.horn_height, 0.0f, size.z);
    Mesh m;
    // The plate, a little shorter than the pitch so that the gaps between links show.
    box(m, {}, {size.x, size.y, size.z * 0.9f}, palette::kPlain);
    if (g > 0)
        box(m, {0, out * (size.y * 0.5f + g * 0.5f), -size.z * 0.1f}, {size.x * 0.96f, g, size.z * 0.22f},
            palette::kLight);
    if (horn > 0)
        for (float x : {-0.32f, 0.32f})
            box(m, {x * size.x, -out * (size.y * 0.5f + horn * 0.5f), 0}, {size.x * 0.07f, horn, size.z * 0.45f},
                palette::kMid);
    return finish(std::move(m), "TrackLink");
}

MeshPtr make_prism_x(const std::vector<Vec2>& outline_zy, float width, Vec3 offset) {
    Mesh m;
    const float w = positive_or(width, 1) * 0.5f;
    prism(m, outline_zy, -w, w, Vec3::right(), palette::kPlain, [&](float z, float y, float x) {
        return Vec3{x, y, z} + offset;
    });
    return finish(std::move(m), "Prism");
}

MeshPtr make_hull_block(const HullBlockShape& s) {
    const float L = positive_or(s.size.z, 1), H = positive_or(s.size.y, 1);
    const float zf = L / 2, zr = -L / 2, yt = H / 2, yb = -H / 2;
    auto len = [&](float v) { return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, L * 0.45f); };
    auto frac = [&](float v) { return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f); };
    const float ft = len(s.front_top), fb = len(s.front_bottom), rt = len(s.rear_top), rb = len(s.rear_bottom);
    // The end faces keep what the sloped plates leave of them, never less than nothing.
    float ftd = ft > 0 ? frac(s.front_top_drop) * H : 0, fbr = fb > 0 ? frac(s.front_bottom_rise) * H : 0;
    if (ftd + fbr > H) ftd = H - fbr;
    float rtd = rt > 0 ? frac(s.rear_top_drop) * H : 0, rbr = rb > 0 ? frac(s.rear_bottom_rise) * H : 0;
    if (rtd + rbr > H) rtd = H - rbr;
    const std::vector<Vec2> raw{{zf - ft, yt}, {zf, yt - ftd}, {zf, yb + fbr}, {zf - fb, yb},
                                {zr + rb, yb}, {zr, yb + rbr}, {zr, yt - rtd}, {zr + rt, yt}};
    std::vector<Vec2> outline;
    for (Vec2 p : raw)
        if (outline.empty() || distance(outline.back(), p) > 1e-4f) outline.push_back(p);
    if (outline.size() > 1 && distance(outline.front(), outline.back()) < 1e-4f) outline.pop_back();
    MeshPtr m = make_prism_x(outline, s.size.x, s.center);
    m->name = "HullBlock";
    return m;
}

MeshPtr merge_meshes(const std::vector<MeshPtr>& parts, const char* name) {
    Mesh m;
    for (const MeshPtr& p : parts) {
        if (!p) continue;
        const auto base = uint32_t(m.vertices.size());
        const size_t n = p->vertices.size();
        m.vertices.insert(m.vertices.end(), p->vertices.begin(), p->vertices.end());
        for (size_t i = 0; i < n; ++i) {
            m.normals.push_back(i < p->normals.size() ? p->normals[i] : Vec3::up());
            m.uv.push_back(i < p->uv.size() ? p->uv[i] : Vec2{});
        }
        for (uint32_t i : p->indices)
            if (i < n) m.indices.push_back(base + i);
    }
    return finish(std::move(m), name);
}

}  // namespace tg
