// Loaders that let scene files name meshes, materials and textures. Generated assets need no files:
//   mesh      "builtin:box" | "builtin:box:X,Y,Z" (that size) | "builtin:sphere" | "builtin:cylinder"
//             (along X, radius 0.5, length 1, a wheel) | "builtin:cylinder_y" | "builtin:cylinder_z" |
//             "builtin:cylinder_z:RADIUS,LENGTH" (a barrel) | "builtin:plane" (10 x 10) |
//             "builtin:terrain:SIZE:HEIGHT:SEED[:EVERY,WIDTH,DEPTH[:BORDER]]" (rolling ground, SIZE metres
//             square, HEIGHT metres of relief; with ditches along X every EVERY metres of Z, that wide and
//             deep, none for 0,0,0; the relief dying away over BORDER metres to 0 at the edges) | vehicle
//             parts of a given outer size: "builtin:turret:X,Y,Z" (sloped turret with cupola and hatch),
//             "builtin:mantlet:X,Y,Z", "builtin:barrel:RADIUS,LENGTH", "builtin:hull:X,Y,Z" (a hull with
//             sloped glacis and rear plates), "builtin:road_wheel:RADIUS,WIDTH" (tyre, rim and hub turning
//             about Y, outer face +Y) | buildings standing on their base:
//             "builtin:walls:X,Y,Z" (wall texture coordinates in metres over 3), "builtin:roof:X,Y,Z,RIDGE" (a gable
//             roof on walls of that size, RIDGE metres high) | "builtin:road:WIDTH:X,Z,X,Z,...[:SIZE:HEIGHT:SEED]" (a
//             strip along those points, laid on the ground of builtin:terrain:SIZE:HEIGHT:SEED when given, else at 0) |
//             "builtin:belt" (a unit box that the building tools replace with a scrolling belt round
//             its side's wheels) | a content path to an OBJ file
//   material  "builtin:color:R,G,B[,A]" | "builtin:checker:R,G,B:R,G,B" |
//             "builtin:ground:R,G,B[:TILE]" (natural ground, grass of that colour, the generated ground
//             texture every TILE metres, default 4) | "builtin:surface:KIND:R,G,B" (a generated
//             surface texture tinted by that colour; KIND as the textures below) | a content path to a
//             JSON material
//             {"color": [r, g, b, a], "texture": "...", "unlit": false, "ground": false,
//             "blend": "opaque" | "transparent" | "additive"} | "builtin:additive:R,G,B[,A]" (unlit,
//             adding its light to what is behind: flashes and fire)
//   texture   "builtin:checker" | "builtin:reticle" (a gun-sight cross on clear) | "builtin:part_palette"
//             (the bands of generated vehicle parts) | "builtin:ground" (the generated ground texture) |
//             "builtin:brick" | "builtin:plaster" | "builtin:brick_house" | "builtin:planks" |
//             "builtin:roof_tiles" | "builtin:asphalt" | "builtin:dirt_road" (generated surfaces) |
//             "builtin:track_links:N" (N track links along one repeat) |
//             a content path to a PNG file
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/render/ground_texture.h"
#include "platform/render/material.h"
#include "platform/render/mesh_gen.h"
#include "platform/render/primitives.h"
#include "platform/render/surface_texture.h"
#include "platform/render/texture.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/mesh.h"
#include "platform/world/text_file.h"
#include "platform/world/world.h"

