/*
 * Walks a loaded object tree and turns it into JSON text for a template file, together with any
 * meshes and materials that exist only in memory. `run_build_command` checks the arguments, loads
 * the template in a world of its own and hands the tree to `write_built_template`. There a
 * `TemplateWriter` converts objects, components and fields recursively, queues asset files and
 * adds problems to a shared error list. Nothing goes to disk until the whole tree has converted
 * without a new error; then the queued assets are written, and the template last.
 */
#include "game/vehicle/build/build_command.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "game/vehicle/track/Create_Records.h"
#include "platform/math/quat.h"
#include "platform/render/material.h"
#include "platform/render/texture.h"
#include "platform/scene/json_values.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/mesh.h"
#include "platform/world/world.h"

namespace tg {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

constexpr const char* kUsage =
    "usage: tankgame build TEMPLATE -o OUT\n"
    "  Runs the building tools on TEMPLATE (a content path such as vehicles/truck.json, or a file in a\n"
    "  content folder) and writes the generated template to OUT, with the meshes and materials the\n"
    "  tools made beside it in OUT's folder \"<stem>_assets\".\n";

// The shortest decimal that reads back as the same float, as the loader and the state dump write it.
ojson number(float v) {
    // JSON has no literal for infinity, so it is written as a string.
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    *r.ptr = '\0';
    // Parsing the short text as a double is what keeps the output short: 0.1f becomes the double
    // 0.1 and prints as 0.1, while a direct conversion would print 0.10000000149011612.
    return std::strtod(buf, nullptr);
}

ojson vec3(Vec3 v) { return ojson::array({number(v.x), number(v.y), number(v.z)}); }

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Replaces everything but letters, digits, '_' and '-', so "Hull Paint.1" becomes "Hull_Paint_1".
// Different names can end up equal; `beside` puts a number in front to keep the files apart.
std::string safe_file_name(std::string s) {
    for (char& c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) c = '_';
    return s.empty() ? std::string("asset") : s;
}

// Used inside OBJ lines and colour references. `to_chars` ignores the locale, so the decimal mark
// is a point on every machine, and the text reads back as the same float.
std::string format_float(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Writes `mesh` as OBJ text. The reader mirrors X and reverses the winding of right-handed files, so
// both are undone here and the mesh reads back as it is.
std::string mesh_to_obj(const Mesh& mesh) {
    std::string out = "# " + mesh.name + "\n";
    auto line = [&](const char* tag, std::initializer_list<float> values) {
        out += tag;
        for (float v : values) out += ' ' + format_float(v);
        out += '\n';
    };
    const size_t n = mesh.vertices.size();
    for (const Vec3& v : mesh.vertices) line("v", {-v.x, v.y, v.z});
    // UVs and normals are written only when there is one per vertex, because `corner` uses a
    // single index for all three lists. An array of another length is left out.
    const bool uv = mesh.uv.size() == n, normals = mesh.normals.size() == n;
    if (uv)
        for (const Vec2& t : mesh.uv) line("vt", {t.x, t.y});
    if (normals)
        for (const Vec3& v : mesh.normals) line("vn", {-v.x, v.y, v.z});
    // OBJ counts from 1. Vertex 0 gives "1/1/1" with both lists, "1/1" with UVs alone, "1//1" with
    // normals alone and "1" with neither.
    auto corner = [&](uint32_t i) {
        const std::string k = std::to_string(i + 1);
        if (uv && normals) return k + "/" + k + "/" + k;
        if (uv) return k + "/" + k;
        if (normals) return k + "//" + k;
        return k;
    };
    // The second and third corners change places to reverse the winding: indices 0, 1, 2 give the
    // corners 1, 3, 2. One or two indices left over at the end form no triangle and are dropped.
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        out += "f " + corner(mesh.indices[t]) + " " + corner(mesh.indices[t + 2]) + " " + corner(mesh.indices[t + 1]) +
               "\n";
    return out;
}

// Converts one tree for one output file. Errors are collected and the walk goes on, so one run
// reports as many problems as it can find. `files()` is complete only after `object()` has
// returned for the top object, since assets are queued as fields refer to them.
class TemplateWriter {
public:
    TemplateWriter(const GameObject& top, const Assets& assets, const fs::path& out, std::vector<std::string>& errors)
        : top_(top), assets_(assets), out_(out), errors_(errors) {
        asset_folder_ = out.stem().string() + "_assets";
        // The content path of OUT's folder, for the assets written beside it.
        World& world = const_cast<Assets&>(assets).world();
        // An empty result means that OUT lies outside the content folders. That is no error yet:
        // it matters only if an asset has to be written beside OUT, which `beside` checks.
        const std::string rel = world.subsystem<Assets>().content().relative(out);
        if (!rel.empty()) {
            const size_t slash = rel.find_last_of('/');
            // The slash is kept, so "vehicles/truck.json" gives "vehicles/" and later
            // "vehicles/truck_assets/...". A file directly in the content folder gives an empty
            // prefix.
            content_dir_ = slash == std::string::npos ? std::string() : rel.substr(0, slash + 1);
            inside_content_ = true;
        }
    }

    // Writes an object, then its components, then its children, each in tree order. The order
    // matters: references name the first component of a type and the first object at a path. Tag,
    // layer, flags and placement are written only where they differ from the defaults tested here.
    ojson object(const GameObject& o) {
        ojson j = ojson::object();
        const std::string path = label(o);
        // Reference paths join names with '/', so a name containing one would read as two levels.
        if (o.name().find('/') != std::string::npos) error(path, "name", "a name with '/' cannot be written as a path");
        j["name"] = o.name();
        if (o.tag() != "Untagged") j["tag"] = o.tag();
        if (o.layer() != 0) j["layer"] = o.layer();
        if (!o.active_self()) j["active"] = false;
        if (o.is_static()) j["static"] = true;
        const Vec3 p = o.local_position(), e = o.local_euler_angles(), s = o.local_scale();
        // One check covers position, rotation and scale, and reports under "position" whichever of
        // them is at fault.
        if (!finite(p) || !finite(e) || !finite(s)) error(path, "position", "the placement is not finite");
        if (p != Vec3{}) j["position"] = vec3(p);
        if (e != Vec3{}) j["rotation"] = vec3(e);
        if (s != Vec3{1, 1, 1}) j["scale"] = vec3(s);
        ojson comps = ojson::array();
        for (const Component* c : o.components()) {
            // The records would regenerate what the file already holds; in play they remove themselves.
            if (dynamic_cast<const Construction_Record*>(c)) continue;
            comps.push_back(component(*c, path));
        }
        if (!comps.empty()) j["components"] = std::move(comps);
        ojson children = ojson::array();
        for (const GameObject* ch : o.children()) children.push_back(object(*ch));
        if (!children.empty()) j["children"] = std::move(children);
        return j;
    }

    // The assets made by code, as (file, text), to be written beside OUT.
    const std::vector<std::pair<fs::path, std::string>>& files() const { return files_; }

private:
    ojson component(const Component& c, const std::string& path) {
        const ComponentType& type = c.type();
        ojson j = ojson::object();
        j["type"] = type.name();
        if (!type.registered()) error(path, type.name(), "this component type cannot be created from a file");
        if (!c.enabled()) j["enabled"] = false;
        const void* self = type.self(c);
        // Every declared field is written, even one at its default value. Field addresses are
        // taken from `self`, the pointer the component's type supplies, and not from the
        // `Component` reference.
        for (const FieldInfo& f : type.fields())
            j[f.name] = value(f, f.address(self), path, type.name() + "." + f.name);
        return j;
    }

    // Converts one field by its kind, calling itself for records and lists. `field` grows on the
    // way down, as in "Type.list[2].name", so that an error names the exact element. A reference
    // that cannot be written yields null and an error, and that error makes `write_built_template`
    // give up the output.
    ojson value(const FieldInfo& f, const void* addr, const std::string& path, const std::string& field) {
        switch (f.kind) {
            case FieldKind::Object: {
                const GameObject* o = static_cast<const Ref<GameObject>*>(addr)->get();
                if (!o) return nullptr;
                auto rel = relative(*o, path, field);
                return rel ? ojson(*rel) : ojson(nullptr);
            }
            case FieldKind::Component: {
                Component* c = f.get_component(addr);
                if (!c) return nullptr;
                auto rel = relative(c->object(), path, field);
                if (!rel) return nullptr;
                // The loader takes the first component of the named type on that object.
                if (c->object().get(c->type()) != c)
                    error(path, field,
                          "refers to a second " + c->type().name() + " on one object, which a path cannot name");
                return ojson{{"object", *rel}, {"type", c->type().name()}};
            }
            case FieldKind::Asset: {
                auto a = f.asset_ops.get(addr);
                if (!a) return nullptr;
                // An asset that was loaded is named by its reference; an empty one means that the
                // asset has to be written out or described by `made_by_code`.
                std::string ref = assets_.asset_ref(a.get());
                if (ref.empty()) ref = made_by_code(*f.asset, a.get(), path, field);
                return ref.empty() ? ojson(nullptr) : ojson(ref);
            }
            case FieldKind::Record: {
                ojson o = ojson::object();
                for (const FieldInfo& sub : f.record->fields)
                    o[sub.name] = value(sub, sub.address(addr), path, field + "." + sub.name);
                return o;
            }
            case FieldKind::List: {
                ojson a = ojson::array();
                const size_t n = f.list.size(addr);
                for (size_t i = 0; i < n; ++i)
                    a.push_back(value(*f.element, f.list.at(const_cast<void*>(addr), i), path,
                                      field + "[" + std::to_string(i) + "]"));
                return a;
            }
            case FieldKind::Float:
                // JSON cannot express NaN, so it is reported here; infinities pass this check.
                if (std::isnan(*static_cast<const float*>(addr))) error(path, field, "is not a number");
                return ojson(field_to_json(f, addr, &assets_));
            default: return ojson(field_to_json(f, addr, &assets_));
        }
    }

    // The path of `o` below the top object, "." for the top itself; none (and an error) when `o` is
    // outside the template or its path would lead the loader to another object.
    std::optional<std::string> relative(const GameObject& o, const std::string& path, const std::string& field) {
        if (&o == &top_) return std::string(".");
        std::string rel;
        for (const GameObject* g = &o; g != &top_; g = g->parent()) {
            // An object outside the template climbs past its root and reaches null without meeting
            // `top_`. This test must come before `g` is used.
            if (!g) {
                error(path, field, "refers to '" + o.path() + "', which is not part of the template");
                return std::nullopt;
            }
            rel = rel.empty() ? g->name() : g->name() + "/" + rel;
        }
        // Looks the finished path up again. If two siblings are both called "Wheel", the path
        // finds the first, so a reference to the second is refused and not silently redirected.
        if (top_.find(rel) != &o) {
            error(path, field, "refers to '" + rel + "', a path that names an earlier object of the same name");
            return std::nullopt;
        }
        return rel;
    }

    std::string made_by_code(const AssetType& type, const void* asset, const std::string& path,
                             const std::string& field) {
        // Assets are remembered by address, so a mesh shared by many wheels is queued once and all
        // of them name the same file.
        if (auto it = written_.find(asset); it != written_.end()) return it->second;
        std::string ref;
        if (type.kind == "material") {
            const auto* m = static_cast<const Material*>(asset);
            const TexturePtr tex = m->main_texture();
            // A lit material without a texture needs no file, as its colour fits in the reference:
            // 0.5, 0.14, 0.12, 1 gives "builtin:color:0.5,0.14,0.12,1". It therefore works even
            // when OUT is outside a content folder. Unlit or textured materials need the JSON form
            // below.
            if (!tex && m->shading == Shading::Lit) {
                const Color c = m->color;
                ref = "builtin:color:" + format_float(c.r) + "," + format_float(c.g) + "," + format_float(c.b) + "," +
                      format_float(c.a);
            } else {
                ojson j = ojson::object();
                j["color"] =
                    ojson::array({number(m->color.r), number(m->color.g), number(m->color.b), number(m->color.a)});
                if (m->shading == Shading::Unlit) j["unlit"] = true;
                if (tex) {
                    // A texture must already have a reference, since only meshes and materials can
                    // be written from memory.
                    const std::string t = assets_.asset_ref(tex.get());
                    if (t.empty()) {
                        error(path, field, "the material's texture was made by code and cannot be written");
                        return {};
                    }
                    j["texture"] = t;
                }
                ref = beside(safe_file_name(m->name) + ".json", j.dump(2) + "\n", path, field);
            }
        } else if (type.kind == "mesh") {
            const auto* m = static_cast<const Mesh*>(asset);
            if (m->indices.size() < 3) {
                error(path, field, "the mesh made by code has no triangles to write");
                return {};
            }
            ref = beside(safe_file_name(m->name.empty() ? "mesh" : m->name) + ".obj", mesh_to_obj(*m), path, field);
        } else {
            error(path, field, "the " + type.kind + " asset was made by code and cannot be written");
            return {};
        }
        // Failures are not remembered, so each field that uses such an asset reports its own
        // error.
        if (!ref.empty()) written_[asset] = ref;
        return ref;
    }

    // Queues a file for the asset folder and returns its content path.
    std::string beside(const std::string& name, std::string text, const std::string& path, const std::string& field) {
        if (!inside_content_) {
            error(path, field,
                  "holds an asset made by code, which is written beside the output and named by content path: "
                  "the output must lie inside a content folder");
            return {};
        }
        // The number is the file's place in the queue. Two meshes named "Wheel" become, for
        // example, "1_Wheel.obj" and "2_Wheel.obj".
        const std::string file = std::to_string(files_.size() + 1) + "_" + name;
        // The disk path here and the content path returned below must name the same file; change
        // them together.
        files_.emplace_back(out_.parent_path() / asset_folder_ / file, std::move(text));
        return content_dir_ + asset_folder_ + "/" + file;
    }

    // Builds the path shown in error messages. Unlike `relative`, it does not test that the path
    // leads back to this object.
    std::string label(const GameObject& o) const {
        std::string rel;
        for (const GameObject* g = &o; g && g != &top_; g = g->parent())
            rel = rel.empty() ? g->name() : g->name() + "/" + rel;
        return rel.empty() ? "." : rel;
    }

    void error(const std::string& path, const std::string& field, const std::string& message) {
        errors_.push_back("object '" + path + "', field '" + field + "': " + message);
    }

    // The tree, the assets and the error list are borrowed and must outlive the writer.
    const GameObject& top_;
    const Assets& assets_;
    fs::path out_;
    std::vector<std::string>& errors_;
    std::string asset_folder_;
    std::string content_dir_;
    bool inside_content_ = false;
    std::unordered_map<const void*, std::string> written_;
    std::vector<std::pair<fs::path, std::string>> files_;
};

bool is_scalar(const ojson& j) { return !j.is_object() && !j.is_array(); }

std::string inline_text(const ojson& j) {
    if (is_scalar(j)) return j.dump();
    std::string s = j.is_object() ? "{" : "[";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) s += ", ";
        first = false;
        // Dumping the key as a JSON string adds its quotes and escapes.
        if (j.is_object()) s += ojson(it.key()).dump() + ": ";
        s += inline_text(*it);
    }
    return s + (j.is_object() ? "}" : "]");
}

