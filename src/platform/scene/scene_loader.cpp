#include "platform/scene/scene_loader.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "platform/world/text_file.h"
#include "platform/world/world.h"
#include "platform/math/quat.h"
#include "platform/scene/json_values.h"

namespace tg {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<TemplatePreparer>& template_preparers();

namespace {
// Content files are small; anything near this is a mistake or an attack on the parser.
constexpr uintmax_t kMaxFileBytes = 64u << 20;
constexpr std::string_view kTemplatePrefix = "template:";
}  // namespace

std::string LoadError::text() const {
    std::string s = file;
    if (!object.empty()) s += ": object '" + object + "'";
    if (!field.empty()) s += (object.empty() ? ": " : ", ") + std::string("field '") + field + "'";
    return s + ": " + message;
}

// Builds the objects of one file. References are resolved after every object of the file exists,
// since they may point forwards.
class FileBuilder {
public:
    FileBuilder(Assets& assets, std::string file_label, bool is_template)
        : assets_(assets), world_(assets.world()), file_(std::move(file_label)), is_template_(is_template) {}

    std::vector<LoadError> errors;
    std::vector<GameObject*> roots;
    std::unordered_set<const GameObject*> instances;  // tops of template instances made by this file

    void error(const std::string& object, const std::string& field, const std::string& message) {
        errors.push_back({file_, object, field, message});
    }

    GameObject* build_object(const json& j, GameObject* parent, const std::string& parent_path) {
        if (!j.is_object()) {
            error(parent_path, "", "an object must be a JSON object");
            return nullptr;
        }
        const std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        std::string path = parent_path.empty() ? name : parent_path + "/" + name;
        GameObject* o = nullptr;
        if (j.contains("template")) {
            o = build_instance(j, parent, path);
            if (!o) return nullptr;
            if (name.empty()) path = parent_path.empty() ? o->name() : parent_path + "/" + o->name();
        } else {
            if (name.empty()) error(path, "name", "every object needs a name");
            o = &world_.create_object(name.empty() ? "GameObject" : name, parent);
        }
        if (!parent || (is_template_ && roots.empty())) roots.push_back(o);
        static const char* known[] = {"name",     "tag",   "layer",      "active",   "static",   "position",
                                      "rotation", "scale", "components", "children", "template", "overrides"};
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok |= it.key() == k;
            if (!ok) error(path, it.key(), "unknown key");
        }
        if (j.contains("tag")) {
            if (j["tag"].is_string())
                o->set_tag(j["tag"].get<std::string>());
            else
                error(path, "tag", "expected a string");
        }
        if (j.contains("layer")) {
            if (j["layer"].is_number_integer() && j["layer"].get<int>() >= 0 && j["layer"].get<int>() <= 31)
                o->set_layer(j["layer"].get<int>());
            else
                error(path, "layer", "expected an integer from 0 to 31");
        }
        if (j.contains("active")) {
            if (j["active"].is_boolean())
                o->set_active(j["active"].get<bool>());
            else
                error(path, "active", "expected true or false");
        }
        if (j.contains("static")) {
            if (j["static"].is_boolean())
                o->set_static(j["static"].get<bool>());
            else
                error(path, "static", "expected true or false");
        }
        Vec3 v;
        if (j.contains("position") && read_vec(j["position"], v, path, "position")) o->set_local_position(v);
        if (j.contains("rotation") && read_vec(j["rotation"], v, path, "rotation")) o->set_local_euler_angles(v);
        if (j.contains("scale") && read_vec(j["scale"], v, path, "scale")) o->set_local_scale(v);
        if (j.contains("components")) {
            if (!j["components"].is_array())
                error(path, "components", "expected an array");
            else
                for (const json& c : j["components"]) build_component(c, *o, path);
        }
        if (j.contains("children")) {
            if (!j["children"].is_array())
                error(path, "children", "expected an array");
            else
                for (const json& c : j["children"]) build_object(c, o, path);
        }
        return o;
    }

