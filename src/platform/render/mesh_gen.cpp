#include "platform/render/mesh_gen.h"

#include <algorithm>
#include <array>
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

void append(Mesh& m, const Mesh& part, Vec3 offset = {}) {
    const auto base = uint32_t(m.vertices.size());
    for (size_t i = 0; i < part.vertices.size(); ++i) {
        m.vertices.push_back(part.vertices[i] + offset);
        m.normals.push_back(part.normals[i]);
        m.uv.push_back(part.uv[i]);
    }
    for (uint32_t i : part.indices) m.indices.push_back(base + i);
}

// A profile turned about Z instead of Y (barrels, collars): the profile's height runs along +Z.
void revolve_z(Mesh& m, const std::vector<ProfilePoint>& profile, int segments, Vec3 offset) {
    Mesh part;
    revolve(part, profile, segments);
    // A quarter turn about X takes Y to Z and keeps the winding.
    for (Vec3& v : part.vertices) v = Vec3{v.x, -v.z, v.y};
    for (Vec3& n : part.normals) n = Vec3{n.x, -n.z, n.y};
    append(m, part, offset);
}

void quad(Mesh& m, const Vec3 (&p)[4], Vec3 n, const Vec2 (&uv)[4]) {
    uint32_t i[4];
    for (int k = 0; k < 4; ++k) i[k] = vertex(m, p[k], n, uv[k]);
    triangle(m, i[0], i[1], i[2]);
    triangle(m, i[0], i[2], i[3]);
}

Vec3 face_normal(const Vec3 (&p)[4], Vec3 inside) {
    Vec3 n = cross(p[1] - p[0], p[2] - p[0]);
    if (length_sq(n) < 1e-12f) n = cross(p[2] - p[0], p[3] - p[0]);
    n = normalized(n);
    const Vec3 mid = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    return dot(n, mid - inside) < 0 ? -n : n;
}

void flat_quad(Mesh& m, const Vec3 (&p)[4], Vec3 inside, float band) {
    quad(m, p, face_normal(p, inside), {{band, 0}, {band, 0}, {band, 1}, {band, 1}});
}

// A convex solid of eight corners: the bottom four, then the top four, each in order round its
// face, top corner k above bottom corner k. Flat faces.
void hexahedron(Mesh& m, const std::array<Vec3, 8>& c, float band) {
    Vec3 centre{};
    for (const Vec3& p : c) centre += p;
    centre = centre * 0.125f;
    flat_quad(m, {c[0], c[1], c[2], c[3]}, centre, band);
    flat_quad(m, {c[4], c[5], c[6], c[7]}, centre, band);
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) % 4;
        flat_quad(m, {c[k], c[j], c[j + 4], c[k + 4]}, centre, band);
    }
}

// A panel on the face p (corners in order) of a solid round `inside`: the part of the face within
// the margins (fractions of the face's two sides), lifted out of it along its normal.
void face_panel(Mesh& m, const Vec3 (&p)[4], Vec3 inside, Vec2 margin, float lift, float band) {
    const Vec3 n = face_normal(p, inside);
    auto at = [&](float u, float v) {
        const Vec3 a = p[0] + (p[1] - p[0]) * u, b = p[3] + (p[2] - p[3]) * u;
        return a + (b - a) * v + n * lift;
    };
    const float u0 = margin.x, u1 = 1 - margin.x, v0 = margin.y, v1 = 1 - margin.y;
    quad(m, {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)}, n, {{band, 0}, {band, 0}, {band, 1}, {band, 1}});
}