// Pretty text that keeps short values on one line, so that a generated vehicle stays readable.
void print(const ojson& j, int indent, std::string& out) {
    constexpr size_t kWidth = 110;
    const std::string flat = inline_text(j);
    // The width counts the indent and the value, but not the key or the comma. At indent 4 a value
    // of 106 characters stays on one line and one of 107 is split. Scalars and empty containers
    // are never split.
    if (is_scalar(j) || j.empty() || flat.size() + size_t(indent) <= kWidth) {
        out += flat;
        return;
    }
    const std::string pad(size_t(indent + 2), ' ');
    out += j.is_object() ? "{\n" : "[\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += pad;
        if (j.is_object()) out += ojson(it.key()).dump() + ": ";
        print(*it, indent + 2, out);
    }
    out += "\n" + std::string(size_t(indent), ' ') + (j.is_object() ? "}" : "]");
}

bool write_file(const fs::path& file, const std::string& text, std::vector<std::string>& errors) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (f) f << text;
    // One test covers both a file that did not open, including one whose folder could not be
    // created, and a failed write.
    if (!f) {
        errors.push_back("cannot write " + file.string());
        return false;
    }
    return true;
}

}  // namespace

bool write_built_template(const GameObject& top, const Assets& assets, const fs::path& out, const std::string& source,
                          std::vector<std::string>& errors) {
    // The caller's list may already hold entries, so success is judged by growth and not by
    // emptiness.
    const size_t before = errors.size();
    TemplateWriter w(top, assets, out, errors);
    ojson file = ojson::object();
    file["objects"] = ojson::array({w.object(top)});
    if (errors.size() != before) return false;
    std::string text = "// Generated by `tankgame build` from " + source +
                       ": the running gear below was made by the building tools. Edit the source and build again.\n";
    print(file, 0, text);
    text += "\n";
    // Assets go first, so the template is written only after each file it names.
    for (const auto& [path, body] : w.files())
        if (!write_file(path, body, errors)) return false;
    return write_file(out, text, errors);
}