    void resolve_references() {
        for (auto& p : pending_) {
            Component* c = p.owner.get();
            if (!c) continue;
            resolve_one(p, *c);
        }
        pending_.clear();
    }

private:
    struct PendingRef {
        const FieldInfo* field;
        void* address;
        json value;
        std::string object;
        std::string label;
        Ref<Component> owner;
    };

    GameObject* build_instance(const json& j, GameObject* parent, const std::string& path) {
        if (!j["template"].is_string()) {
            error(path, "template", "expected a content path");
            return nullptr;
        }
        std::vector<LoadError> inner;
        GameObject* tmpl = assets_.load_template(j["template"].get<std::string>(), &inner);
        if (!tmpl) {
            // A path that leads nowhere is this file's problem; problems inside the template are its own.
            for (auto& e : inner) {
                if (e.file == j["template"].get<std::string>() && e.object.empty() && e.field.empty())
                    error(path, "template", e.message);
                else
                    errors.push_back(e);
            }
            if (inner.empty()) error(path, "template", "cannot load '" + j["template"].get<std::string>() + "'");
            return nullptr;
        }
        GameObject& o = world_.instantiate(*tmpl, parent);
        instances.insert(&o);
        if (j.contains("name") && j["name"].is_string()) o.set_name(j["name"].get<std::string>());
        if (j.contains("overrides")) {
            const json& ov = j["overrides"];
            if (!ov.is_object()) {
                error(path, "overrides", "expected an object of object paths");
            } else {
                for (auto it = ov.begin(); it != ov.end(); ++it) {
                    GameObject* target = it.key().empty() || it.key() == "." ? &o : o.find(it.key());
                    const std::string tpath = it.key().empty() ? path : path + "/" + it.key();
                    if (!target) {
                        error(tpath, "overrides", "no such object in the template");
                        continue;
                    }
                    if (!it.value().is_object()) {
                        error(tpath, "overrides", "expected an object of component types");
                        continue;
                    }
                    for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
                        const ComponentType* type = find_component_type(ct.key());
                        Component* comp = type ? target->get(*type) : nullptr;
                        if (!comp) {
                            error(tpath, ct.key(), "the template has no such component here");
                            continue;
                        }
                        apply_fields(ct.value(), *comp, tpath, /*skip_type=*/false);
                    }
                }
            }
        }
        return &o;
    }

    void build_component(const json& j, GameObject& o, const std::string& path) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            error(path, "components", "each component needs a \"type\"");
            return;
        }
        const std::string type_name = j["type"].get<std::string>();
        const ComponentType* type = find_component_type(type_name);
        if (!type) {
            error(path, type_name, "unknown component type");
            return;
        }
        Component* c = o.add_component(*type);
        if (!c) {
            error(path, type_name, "this component type cannot be created from a file");
            return;
        }
        apply_fields(j, *c, path, /*skip_type=*/true);
    }

    void apply_fields(const json& j, Component& c, const std::string& path, bool skip_type) {
        const ComponentType& type = c.type();
        if (!j.is_object()) {
            error(path, type.name(), "expected an object of field values");
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (skip_type && it.key() == "type") continue;
            const std::string label = type.name() + "." + it.key();
            if (it.key() == "enabled") {
                if (it.value().is_boolean())
                    c.set_enabled(it.value().get<bool>());
                else
                    error(path, label, "expected true or false");
                continue;
            }
            const FieldInfo* f = type.field(it.key());
            if (!f) {
                error(path, label, "unknown field");
                continue;
            }
            set_value(*f, f->address(type.self(c)), it.value(), path, label, c);
        }
    }

    bool read_floats(const json& j, float* out, size_t n_min, size_t n_max, const std::string& path,
                     const std::string& label) {
        if (!j.is_array() || j.size() < n_min || j.size() > n_max) {
            error(path, label,
                  n_min == n_max
                      ? "expected an array of " + std::to_string(n_min) + " numbers"
                      : "expected an array of " + std::to_string(n_min) + " to " + std::to_string(n_max) + " numbers");
            return false;
        }
        for (size_t i = 0; i < j.size(); ++i) {
            if (!read_float(j[i], out[i], path, label)) return false;
        }
        return true;
    }

    bool read_float(const json& j, float& out, const std::string& path, const std::string& label) {
        if (j.is_number()) {
            out = j.get<float>();
            return true;
        }
        if (j.is_string()) {
            const std::string s = j.get<std::string>();
            if (s == "inf" || s == "Infinity" || s == "+inf") {
                out = std::numeric_limits<float>::infinity();
                return true;
            }
            if (s == "-inf" || s == "-Infinity") {
                out = -std::numeric_limits<float>::infinity();
                return true;
            }
        }
        error(path, label, "expected a number (or \"inf\")");
        return false;
    }

    bool read_vec(const json& j, Vec3& v, const std::string& path, const std::string& label) {
        float f[3];
        if (!read_floats(j, f, 3, 3, path, label)) return false;
        v = {f[0], f[1], f[2]};
        return true;
    }

    void set_value(const FieldInfo& f, void* addr, const json& j, const std::string& path, const std::string& label,
                   Component& owner) {
        float tmp[4] = {0, 0, 0, 1};
        switch (f.kind) {
            case FieldKind::Bool:
                if (j.is_boolean())
                    *static_cast<bool*>(addr) = j.get<bool>();
                else
                    error(path, label, "expected true or false");
                break;
            case FieldKind::Int:
                if (j.is_number_integer())
                    *static_cast<int*>(addr) = j.get<int>();
                else
                    error(path, label, "expected an integer");
                break;
            case FieldKind::Enum:
                if (j.is_number_integer())
                    f.set_enum(addr, j.get<int>());
                else
                    error(path, label, "expected an integer");
                break;
            case FieldKind::Float: read_float(j, *static_cast<float*>(addr), path, label); break;
            case FieldKind::String:
                if (j.is_string())
                    *static_cast<std::string*>(addr) = j.get<std::string>();
                else
                    error(path, label, "expected a string");
                break;
            case FieldKind::Vec2:
                if (read_floats(j, tmp, 2, 2, path, label)) *static_cast<Vec2*>(addr) = {tmp[0], tmp[1]};
                break;
            case FieldKind::Vec3:
                if (read_floats(j, tmp, 3, 3, path, label)) *static_cast<Vec3*>(addr) = {tmp[0], tmp[1], tmp[2]};
                break;
            case FieldKind::Vec4:
                if (read_floats(j, tmp, 4, 4, path, label))
                    *static_cast<Vec4*>(addr) = {tmp[0], tmp[1], tmp[2], tmp[3]};
                break;
            case FieldKind::Quat:
                if (read_floats(j, tmp, 3, 3, path, label)) *static_cast<Quat*>(addr) = euler(tmp[0], tmp[1], tmp[2]);
                break;
            case FieldKind::Color:
                if (read_floats(j, tmp, 3, 4, path, label))
                    *static_cast<Color*>(addr) = {tmp[0], tmp[1], tmp[2], tmp[3]};
                break;
            case FieldKind::Object:
            case FieldKind::Component:
                if (j.is_null()) break;
                if (!j.is_string() && !(f.kind == FieldKind::Component && j.is_object())) {
                    error(path, label, "expected an object path or null");
                    break;
                }
                // "template:PATH" names a loaded template (effects, shells' impact objects): a root
                // outside the scene that the component copies when it needs one.
                if (f.kind == FieldKind::Object && j.is_string() && j.get<std::string>().starts_with(kTemplatePrefix)) {
                    const std::string tp = j.get<std::string>().substr(kTemplatePrefix.size());
                    std::vector<LoadError> inner;
                    GameObject* tmpl = assets_.load_template(tp, &inner);
                    if (!tmpl) {
                        for (auto& e : inner) errors.push_back(e);
                        error(path, label, "cannot load the template '" + tp + "'");
                    } else {
                        *static_cast<Ref<GameObject>*>(addr) = tmpl;
                    }
                    break;
                }
                pending_.push_back({&f, addr, j, path, label, Ref<Component>(&owner)});
                break;
            case FieldKind::Asset: {
                if (j.is_null()) break;
                if (!j.is_string()) {
                    error(path, label, "expected a " + f.asset->kind + " reference");
                    break;
                }
                std::string why;
                auto asset = assets_.load_asset(*f.asset, j.get<std::string>(), why);
                if (!asset)
                    error(path, label, why);
                else
                    f.asset_ops.set(addr, std::move(asset));
                break;
            }
            case FieldKind::Record:
                if (!j.is_object()) {
                    error(path, label, "expected an object");
                    break;
                }
                for (auto it = j.begin(); it != j.end(); ++it) {
                    const FieldInfo* sub = nullptr;
                    for (const auto& s : f.record->fields)
                        if (s.name == it.key()) sub = &s;
                    if (!sub)
                        error(path, label + "." + it.key(), "unknown field");
                    else
                        set_value(*sub, sub->address(addr), it.value(), path, label + "." + it.key(), owner);
                }
                break;
            case FieldKind::List:
                if (!j.is_array()) {
                    error(path, label, "expected an array");
                    break;
                }
                f.list.resize(addr, j.size());
                for (size_t i = 0; i < j.size(); ++i)
                    set_value(*f.element, f.list.at(addr, i), j[i], path, label + "[" + std::to_string(i) + "]", owner);
                break;
        }
    }

    GameObject* find_path(const std::string& p) const {
        if (is_template_) {
            if (roots.empty()) return nullptr;
            if (p.empty() || p == ".") return roots.front();
            return roots.front()->find(p);
        }
        const size_t slash = p.find('/');
        const std::string head = p.substr(0, slash);
        for (GameObject* r : roots)
            if (r->alive() && r->name() == head) {
                if (slash == std::string::npos) return r;
                if (GameObject* g = r->find(p.substr(slash + 1))) return g;
            }
        return nullptr;
    }

    void resolve_one(PendingRef& p, Component&) {
        std::string target_path;
        const ComponentType* want = p.field->ref_type;
        if (p.value.is_string()) {
            target_path = p.value.get<std::string>();
        } else {
            if (!p.value.contains("object") || !p.value["object"].is_string()) {
                error(p.object, p.label, "a component reference needs \"object\"");
                return;
            }
            target_path = p.value["object"].get<std::string>();
            if (p.value.contains("type")) {
                if (!p.value["type"].is_string() || !(want = find_component_type(p.value["type"].get<std::string>()))) {
                    error(p.object, p.label, "unknown component type in the reference");
                    return;
                }
            }
        }
        GameObject* target = find_path(target_path);
        if (!target) {
            error(p.object, p.label, "no object '" + target_path + "' in this file");
            return;
        }
        if (p.field->kind == FieldKind::Object) {
            *static_cast<Ref<GameObject>*>(p.address) = target;
            return;
        }
        Component* comp = want ? target->get(*want) : nullptr;
        if (!comp || !p.field->set_component(p.address, comp)) {
            error(p.object, p.label,
                  "'" + target_path + "' has no " + (p.field->ref_type ? p.field->ref_type->name() : "such component"));
        }
    }

    Assets& assets_;
    World& world_;
    std::string file_;
    bool is_template_;
    std::vector<PendingRef> pending_;
};