// The corners of an axis-aligned box, in hexahedron() order.
std::array<Vec3, 8> box_corners(Vec3 lo, Vec3 hi) {
    return {Vec3{lo.x, lo.y, lo.z}, Vec3{hi.x, lo.y, lo.z}, Vec3{hi.x, lo.y, hi.z}, Vec3{lo.x, lo.y, hi.z},
            Vec3{lo.x, hi.y, lo.z}, Vec3{hi.x, hi.y, lo.z}, Vec3{hi.x, hi.y, hi.z}, Vec3{lo.x, hi.y, hi.z}};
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

MeshPtr make_turret(const TurretShape& s) {
    const float W = positive_or(s.size.x, 1.9f), H = positive_or(s.size.y, 0.75f), L = positive_or(s.size.z, 2.3f);
    const int hatches = std::clamp(s.hatches, 0, 2);
    const float hatch = hatches > 0 ? std::min(0.14f * H, 0.12f) : 0.0f;
    const float y0 = -H / 2, y1 = H / 2 - hatch;
    const float inset = W * std::clamp(s.side_slope, 0.0f, 0.3f), back = L * std::clamp(s.front_slope, 0.0f, 0.5f);
    Mesh m;
    // The lower edge runs short of the rear, the roof runs to it: the bustle overhangs the ring.
    hexahedron(m,
               {Vec3{-W / 2, y0, -L * 0.42f}, Vec3{W / 2, y0, -L * 0.42f}, Vec3{W / 2, y0, L / 2},
                Vec3{-W / 2, y0, L / 2}, Vec3{-W / 2 + inset, y1, -L / 2}, Vec3{W / 2 - inset, y1, -L / 2},
                Vec3{W / 2 - inset, y1, L / 2 - back}, Vec3{-W / 2 + inset, y1, L / 2 - back}},
               palette::kPlain);
    using namespace palette;
    const float roof = W / 2 - inset, roof_z = (L / 2 - back - L / 2) / 2;
    if (hatches >= 1) {
        // The commander's cupola on the right of the roof: a ring with its hatch on top.
        const float rc = std::min({0.13f * W, 0.2f * L, roof * 0.45f});
        Mesh cupola;
        revolve(cupola,
                {{0, hatch, kLight}, {rc * 0.8f, hatch, kLight}, {rc, hatch * 0.6f, kMid}, {rc, 0, kMid}, {0, 0, kMid}},
                18);
        append(m, cupola, {roof - rc * 1.3f, y1, roof_z});
    }
    if (hatches >= 2) {
        // The loader's hatch, flat, on the left.
        const Vec2 size{std::min(0.22f * W, roof * 0.5f), std::min(0.2f * L, 0.5f)};
        box(m, {-roof + size.x * 0.8f, y1 + hatch * 0.2f, roof_z}, {size.x, hatch * 0.4f, size.y}, kLight);
    }
    return finish(std::move(m), "Turret");
}

MeshPtr make_mantlet(const MantletShape& s) {
    const float W = positive_or(s.size.x, 0.8f), H = positive_or(s.size.y, 0.5f), D = positive_or(s.size.z, 0.4f);
    const float rc = s.collar_radius > 0 && std::isfinite(s.collar_radius) ? std::min(s.collar_radius, H / 2)
                                                                           : std::min(W, H) * 0.24f;
    const float collar = D * 0.45f, z0 = -D / 2, z1 = D / 2 - collar;
    // The shield: half an ellipse in the (z, y) plane from its flat back, swept across X.
    std::vector<Vec2> outline;
    const int steps = 10;
    for (int i = 0; i <= steps; ++i) {
        const float t = kTau / 4 - kTau / 2 * float(i) / float(steps);
        outline.push_back({z0 + (z1 - z0) * std::cos(t), H / 2 * std::sin(t)});
    }
    Mesh m;
    prism(m, outline, -W / 2, W / 2, Vec3::right(), palette::kPlain, [](float z, float y, float x) {
        return Vec3{x, y, z};
    });
    using namespace palette;
    // The collar starts a little inside the shield and ends at the box's front face.
    const float sunk = 0.01f * D, c = collar + sunk;
    revolve_z(m, {{0, c, kLight}, {rc * 0.85f, c, kLight}, {rc, c * 0.8f, kPlain}, {rc, 0, kPlain}, {0, 0, kPlain}}, 16,
              {0, 0, z1 - sunk});
    return finish(std::move(m), "Mantlet");
}

MeshPtr make_barrel(const BarrelShape& s) {
    // The radius is the gun's outside at its thickest (root, fume extractor, muzzle brake); the tube
    // between is slimmer, so that the barrel fills the same cylinder as a plain one of that radius.
    const float R = positive_or(s.radius, 0.09f), L = positive_or(s.length, 3.6f), r = R * 0.74f;
    const float top = L / 2, bottom = -L / 2;
    // Lengths along the barrel, none longer than the barrel allows.
    const float brake = std::min(0.07f * L, 4.5f * R), bore = std::min(0.2f * L, 2.5f * R);
    const float fume_mid = bottom + 0.64f * L, fume = std::min(0.1f * L, 6 * R), root = 0.16f * L;
    const float taper = std::min(0.03f * L, 1.5f * R);
    using namespace palette;
    const std::vector<ProfilePoint> profile{
        {0, top - bore, kDark},
        {r * 0.6f, top - bore, kDark},
        {r * 0.6f, top, kDark},
        {R, top, kMid},
        {R, top - brake, kMid},
        {r, top - brake, kPlain},
        {r, fume_mid + fume / 2 + taper, kPlain},
        {R * 0.96f, fume_mid + fume / 2, kPlain},
        {R * 0.96f, fume_mid - fume / 2, kPlain},
        {r, fume_mid - fume / 2 - taper, kPlain},
        {r, bottom + root + taper, kPlain},
        {R, bottom + root, kLight},
        {R, bottom, kLight},
        {0, bottom, kLight},
    };
    Mesh m;
    revolve_z(m, profile, std::clamp(s.segments, 6, 48), {});
    return finish(std::move(m), "Barrel");
}

MeshPtr make_cab(const CabShape& s) {
    const Vec3 size{positive_or(s.size.x, 2.4f), positive_or(s.size.y, 1.8f), positive_or(s.size.z, 1.7f)};
    const Vec3 lo = s.center - size * 0.5f, hi = s.center + size * 0.5f;
    const float yw = lo.y + size.y * std::clamp(s.window_from, 0.0f, 0.9f);
    const float rake = std::clamp(std::isfinite(s.rake) ? s.rake : 0.0f, 0.0f, size.z * 0.45f);
    const float rear = std::clamp(std::isfinite(s.rear_rake) ? s.rear_rake : 0.0f, 0.0f, size.z * 0.45f);
    const float side = std::clamp(std::isfinite(s.side_inset) ? s.side_inset : 0.0f, 0.0f, size.x * 0.3f);
    using namespace palette;
    Mesh m;
    if (yw > lo.y + 1e-3f) hexahedron(m, box_corners(lo, {hi.x, yw, hi.z}), kPlain);
    // The glasshouse: its roof set in from the front, rear and sides.
    const std::array<Vec3, 8> g{Vec3{lo.x, yw, lo.z},
                                Vec3{hi.x, yw, lo.z},
                                Vec3{hi.x, yw, hi.z},
                                Vec3{lo.x, yw, hi.z},
                                Vec3{lo.x + side, hi.y, lo.z + rear},
                                Vec3{hi.x - side, hi.y, lo.z + rear},
                                Vec3{hi.x - side, hi.y, hi.z - rake},
                                Vec3{lo.x + side, hi.y, hi.z - rake}};
    hexahedron(m, g, kPlain);
    Vec3 inside{};
    for (const Vec3& p : g) inside += p;
    inside = inside * 0.125f;
    const float lift = 0.01f;
    // The lower edge of a window: a little above the glasshouse's base.
    const float wh = hi.y - yw;
    const Vec2 margin_front{0.07f, std::min(0.2f, 0.08f / std::max(wh, 0.1f) + 0.05f)};
    face_panel(m, {g[3], g[2], g[6], g[7]}, inside, margin_front, lift, kDark);  // windscreen
    face_panel(m, {g[0], g[1], g[5], g[4]}, inside, {0.18f, margin_front.y}, lift, kDark);
    face_panel(m, {g[1], g[2], g[6], g[5]}, inside, {0.08f, margin_front.y}, lift, kDark);  // right side
    face_panel(m, {g[3], g[0], g[4], g[7]}, inside, {0.08f, margin_front.y}, lift, kDark);  // left side
    if (s.grille && yw > lo.y + 0.2f) {
        const float h = yw - lo.y;
        const Vec3 f0{lo.x, lo.y, hi.z}, f1{hi.x, lo.y, hi.z}, f2{hi.x, yw, hi.z}, f3{lo.x, yw, hi.z};
        const Vec3 body = (lo + Vec3{hi.x, yw, hi.z}) * 0.5f;
        face_panel(m, {f0, f1, f2, f3}, body, {0.3f, std::min(0.3f, 0.1f / h + 0.1f)}, lift, kDark);
        for (float x : {lo.x + size.x * 0.1f, hi.x - size.x * 0.1f}) {
            const float lw = std::min(0.12f * size.x, 0.22f), lh = std::min(0.25f * h, 0.16f);
            const float y = lo.y + h * 0.55f;
            box(m, {x, y, hi.z + lift / 2}, {lw, lh, lift}, kLight);
        }
    }
    return finish(std::move(m), "Cab");
}

MeshPtr make_load_bed(const LoadBedShape& s) {
    const Vec3 size{positive_or(s.size.x, 2.4f), positive_or(s.size.y, 0.8f), positive_or(s.size.z, 4.3f)};
    const float bh = std::clamp(std::isfinite(s.board_height) ? s.board_height : 0.35f, 0.0f, 2.0f);
    const float t = std::clamp(std::isfinite(s.board_thickness) ? s.board_thickness : 0.06f, 0.01f,
                               std::min(size.x, size.z) * 0.25f);
    Mesh m;
    using namespace palette;
    box(m, s.center, size, kPlain);
    if (bh > 0) {
        const float y = s.center.y + size.y / 2 + bh / 2;
        const Vec3 c = s.center;
        box(m, {c.x - size.x / 2 + t / 2, y, c.z}, {t, bh, size.z}, kLight);
        box(m, {c.x + size.x / 2 - t / 2, y, c.z}, {t, bh, size.z}, kLight);
        box(m, {c.x, y, c.z + size.z / 2 - t / 2}, {size.x - 2 * t, bh, t}, kLight);
        box(m, {c.x, y, c.z - size.z / 2 + t / 2}, {size.x - 2 * t, bh, t}, kLight);
    }
    return finish(std::move(m), "LoadBed");
}

std::vector<Vec2> wrap_circles(const std::vector<Vec3>& circles, int per_circle) {
    std::vector<Vec2> pts;
    const int n = std::clamp(per_circle, 4, 256);
    for (const Vec3& c : circles) {
        if (!is_finite(c) || c.z < 0) continue;
        for (int k = 0; k < n; ++k) {
            const float a = kTau * float(k) / float(n);
            pts.push_back({c.x + c.z * std::cos(a), c.y + c.z * std::sin(a)});
        }
    }
    std::sort(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end(), [](Vec2 a, Vec2 b) { return distance(a, b) < 1e-6f; }), pts.end());
    if (pts.size() < 3) return pts;
    // Andrew's monotone chain: the lower hull, then the upper, each turning one way.
    auto turn = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vec2> hull(pts.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    // Counter-clockwise in (z, y) is clockwise seen from +X, looking down the X axis.
    return hull;
}

MeshPtr make_hull(Vec3 size) {
    const float h = positive_or(size.y, 1), l = positive_or(size.z, 4);
    HullBlockShape s{.center = {}, .size = {positive_or(size.x, 2), h, l}};
    s.front_top = std::min(1.2f * h, 0.22f * l);
    s.front_top_drop = 0.6f;
    s.front_bottom = std::min(0.5f * h, 0.1f * l);
    s.front_bottom_rise = 0.35f;
    s.rear_top = std::min(0.4f * h, 0.08f * l);
    s.rear_top_drop = 0.35f;
    s.rear_bottom = std::min(0.3f * h, 0.06f * l);
    s.rear_bottom_rise = 0.3f;
    MeshPtr m = make_hull_block(s);
    m->name = "Hull";
    return m;
}

std::vector<Vec2> with_points_below(std::vector<Vec2> outline, const std::vector<float>& below_z, float near) {
    if (outline.size() < 3) return outline;
    float area = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // Round the loop one way the lower run goes towards +z, the other way towards -z.
    const float forward = area > 0 ? 1.0f : -1.0f;
    const float margin = std::isfinite(near) ? std::max(near, 0.0f) : 0.0f;
    for (const float z : below_z) {
        if (!std::isfinite(z)) continue;
        const size_t n = outline.size();
        for (size_t i = 0; i < n; ++i) {
            const Vec2 a = outline[i], b = outline[(i + 1) % n];
            // A segment of the lower run, with the point well inside it.
            if ((b.x - a.x) * forward <= 0 || std::fabs(b.y - a.y) > std::fabs(b.x - a.x)) continue;
            if (z <= std::min(a.x, b.x) + margin || z >= std::max(a.x, b.x) - margin) continue;
            const float t = (z - a.x) / (b.x - a.x);
            outline.insert(outline.begin() + std::ptrdiff_t(i + 1), Vec2{z, a.y + (b.y - a.y) * t});
            break;
        }
    }
    return outline;
}

MeshPtr make_belt_loop(const std::vector<Vec2>& outline, float width, float thickness, float u_per_metre) {
    Mesh m;
    const size_t n = outline.size();
    if (n < 3) return finish(std::move(m), "Belt");
    const float w = positive_or(width, 0.5f) / 2, t = positive_or(thickness, 0.06f) / 2;
    const float k = std::isfinite(u_per_metre) ? u_per_metre : 1.0f;
    float area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = outline[i], b = outline[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    const float turn = area > 0 ? 1.0f : -1.0f;
    // Outward normals at the points, from the two segments that meet there.
    auto seg_normal = [&](size_t i) {
        const Vec2 d = outline[(i + 1) % n] - outline[i];
        const float len = std::max(length(d), 1e-6f);
        return Vec2{d.y * turn / len, -d.x * turn / len};
    };
    std::vector<Vec2> normal(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec2 v = seg_normal((i + n - 1) % n) + seg_normal(i);
        normal[i] = length(v) > 1e-6f ? v * (1.0f / length(v)) : seg_normal(i);
    }
    // One ring of eight vertices per point (outer, inner and the two edges, each with its own
    // normal), the first point again at the end with u at the loop's full length.
    float u = 0;
    std::vector<uint32_t> rings;
    for (size_t j = 0; j <= n; ++j) {
        const size_t i = j % n;
        if (j > 0) u += distance(outline[i], outline[j - 1]) * k;
        const Vec2 p = outline[i], q = normal[i];
        const Vec3 out{0, p.y + q.y * t, p.x + q.x * t}, in{0, p.y - q.y * t, p.x - q.x * t};
        const Vec3 no{0, q.y, q.x};
        rings.push_back(uint32_t(m.vertices.size()));
        vertex(m, out + Vec3{-w, 0, 0}, no, {u, 0});
        vertex(m, out + Vec3{w, 0, 0}, no, {u, 1});
        vertex(m, in + Vec3{-w, 0, 0}, -no, {u, 0});
        vertex(m, in + Vec3{w, 0, 0}, -no, {u, 1});
        vertex(m, out + Vec3{-w, 0, 0}, -Vec3::right(), {u, 0});
        vertex(m, in + Vec3{-w, 0, 0}, -Vec3::right(), {u, 0.1f});
        vertex(m, out + Vec3{w, 0, 0}, Vec3::right(), {u, 1});
        vertex(m, in + Vec3{w, 0, 0}, Vec3::right(), {u, 0.9f});
    }
    for (size_t j = 0; j < n; ++j) {
        const uint32_t a = rings[j], b = rings[j + 1];
        for (uint32_t o : {0u, 2u, 4u, 6u}) {
            triangle(m, a + o, a + o + 1, b + o + 1);
            triangle(m, a + o, b + o + 1, b + o);
        }
    }
    return finish(std::move(m), "Belt");
}

MeshPtr make_walls(Vec3 size, float tile) {
    const float W = positive_or(size.x, 10), H = positive_or(size.y, 5), D = positive_or(size.z, 10);
    const float k = 1.0f / positive_or(tile, 3);
    Mesh m;
    const float x0 = -W / 2, x1 = W / 2, z0 = -D / 2, z1 = D / 2;
    // Each wall's u runs along it in metres, v up from the ground.
    auto wall = [&](Vec3 a, Vec3 b, Vec3 n) {
        const float len = distance(a, b);
        quad(m, {a, b, b + Vec3{0, H, 0}, a + Vec3{0, H, 0}}, n, {{0, 0}, {len * k, 0}, {len * k, H * k}, {0, H * k}});
    };
    wall({x0, 0, z1}, {x1, 0, z1}, Vec3::forward());
    wall({x1, 0, z0}, {x0, 0, z0}, -Vec3::forward());
    wall({x1, 0, z1}, {x1, 0, z0}, Vec3::right());
    wall({x0, 0, z0}, {x0, 0, z1}, -Vec3::right());
    quad(m, {Vec3{x0, H, z0}, Vec3{x1, H, z0}, Vec3{x1, H, z1}, Vec3{x0, H, z1}}, Vec3::up(),
         {{0, 0}, {W * k, 0}, {W * k, D * k}, {0, D * k}});
    return finish(std::move(m), "Walls");
}

MeshPtr make_gable_roof(Vec3 size, float height, float overhang, float tile) {
    const bool along_z = !(size.x > size.z);
    // Built with the ridge along Z, then turned a quarter about Y when it runs along X.
    const float W = positive_or(along_z ? size.x : size.z, 10), L = positive_or(along_z ? size.z : size.x, 10);
    const float ey = std::isfinite(size.y) ? size.y : 0, h = positive_or(height, 2);
    const float o = std::clamp(std::isfinite(overhang) ? overhang : 0.0f, 0.0f, 2.0f), k = 1.0f / positive_or(tile, 2);
    // The eaves overhang the walls: the slope goes on down past the wall's top.
    const float slope = std::sqrt(h * h + W * W / 4);
    const float drop = o * h / (W / 2);
    const float xe = W / 2 + o, ye = ey - drop, zl = L / 2 + o, down = (slope + o * slope / (W / 2)) * k;
    Mesh m;
    for (float sx : {-1.0f, 1.0f}) {
        const Vec3 n = normalized(Vec3{sx * h, W / 2, 0});
        quad(m, {Vec3{sx * xe, ye, -zl}, Vec3{sx * xe, ye, zl}, Vec3{0, ey + h, zl}, Vec3{0, ey + h, -zl}}, n,
             {{0, down}, {2 * zl * k, down}, {2 * zl * k, 0}, {0, 0}});
    }
    for (float sz : {-1.0f, 1.0f}) {
        const Vec3 n{0, 0, sz};
        const uint32_t a = vertex(m, {-W / 2, ey, sz * L / 2}, n, {0, h * k});
        const uint32_t b = vertex(m, {W / 2, ey, sz * L / 2}, n, {W * k, h * k});
        const uint32_t c = vertex(m, {0, ey + h, sz * L / 2}, n, {W * k / 2, 0});
        triangle(m, a, b, c);
    }
    if (!along_z) {
        for (Vec3& v : m.vertices) v = Vec3{v.z, v.y, -v.x};
        for (Vec3& v : m.normals) v = Vec3{v.z, v.y, -v.x};
    }
    return finish(std::move(m), "Roof");
}

MeshPtr make_ground_strip(const std::vector<Vec2>& points, float width,
                          const std::function<float(float, float)>& height, float lift, float step, float tile) {
    Mesh m;
    if (points.size() < 2 || !height) return finish(std::move(m), "Strip");
    const float w = positive_or(width, 6) / 2, st = std::max(positive_or(step, 2), 0.25f);
    const float k = 1.0f / positive_or(tile, 6), up = std::isfinite(lift) ? lift : 0.06f;
    constexpr int kAcross = 4;
    auto ground = [&](float x, float z) {
        const float h = height(x, z);
        return std::isfinite(h) ? h : 0.0f;
    };
    auto side_of = [](Vec2 d) {
        const float len = std::max(length(d), 1e-6f);
        return Vec2{d.y / len, -d.x / len};  // to the right of the direction of travel
    };
    float along = 0;
    std::vector<uint32_t> rows;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec2 a = points[i], b = points[i + 1];
        const float len = distance(a, b);
        if (len < 1e-4f) continue;
        const int n = std::max(1, int(std::ceil(len / st)));
        for (int j = (rows.empty() ? 0 : 1); j <= n; ++j) {
            const float f = float(j) / float(n);
            const Vec2 p = a + (b - a) * f;
            Vec2 side = side_of(b - a);
            // At a bend the row across takes the mean of the two directions.
            if (j == n && i + 2 < points.size()) {
                const Vec2 s2 = side_of(points[i + 2] - b), mean = side + s2;
                const float c = std::max(dot(side, s2), -0.5f);
                if (length(mean) > 1e-4f) side = mean * (1.0f / length(mean)) * (1.0f / std::sqrt((1 + c) / 2));
            }
            rows.push_back(uint32_t(m.vertices.size()));
            for (int c = 0; c <= kAcross; ++c) {
                const float u = float(c) / float(kAcross);
                const Vec2 q = p + side * ((u - 0.5f) * 2 * w);
                const float e = 0.25f;
                const Vec3 n3 = normalized(Vec3{ground(q.x - e, q.y) - ground(q.x + e, q.y), 2 * e,
                                                ground(q.x, q.y - e) - ground(q.x, q.y + e)});
                vertex(m, {q.x, ground(q.x, q.y) + up, q.y}, n3, {u, (along + len * f) * k});
            }
        }
        along += len;
    }
    for (size_t r = 0; r + 1 < rows.size(); ++r)
        for (uint32_t c = 0; c < uint32_t(kAcross); ++c) {
            const uint32_t a = rows[r] + c, b = rows[r + 1] + c;
            triangle(m, a, a + 1, b + 1);
            triangle(m, a, b + 1, b);
        }
    return finish(std::move(m), "Strip");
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