int run_build_command(const std::vector<std::string>& args) {
    std::string source, out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (args[i] == "-o" || args[i] == "--output") {
            // Refuses a missing value and a second -o alike. The argument after -o is taken as it
            // stands, even if it starts with '-'.
            if (i + 1 >= args.size() || !out.empty()) {
                std::fprintf(stderr, "build: -o needs exactly one output file\n%s", kUsage);
                return 2;
            }
            out = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::fprintf(stderr, "build: unknown option '%s'\n%s", args[i].c_str(), kUsage);
            return 2;
        } else if (source.empty()) {
            source = args[i];
        } else {
            std::fprintf(stderr, "build: one template at a time ('%s' is extra)\n%s", args[i].c_str(), kUsage);
            return 2;
        }
    }
    if (source.empty() || out.empty()) {
        std::fprintf(stderr, "build: needs a template and -o OUT\n%s", kUsage);
        return 2;
    }

    // The log is not echoed as it grows; `report_log` prints its warnings and errors later.
    World world({.echo_log = false});
    Assets& assets = world.subsystem<Assets>();
    // A file inside a content folder is taken by its content path, which is how templates are loaded.
    std::error_code ec;
    std::string content_path = source;
    // A source that is no file on disk is passed on unchanged as a content path.
    if (fs::is_regular_file(source, ec)) {
        content_path = assets.content().relative(source);
        if (content_path.empty()) {
            std::fprintf(stderr, "build: %s is not inside a content folder (content/ or $TANKGAME_CONTENT)\n",
                         source.c_str());
            return 1;
        }
    }
    // Compares the files themselves, so another spelling of the same path is caught too. With `ec`
    // given, an output that does not exist yet counts as different and does not throw.
    if (fs::equivalent(source, out, ec)) {
        std::fprintf(stderr, "build: the output would overwrite the template %s\n", source.c_str());
        return 1;
    }

    // Templates load in the edit phase, where the records stay; the building tools run on the
    // template as it loads (the vehicle module's template preparer), as they do in a game.
    world.begin_edit();
    std::vector<LoadError> load_errors;
    GameObject* top = assets.load_template(content_path, &load_errors);
    auto report_log = [&] {
        for (const LogLine& l : world.log().lines())
            if (l.level != LogLevel::Info) std::fprintf(stderr, "%s: %s\n", to_string(l.level), l.text.c_str());
    };
    // Any load error fails the build, even when a tree came back, so a partly loaded template is
    // never written.
    if (!top || !load_errors.empty()) {
        for (const auto& e : load_errors) std::fprintf(stderr, "%s\n", e.text().c_str());
        report_log();
        if (load_errors.empty()) std::fprintf(stderr, "build: cannot load %s\n", content_path.c_str());
        // Each return after `begin_edit` has to close the edit phase first.
        world.end_edit();
        return 1;
    }
    std::vector<std::string> errors;
    // Must run before `end_edit`, while the tree is still in the state the edit phase gave it.
    const bool ok = write_built_template(*top, assets, out, content_path, errors);
    world.end_edit();
    report_log();
    if (!ok) {
        for (const auto& e : errors) std::fprintf(stderr, "%s: %s\n", content_path.c_str(), e.c_str());
        return 1;
    }
    size_t objects = 0;
    // The comma expression counts the object and returns true, which keeps the walk going.
    top->visit_subtree(true, [&](const GameObject&) { return ++objects, true; });
    std::printf("%s: %zu objects written to %s\n", content_path.c_str(), objects, out.c_str());
    return 0;
}

}  // namespace tg