namespace {
bool read_json(const fs::path& file, const std::string& label, json& out, std::vector<LoadError>& errors) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) {
        errors.push_back({label, "", "", "cannot read the file"});
        return false;
    }
    if (size > kMaxFileBytes) {
        errors.push_back({label, "", "", "the file is larger than 64 MiB"});
        return false;
    }
    const auto text = read_text_file(file);
    if (!text) {
        errors.push_back({label, "", "", "cannot read the file"});
        return false;
    }
    out = json::parse(*text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (out.is_discarded()) {
        // Parse again with exceptions for the position of the first error.
        try {
            json again = json::parse(*text, nullptr, true, true);
            (void)again;
        } catch (const json::parse_error& e) {
            errors.push_back({label, "", "", std::string("not valid JSON: ") + e.what()});
            return false;
        }
        errors.push_back({label, "", "", "not valid JSON"});
        return false;
    }
    if (!out.is_object()) {
        errors.push_back({label, "", "", "expected a JSON object at the top"});
        return false;
    }
    return true;
}
}  // namespace

Assets::Assets(World& world) : world_(world) {}
Assets::~Assets() = default;

void Assets::before_clear() {
    templates_.clear();
    assets_.clear();
    asset_refs_.clear();
}

GameObject* Assets::load_template(std::string_view content_path, std::vector<LoadError>* errors_out) {
    std::vector<LoadError> local;
    std::vector<LoadError>& errors = errors_out ? *errors_out : local;
    const std::string key(content_path);
    if (auto it = templates_.find(key); it != templates_.end() && it->second->alive()) return it->second;
    for (const auto& l : loading_)
        if (l == key) {
            errors.push_back({key, "", "template", "the template includes itself"});
            return nullptr;
        }
    std::string why;
    auto file = content_.resolve(content_path, why);
    if (!file) {
        errors.push_back({key, "", "", why});
        return nullptr;
    }
    json j;
    if (!read_json(*file, key, j, errors)) return nullptr;
    if (!j.contains("objects") || !j["objects"].is_array() || j["objects"].size() != 1 || j.contains("scene")) {
        errors.push_back({key, "", "", "not an object template (a template holds exactly one top object)"});
        return nullptr;
    }
    loading_.push_back(key);
    // Built under a holder outside the scene, then lifted out: the template's top object becomes a
    // root of its own that no scene search or callback reaches.
    GameObject& holder = world_.create_template_root("template");
    FileBuilder b(*this, key, true);
    GameObject* top = b.build_object(j["objects"][0], &holder, "");
    if (top) {
        b.roots = {top};
        b.resolve_references();
    }
    loading_.pop_back();
    for (auto& e : b.errors) errors.push_back(e);
    if (!top || !b.errors.empty()) {
        world_.destroy_now(holder);
        return nullptr;
    }
    top->set_parent(nullptr, false);
    world_.destroy_now(holder);
    for (TemplatePreparer prepare : template_preparers())
        if (!prepare(*top)) errors.push_back({key, "", "", "the building tools could not prepare this template"});
    templates_[key] = top;
    return top;
}