namespace tg {
namespace {

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t end = s.find(sep, start);
        out.emplace_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

bool to_float(const std::string& s, float& out) {
    char* end = nullptr;
    out = std::strtof(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && std::isfinite(out);
}

bool read_color(const std::string& s, Color& c) {
    auto parts = split(s, ',');
    if (parts.size() < 3 || parts.size() > 4) return false;
    float v[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < parts.size(); ++i)
        if (!to_float(parts[i], v[i])) return false;
    c = {v[0], v[1], v[2], v[3]};
    return true;
}

std::optional<std::filesystem::path> resolve(World& w, std::string_view ref, std::string& error) {
    return w.subsystem<Assets>().content().resolve(ref, error);
}

// A smooth pseudo-random relief: a few octaves of sines with seeded phases, cheap and repeatable.
float relief(float x, float z, float height, uint32_t seed) {
    float h = 0, amp = 1, freq = 0.02f, total = 0;
    for (int o = 0; o < 4; ++o) {
        const float px = float((seed * 2654435761u + uint32_t(o) * 40503u) % 6283u) / 1000.0f;
        const float pz = float((seed * 2246822519u + uint32_t(o) * 9176u) % 6283u) / 1000.0f;
        h += amp * std::sin(x * freq + px) * std::cos(z * freq * 1.3f + pz);
        total += amp;
        amp *= 0.5f;
        freq *= 2.1f;
    }
    return height * 0.5f * h / total;
}

// "builtin:road:WIDTH:X,Z,X,Z,...[:SIZE:HEIGHT:SEED]", split at the colons.
MeshPtr load_road(std::string_view ref, const std::vector<std::string>& parts, std::string& error) {
    const std::string form = "'" + std::string(ref) + "': expected builtin:road:WIDTH:X,Z,X,Z,...[:SIZE:HEIGHT:SEED]";
    float width = 0;
    if ((parts.size() != 3 && parts.size() != 6) || !to_float(parts[1], width) || width <= 0 || width > 1000) {
        error = form;
        return nullptr;
    }
    std::vector<float> xz;
    for (const std::string& v : split(parts[2], ',')) {
        float f = 0;
        if (!to_float(v, f) || std::fabs(f) > 100000) {
            error = form;
            return nullptr;
        }
        xz.push_back(f);
    }
    if (xz.size() < 4 || xz.size() % 2 != 0 || xz.size() > 2000) {
        error = form;
        return nullptr;
    }
    std::vector<Vec2> points;
    for (size_t i = 0; i < xz.size(); i += 2) points.push_back({xz[i], xz[i + 1]});
    std::function<float(float, float)> height = [](float, float) { return 0.0f; };
    if (parts.size() == 6) {
        float size = 0, relief_height = 0, seed = 0;
        if (!to_float(parts[3], size) || !to_float(parts[4], relief_height) || !to_float(parts[5], seed) || size <= 0 ||
            size > 5000) {
            error = form;
            return nullptr;
        }
        const uint32_t s = uint32_t(seed);
        // The terrain is drawn as flat triangles between its samples: the road follows the same
        // triangles, so that it neither sinks into the ground nor floats over it.
        const int cells = std::clamp(int(size / 2), 8, 500);
        const float cell = size / float(cells - 1);
        height = [=](float x, float z) {
            const float fx = std::clamp(x / cell, 0.0f, float(cells - 1) - 1e-3f);
            const float fz = std::clamp(z / cell, 0.0f, float(cells - 1) - 1e-3f);
            const float x0 = std::floor(fx), z0 = std::floor(fz), tx = fx - x0, tz = fz - z0;
            auto h = [&](float i, float j) { return relief(i * cell, j * cell, relief_height, s); };
            const float a = h(x0, z0), b = h(x0 + 1, z0), c = h(x0, z0 + 1), d = h(x0 + 1, z0 + 1);
            // Either diagonal: the higher of the two triangulations keeps the strip above the ground.
            const float t1 =
                tx + tz <= 1 ? a + (b - a) * tx + (c - a) * tz : d + (c - d) * (1 - tx) + (b - d) * (1 - tz);
            const float t2 = tx >= tz ? a + (b - a) * tx + (d - b) * tz : a + (c - a) * tz + (d - c) * tx;
            return std::max(t1, t2);
        };
    }
    return make_ground_strip(points, width, height, 0.06f, 2, 6);
}

std::shared_ptr<void> load_mesh(World& w, std::string_view ref, std::string& error) {
    MeshPtr m;
    if (ref.rfind("builtin:", 0) == 0) {
        auto parts = split(ref.substr(8), ':');
        const std::string& kind = parts[0];
        // Sizes after the kind: "box:X,Y,Z", "cylinder_z:RADIUS,LENGTH", "turret:X,Y,Z", ...
        static constexpr struct {
            std::string_view kind, form;
            size_t count;
            bool required;
        } kSized[] = {{"box", "X,Y,Z", 3, false},
                      {"cylinder_z", "RADIUS,LENGTH", 2, false},
                      {"turret", "X,Y,Z", 3, true},
                      {"mantlet", "X,Y,Z", 3, true},
                      {"barrel", "RADIUS,LENGTH", 2, true},
                      {"walls", "X,Y,Z", 3, true},
                      {"roof", "X,Y,Z,RIDGE", 4, true},
                      {"hull", "X,Y,Z", 3, true},
                      {"road_wheel", "RADIUS,WIDTH", 2, true}};
        std::vector<float> sizes;
        for (const auto& k : kSized) {
            if (k.kind != kind) continue;
            if (parts.size() == 2)
                for (const std::string& v : split(parts[1], ',')) {
                    float f = 0;
                    if (!to_float(v, f) || f <= 0 || f > 10000) {
                        error = "'" + std::string(ref) + "': sizes must be positive numbers";
                        return nullptr;
                    }
                    sizes.push_back(f);
                }
            if (parts.size() > 2 || (parts.size() == 2 && sizes.size() != k.count) || (k.required && sizes.empty())) {
                error =
                    "'" + std::string(ref) + "': expected builtin:" + std::string(k.kind) + ":" + std::string(k.form);
                return nullptr;
            }
        }
        if (kind == "turret")
            m = make_turret({.size = {sizes[0], sizes[1], sizes[2]}});
        else if (kind == "mantlet")
            m = make_mantlet({.size = {sizes[0], sizes[1], sizes[2]}});
        else if (kind == "barrel")
            m = make_barrel({.radius = sizes[0], .length = sizes[1]});
        else if (kind == "hull")
            m = make_hull({sizes[0], sizes[1], sizes[2]});
        else if (kind == "road_wheel")
            m = make_road_wheel({.radius = sizes[0], .width = sizes[1]});
        else if (kind == "walls")
            m = make_walls({sizes[0], sizes[1], sizes[2]});
        else if (kind == "roof")
            m = make_gable_roof({sizes[0], sizes[1], sizes[2]}, sizes[3]);
        else if (kind == "road") {
            m = load_road(ref, parts, error);
            if (!m) return nullptr;
        } else if (kind == "box")
            m = sizes.empty() ? make_box() : make_box(Vec3{sizes[0], sizes[1], sizes[2]});
        else if (kind == "cylinder_z")
            m = sizes.empty() ? make_cylinder(0.5f, 1.0f, Axis::Z) : make_cylinder(sizes[0], sizes[1], Axis::Z);
        else if (kind == "sphere")
            m = make_sphere();
        else if (kind == "cylinder")
            m = make_cylinder(0.5f, 1.0f, Axis::X);
        else if (kind == "cylinder_y")
            m = make_cylinder(0.5f, 1.0f, Axis::Y);
        else if (kind == "belt")
            m = make_box();  // stands for a scrolling belt until the building tools lay it round the wheels
        else if (kind == "plane")
            m = make_plane();
        else if (kind == "terrain") {
            float size = 200, height = 4, seed = 1;
            float ditch[3] = {0, 0, 0};  // every, width, depth
            float border = 0;
            bool ok = parts.size() <= 6;
            if (ok && parts.size() >= 5) {
                const auto d = split(parts[4], ',');
                ok = d.size() == 3;
                for (size_t i = 0; ok && i < 3; ++i) ok = to_float(d[i], ditch[i]);
                ok = ok && (ditch[0] == 0 ||
                            (ditch[0] > 0 && ditch[1] > 0 && ditch[1] < ditch[0] && ditch[2] >= 0 && ditch[2] <= 100));
            }
            if (ok && parts.size() == 6) ok = to_float(parts[5], border) && border >= 0;
            if (!ok || (parts.size() > 1 && !to_float(parts[1], size)) ||
                (parts.size() > 2 && !to_float(parts[2], height)) || (parts.size() > 3 && !to_float(parts[3], seed)) ||
                size <= 0 || size > 5000 || border > size / 2) {
                error = "'" + std::string(ref) +
                        "': expected builtin:terrain:SIZE:HEIGHT:SEED[:EVERY,WIDTH,DEPTH[:BORDER]]";
                return nullptr;
            }
            const int cells = std::clamp(int(size / 2), 8, 500);
            const uint32_t s = uint32_t(seed);
            const float every = ditch[0], half_width = ditch[1] / 2, depth = ditch[2];
            m = make_heightfield(
                [=](float x, float z) {
                    float h = relief(x, z, height, s);
                    if (border > 0) {
                        // The relief dies away towards the edges, so that the ground meets flat ground
                        // beside it without a step.
                        const float edge = std::fmin(std::fmin(x, size - x), std::fmin(z, size - z));
                        const float t = std::clamp(edge / border, 0.0f, 1.0f);
                        h *= t * t * (3 - 2 * t);
                    }
                    if (every > 0) {
                        // Across the middle of each stretch of EVERY metres, a ditch with rounded sides.
                        const float along = std::fmod(z, every) - every / 2;
                        if (std::fabs(along) < half_width) h -= depth * std::cos(along / half_width * 1.5707963f);
                    }
                    return h;
                },
                {size, height, size}, cells, cells);
        } else {
            error = "'" + std::string(ref) + "' is not a built-in mesh";
            return nullptr;
        }
    } else {
        auto file = resolve(w, ref, error);
        if (!file) return nullptr;
        m = load_obj(file->string(), &error);
        if (!m) return nullptr;
    }
    m->name = std::string(ref);
    return m;
}

std::shared_ptr<void> load_texture_asset(World& w, std::string_view ref, std::string& error) {
    if (ref == "builtin:checker") return make_checker_texture(64, 64, 8, Color::white(), Color::gray());
    if (ref == "builtin:part_palette") return make_part_palette();
    if (ref == "builtin:ground") return make_ground_texture(256, 7);
    if (ref == "builtin:reticle") return make_reticle_texture(512, Color{0.05f, 0.05f, 0.05f, 1});
    if (ref.rfind("builtin:track_links:", 0) == 0) {
        float links = 0;
        if (!to_float(std::string(ref.substr(20)), links) || links < 1 || links > 256) {
            error = "'" + std::string(ref) + "': expected builtin:track_links:LINKS (1 to 256)";
            return nullptr;
        }
        return make_track_link_texture(int(links));
    }
    Surface surface;
    if (ref.rfind("builtin:", 0) == 0 && surface_from_name(ref.substr(8), surface))
        return make_surface_texture(surface);
    auto file = resolve(w, ref, error);
    if (!file) return nullptr;
    return load_texture(file->string(), &error);
}

std::shared_ptr<void> load_material(World& w, std::string_view ref, std::string& error) {
    auto m = std::make_shared<Material>();
    m->name = std::string(ref);
    if (ref.rfind("builtin:color:", 0) == 0) {
        if (!read_color(std::string(ref.substr(14)), m->color)) {
            error = "'" + std::string(ref) + "': expected builtin:color:R,G,B[,A]";
            return nullptr;
        }
        return m;
    }
    if (ref.rfind("builtin:additive:", 0) == 0) {
        if (!read_color(std::string(ref.substr(17)), m->color)) {
            error = "'" + std::string(ref) + "': expected builtin:additive:R,G,B[,A]";
            return nullptr;
        }
        m->blend = BlendMode::Additive;
        m->shading = Shading::Unlit;
        return m;
    }
    if (ref.rfind("builtin:checker:", 0) == 0) {
        auto parts = split(ref.substr(16), ':');
        Color a, b;
        if (parts.size() != 2 || !read_color(parts[0], a) || !read_color(parts[1], b)) {
            error = "'" + std::string(ref) + "': expected builtin:checker:R,G,B:R,G,B";
            return nullptr;
        }
        m->set_main_texture(make_checker_texture(64, 64, 8, a, b));
        return m;
    }
    if (ref.rfind("builtin:ground:", 0) == 0) {
        auto parts = split(ref.substr(15), ':');
        float tile = 4;
        if (parts.empty() || parts.size() > 2 || !read_color(parts[0], m->color) ||
            (parts.size() == 2 && (!to_float(parts[1], tile) || tile <= 0))) {
            error = "'" + std::string(ref) + "': expected builtin:ground:R,G,B[:TILE]";
            return nullptr;
        }
        m->ground = true;
        m->ground_tile = tile;
        m->set_main_texture(make_ground_texture(256, 7));
        return m;
    }
    if (ref.rfind("builtin:surface:", 0) == 0) {
        auto parts = split(ref.substr(16), ':');
        Surface kind;
        if (parts.size() != 2 || !surface_from_name(parts[0], kind) || !read_color(parts[1], m->color)) {
            error = "'" + std::string(ref) +
                    "': expected builtin:surface:KIND:R,G,B (KIND brick, plaster, brick_house, planks, roof_tiles, "
                    "asphalt or dirt_road)";
            return nullptr;
        }
        // Loaded as an asset, so that every material of one surface shares its texture.
        auto t = w.subsystem<Assets>().load_asset(Texture::asset_type(), "builtin:" + parts[0], error);
        if (!t) return nullptr;
        m->set_main_texture(std::static_pointer_cast<Texture>(t));
        return m;
    }
    auto file = resolve(w, ref, error);
    if (!file) return nullptr;
    const auto text = read_text_file(*file);
    auto j = nlohmann::json::parse(text.value_or(""), nullptr, false, true);
    if (j.is_discarded() || !j.is_object()) {
        error = std::string(ref) + ": a material file is a JSON object";
        return nullptr;
    }
    if (j.contains("color")) {
        const auto& c = j["color"];
        if (!c.is_array() || c.size() < 3 || c.size() > 4) {
            error = std::string(ref) + ": \"color\" is [r, g, b] or [r, g, b, a]";
            return nullptr;
        }
        m->color = {c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() > 3 ? c[3].get<float>() : 1.0f};
    }
    if (j.contains("unlit") && j["unlit"].is_boolean() && j["unlit"].get<bool>()) m->shading = Shading::Unlit;
    if (j.contains("blend")) {
        const std::string b = j["blend"].is_string() ? j["blend"].get<std::string>() : "";
        if (b == "opaque")
            m->blend = BlendMode::Opaque;
        else if (b == "transparent")
            m->blend = BlendMode::Transparent;
        else if (b == "additive")
            m->blend = BlendMode::Additive;
        else {
            error = std::string(ref) + ": \"blend\" is \"opaque\", \"transparent\" or \"additive\"";
            return nullptr;
        }
    }
    if (j.contains("ground") && j["ground"].is_boolean()) m->ground = j["ground"].get<bool>();
    if (j.contains("texture") && j["texture"].is_string()) {
        auto t = load_texture_asset(w, j["texture"].get<std::string>(), error);
        if (!t) return nullptr;
        m->set_main_texture(std::static_pointer_cast<Texture>(t));
    }
    return m;
}

[[maybe_unused]] const bool registered = register_asset_loader("mesh", &load_mesh) &&
                                         register_asset_loader("material", &load_material) &&
                                         register_asset_loader("texture", &load_texture_asset);

}  // namespace
}  // namespace tg