namespace {
std::unordered_map<std::string, AssetLoader>& loader_registry() {
    static std::unordered_map<std::string, AssetLoader> r;
    return r;
}
}  // namespace

std::vector<TemplatePreparer>& template_preparers() {
    static std::vector<TemplatePreparer> v;
    return v;
}
static std::vector<ScenePreparer>& mutable_scene_preparers() {
    static std::vector<ScenePreparer> v;
    return v;
}

bool register_template_preparer(TemplatePreparer p) {
    template_preparers().push_back(p);
    return true;
}
bool register_scene_preparer(ScenePreparer p) {
    mutable_scene_preparers().push_back(p);
    return true;
}
const std::vector<ScenePreparer>& scene_preparers() { return mutable_scene_preparers(); }

bool register_asset_loader(std::string kind, AssetLoader loader) {
    loader_registry()[std::move(kind)] = loader;
    return true;
}

std::shared_ptr<void> Assets::load_asset(const AssetType& type, std::string_view ref, std::string& error) {
    const std::string key = type.kind + ":" + std::string(ref);
    if (auto it = assets_.find(key); it != assets_.end()) return it->second;
    auto reg = loader_registry().find(type.kind);
    const AssetLoader load = reg != loader_registry().end() ? reg->second : type.load;
    if (!load) {
        error = "no loader for " + type.kind + " assets";
        return nullptr;
    }
    if (ref.rfind("builtin:", 0) != 0 && !is_safe_content_path(ref)) {
        error = "'" + std::string(ref) + "' is not a path inside the content folders";
        return nullptr;
    }
    auto a = load(world_, ref, error);
    if (!a) return nullptr;
    assets_[key] = a;
    asset_refs_[a.get()] = std::string(ref);
    return a;
}

std::string Assets::asset_ref(const void* asset) const {
    auto it = asset_refs_.find(asset);
    return it == asset_refs_.end() ? std::string() : it->second;
}

SceneLoad Assets::load_scene_file(const fs::path& file) {
    SceneLoad out;
    std::string label = content_.relative(file);
    if (label.empty()) label = file.generic_string();
    json j;
    if (!read_json(file, label, j, out.errors)) return out;
    if (!j.contains("objects") || !j["objects"].is_array()) {
        out.errors.push_back({label, "", "objects", "a scene needs an \"objects\" array"});
        return out;
    }
    if (j.contains("scene")) {
        const json& s = j["scene"];
        if (!s.is_object())
            out.errors.push_back({label, "", "scene", "expected an object"});
        else {
            if (s.contains("name") && s["name"].is_string()) out.settings.name = s["name"].get<std::string>();
            if (s.contains("seed")) {
                if (s["seed"].is_number_unsigned()) {
                    out.settings.seed = s["seed"].get<uint64_t>();
                    out.settings.has_seed = true;
                } else {
                    out.errors.push_back({label, "", "scene.seed", "expected a non-negative integer"});
                }
            }
        }
    }
    if (out.settings.name.empty()) out.settings.name = file.stem().string();
    FileBuilder b(*this, label, false);
    for (const json& o : j["objects"]) b.build_object(o, nullptr, "");
    b.resolve_references();
    if (j.contains("scene") && j["scene"].is_object() && j["scene"].contains("static")) {
        const json& st = j["scene"]["static"];
        if (!st.is_array())
            b.error("", "scene.static", "expected an array of object paths");
        else
            for (const json& p : st) {
                GameObject* g = nullptr;
                if (p.is_string())
                    for (GameObject* r : b.roots) {
                        const std::string s = p.get<std::string>();
                        const size_t slash = s.find('/');
                        if (r->name() != s.substr(0, slash)) continue;
                        g = slash == std::string::npos ? r : r->find(s.substr(slash + 1));
                        if (g) break;
                    }
                if (!g)
                    b.error("", "scene.static", "no object " + p.dump());
                else
                    g->visit_subtree(true, [](const GameObject& o) {
                        const_cast<GameObject&>(o).set_static(true);
                        return true;
                    });
            }
    }
    out.errors = std::move(b.errors);
    if (!out.ok()) {
        for (GameObject* r : b.roots)
            if (r->alive()) world_.destroy_now(*r);
        return out;
    }
    for (GameObject* r : b.roots)
        if (!b.instances.count(r)) out.authored.push_back(r);
    out.roots = std::move(b.roots);
    return out;
}

std::vector<LoadError> Assets::check_file(const fs::path& file) {
    std::vector<LoadError> errors;
    std::string label = content_.relative(file);
    if (label.empty()) label = file.generic_string();
    json j;
    if (!read_json(file, label, j, errors)) return errors;
    const bool is_template = !j.contains("scene") && j.contains("objects") && j["objects"].is_array() &&
                             j["objects"].size() == 1 && !label.starts_with("scenes/");
    world_.begin_edit();
    if (is_template && !content_.relative(file).empty()) {
        load_template(content_.relative(file), &errors);
    } else {
        SceneLoad s = load_scene_file(file);
        errors = std::move(s.errors);
        for (GameObject* r : s.roots) world_.destroy_now(*r);
    }
    world_.end_edit();
    return errors;
}

GameObject* load_template(World& world, std::string_view content_path) {
    std::vector<LoadError> errors;
    GameObject* t = world.subsystem<Assets>().load_template(content_path, &errors);
    for (auto& e : errors) world.log().error(e.text());
    return t;
}

}  // namespace tg
