/*
 * Turns JSON content files into world objects and keeps the templates and assets they use. Assets
 * reads and parses a file, then a FileBuilder makes its objects top down, writes component fields
 * through their FieldInfo and queues references until the objects they may name exist. An instance
 * in a file loads its template through the same Assets, so loads nest; they share one budget of
 * objects and components, and a stack of keys that stops cycles. Problems are collected as
 * LoadError entries, and a template or scene whose build reports one is destroyed rather than
 * handed out.
 */
#include "platform/scene/scene_loader.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "platform/math/quat.h"
#include "platform/scene/json_values.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/text_file.h"
#include "platform/world/world.h"

namespace tg {

namespace fs = std::filesystem;
using nlohmann::json;

// Declared ahead of its definition because apply_overrides runs the preparers again on an
// instance.
std::vector<TemplatePreparer>& template_preparers();

namespace {
// Content files are small; anything near this is a mistake or an attack on the parser.
constexpr uintmax_t kMaxFileBytes = 64u << 20;
// In an Object field, the text after this prefix is a content path for load_template; without the
// prefix the string is a path among the file's own objects.
constexpr std::string_view kTemplatePrefix = "template:";
}  // namespace

// Leaves out the parts that are empty: file "a.json", object "Tank" and field "layer" give
// "a.json: object 'Tank', field 'layer': ...", and without an object "a.json: field 'layer': ...".
// check_file compares this text with log lines to recognise problems it already has, so what is
// logged for a LoadError must keep exactly this form.
std::string LoadError::text() const {
    std::string s = file;
    if (!object.empty()) s += ": object '" + object + "'";
    if (!field.empty()) s += (object.empty() ? ": " : ", ") + std::string("field '") + field + "'";
    return s + ": " + message;
}

// Builds the objects of one file. References are resolved after every object of the file exists,
// since they may point forwards. Object paths for messages are made only when a message needs one:
// carrying them down the tree would cost the depth times the names' length at every level.
class FileBuilder {
public:
    // The label is what messages show as the file. The builder keeps references to the assets and
    // their world, so both must outlive it.
    FileBuilder(Assets& assets, std::string file_label, bool is_template)
        : assets_(assets), world_(assets.world()), file_(std::move(file_label)), is_template_(is_template) {}

    // Filled through add, which lets it grow to kMaxLoadErrors entries plus one closing notice.
    std::vector<LoadError> errors;
    // In a scene, the objects built without a parent, in file order. In a template, the single top
    // object that find_path starts from.
    std::vector<GameObject*> roots;
    std::unordered_set<const GameObject*> instances;  // tops of template instances made by this file

    void error(const std::string& object, const std::string& field, const std::string& message) {
        add({file_, object, field, message});
    }
    // The notice is pushed when the list is exactly full, which makes it one longer than the
    // limit; from then on the size test drops what comes. Errors taken over from nested loads pass
    // through here too, so they count towards the same limit.
    void add(const LoadError& e) {
        if (errors.size() == kMaxLoadErrors)
            errors.push_back(
                {file_, "", "", "more than " + std::to_string(kMaxLoadErrors) + " problems; the rest are not listed"});
        if (errors.size() > kMaxLoadErrors) return;
        errors.push_back(e);
    }
    void error(const GameObject* object, const std::string& field, const std::string& message) {
        error(object ? path_of(*object) : std::string(), field, message);
    }

    // The object's path in this file: from the scene root, or below the template's holder.
    std::string path_of(const GameObject& o) const {
        // The chain runs from the object up to its root, so it is read backwards below. In a
        // template the parentless object at the end is the holder, which is not part of the file
        // and is left out.
        std::vector<const GameObject*> chain;
        for (const GameObject* g = &o; g && !(is_template_ && !g->parent()); g = g->parent()) chain.push_back(g);
        std::string s;
        for (size_t i = chain.size(); i-- > 0;) {
            // A path through hundreds of levels shows its ends.
            if (chain.size() > 2 * kLevelsShown && i + kLevelsShown < chain.size() && i >= kLevelsShown) {
                // With 8 levels shown at each end, a chain of 20 prints indices 19 to 12 and 7 to
                // 0; 11 to 8 are skipped, and the marker "...(20 levels)/" is written once, at
                // index 8. Up to 16 levels are printed in full.
                if (i == kLevelsShown) s += "...(" + std::to_string(chain.size()) + " levels)/";
                continue;
            }
            const std::string& n = chain[i]->name();
            s += n.size() > kNameShown ? n.substr(0, kNameShown) + "..." : n;
            if (i) s += '/';
        }
        return s;
    }

    // `depth` is the level of the object to build: 1 at the file's top.
    GameObject* build_object(const json& j, GameObject* parent, int depth) {
        // No message here: whoever ran into the budget has already reported it, and repeating it
        // for the remaining objects would only fill the list.
        if (assets_.budget_.exceeded) return nullptr;
        if (!j.is_object()) {
            error(parent, "", "an object must be a JSON object");
            return nullptr;
        }
        // Tested before anything is created, which also bounds the recursion through "children"
        // and "add". The error goes to the parent, since this object does not exist yet.
        if (depth > kMaxObjectDepth) {
            error(parent, "children",
                  "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels; the rest is not built");
            return nullptr;
        }
        // Empty both when the name is missing and when it is not a string; a plain object then
        // gets an error, while an instance keeps its template's name.
        const std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        GameObject* o = nullptr;
        if (j.contains("template")) {
            o = build_instance(j, parent, depth);
            if (!o) return nullptr;
            // The overrides were already applied inside build_instance, so "remove" and "add" work
            // on the overridden copy, and an object put in by "add" cannot be the target of
            // "overrides".
            edit_instance(j, *o, depth);
        } else {
            // build_instance takes the budget for a whole template at once; a plain object takes
            // one here, before it is created. Its components are counted one by one in
            // build_component.
            if (!assets_.take_objects(1, 0)) {
                error(parent, name, assets_.budget_message());
                return nullptr;
            }
            o = &world_.create_object(name.empty() ? "GameObject" : name, parent);
            if (name.empty()) error(o, "name", "every object needs a name");
        }
        if (!parent || (is_template_ && roots.empty())) roots.push_back(o);
        static const char* known[] = {"name",     "tag",       "layer",  "active",     "static",
                                      "position", "rotation",  "scale",  "components", "children",
                                      "template", "overrides", "remove", "add",        "choice"};
        // Goes over the keys the file wrote, not the known ones, so a misspelt key such as
        // "postion" is reported instead of silently having no effect.
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok |= it.key() == k;
            if (!ok) error(o, it.key(), "unknown key");
        }
        if (j.contains("choice") && !j.contains("template"))
            error(o, "choice", "only an instance of a template can be made from a chosen one");
        // From here on plain objects and instances are treated alike. A key that is absent leaves
        // what the new object or the template's copy has, and "components" and "children" on an
        // instance come on top of those it was copied with.
        if (j.contains("tag")) {
            if (j["tag"].is_string())
                o->set_tag(j["tag"].get<std::string>());
            else
                error(o, "tag", "expected a string");
        }
        if (j.contains("layer")) {
            const json& l = j["layer"];
            // The unsigned test comes first, so a number too large for int64_t is turned down
            // before the signed conversion is reached. 31 passes; 32, -1 and 3.0 do not.
            if (l.is_number_integer() && !(l.is_number_unsigned() && l.get<uint64_t>() > 31) && l.get<int64_t>() >= 0 &&
                l.get<int64_t>() <= 31)
                o->set_layer(int(l.get<int64_t>()));
            else
                error(o, "layer", "expected an integer from 0 to 31");
        }
        if (j.contains("active")) {
            if (j["active"].is_boolean())
                o->set_active(j["active"].get<bool>());
            else
                error(o, "active", "expected true or false");
        }
        if (j.contains("static")) {
            if (j["static"].is_boolean())
                o->set_static(j["static"].get<bool>());
            else
                error(o, "static", "expected true or false");
        }
        // Shared by the three reads below. read_vec writes it only on success, and the setter runs
        // only then, so a bad placement leaves the object's own value in place.
        Vec3 v;
        if (j.contains("position") && read_vec(j["position"], v, o, "position")) o->set_local_position(v);
        if (j.contains("rotation") && read_vec(j["rotation"], v, o, "rotation")) o->set_local_euler_angles(v);
        if (j.contains("scale") && read_vec(j["scale"], v, o, "scale")) o->set_local_scale(v);
        if (j.contains("components")) {
            if (!j["components"].is_array())
                error(o, "components", "expected an array");
            else
                for (const json& c : j["components"]) {
                    // Without this stop each remaining component would ask for budget, be refused
                    // and add the same message again.
                    if (assets_.budget_.exceeded) break;
                    build_component(c, *o);
                }
        }
        if (j.contains("children")) {
            if (!j["children"].is_array())
                error(o, "children", "expected an array");
            else
                for (const json& c : j["children"]) {
                    if (assets_.budget_.exceeded) break;
                    // The result is not needed: a child that could not be built has reported why,
                    // and its siblings are still tried so that one run shows as many problems as
                    // it can.
                    build_object(c, o, depth + 1);
                }
        }
        return o;
    }

    // One field of a live component, set as a file would set it; references name objects from the
    // scene root. For commands given to a running scene.
    void set_live_field(Component& c, const std::string& field, const json& value) {
        // find_path searches roots, so the world's present roots take the place of those a file
        // would have built.
        roots.assign(world_.roots().begin(), world_.roots().end());
        apply_fields(json::object({{field, value}}), c, c.object().path(), /*skip_type=*/false);
        resolve_references();
    }

    // Call it once the whole tree is built. An owner can be gone by now, for instance when
    // "remove" destroyed a component that "overrides" had just given a reference; its field
    // address is then dead too, so the entry is skipped.
    void resolve_references() {
        for (auto& p : pending_) {
            Component* c = p.owner.get();
            if (!c) continue;
            resolve_one(p, *c);
        }
        pending_.clear();
    }

private:
    // Longest part of a name that a message shows.
    static constexpr size_t kNameShown = 80;
    // Counted from each end of the path, so paths of up to twice this many levels are shown whole.
    static constexpr size_t kLevelsShown = 8;

    std::unordered_set<const GameObject*> chosen_;  // the instances made from a chosen template

    // A reference that was read but not yet written. resolve_one looks up the object that value
    // names and stores it at address, which lies inside owner; label is the field's name in
    // messages.
    struct PendingRef {
        const FieldInfo* field;
        void* address;
        const json* value;  // into the file's document, which outlives the builder
        std::string label;
        Ref<Component> owner;
    };

    // Settles which template to use, loads it, checks depth and budget, and only then copies it
    // and applies the overrides. On each null return the problem has been reported or passed on,
    // and no instance has been made.
    GameObject* build_instance(const json& j, GameObject* parent, int depth) {
        if (!j["template"].is_string()) {
            error(parent, "template", "expected a content path");
            return nullptr;
        }
        std::string key = j["template"].get<std::string>();
        // May replace key with the chosen template's path; the load, the size lookup and the
        // messages below all use the result.
        const bool chosen = take_choice(j, parent, key);
        std::vector<LoadError> inner;
        GameObject* tmpl = assets_.load_template(key, &inner);
        // The template failed because the budget ran out inside it. The nested message already
        // names the chain, so it is passed on without a second error about this "template" key.
        if (assets_.budget_.exceeded && !tmpl) {
            for (auto& e : inner) add(e);
            return nullptr;
        }
        if (!tmpl) {
            // A path that leads nowhere is this file's problem; problems inside the template are its own.
            for (auto& e : inner) {
                // A file that cannot be read has neither object nor field and is retold as an
                // error of this object's "template" key. An error with a field, such as the one
                // for a template that includes itself, keeps its own place.
                if (e.file == key && e.object.empty() && e.field.empty())
                    error(parent, "template", e.message);
                else
                    add(e);
            }
            if (inner.empty()) error(parent, "template", "cannot load '" + key + "'");
            return nullptr;
        }
        // A template that loaded with problems (the building tools refused a record) is used, and its
        // problems are this load's too.
        for (auto& e : inner) add(e);
        const Assets::TemplateSize size = assets_.template_size(key);
        // depth is the level of the instance's top, which is also level 1 of the template: at
        // depth 5 a template of height 3 reaches level 5 - 1 + 3 = 7. build_object cannot catch
        // this, as the copied objects do not pass through it.
        if (depth - 1 + size.height > kMaxObjectDepth) {
            error(parent, "template",
                  "an instance of '" + key + "' here would nest objects deeper than " +
                      std::to_string(kMaxObjectDepth) + " levels");
            return nullptr;
        }
        // Counted before the copy is made: a fan-out of templates must not allocate first and fail later.
        if (!assets_.take_objects(size.objects, size.components, key)) {
            error(parent, "template", assets_.budget_message());
            return nullptr;
        }
        // The loaded template stays as it is and serves further instances; everything below
        // changes only this copy.
        GameObject& o = world_.instantiate(*tmpl, parent);
        // load_scene_file uses this set to tell the roots written out in the file from those
        // copied from a template.
        instances.insert(&o);
        // Must be noted before the overrides are applied, because skip_on_chosen looks here to
        // decide between leaving an edit out and refusing it.
        if (chosen) chosen_.insert(&o);
        // Renamed before the overrides, so that their messages show the instance under the name
        // the file gave it.
        if (j.contains("name") && j["name"].is_string()) o.set_name(j["name"].get<std::string>());
        if (j.contains("overrides")) apply_overrides(j["overrides"], o);
        return &o;
    }

    // An instance that names a choice is made from the template the player chose, when there is one
    // and it loads; otherwise from its own. True when `key` now names the chosen template.
    bool take_choice(const json& j, GameObject* parent, std::string& key) {
        if (!j.contains("choice")) return false;
        if (!j["choice"].is_string()) {
            error(parent, "choice", "expected the name of a choice");
            return false;
        }
        const SceneManager* scenes = world_.find_subsystem<SceneManager>();
        const std::string* chosen = scenes ? scenes->choice(j["choice"].get<std::string>()) : nullptr;
        // A choice equal to the instance's own template counts as no choice, so edits that do not
        // fit are still errors there.
        if (!chosen || chosen->empty() || *chosen == key) return false;
        std::vector<LoadError> inner;
        // Unlike an ordinary template, a chosen one is taken only when its load reports no problem
        // at all. It stays in the template cache, so the load_template call in build_instance
        // finds it there.
        if (assets_.load_template(*chosen, &inner) && inner.empty()) {
            key = *chosen;
            return true;
        }
        // A warning and not a LoadError, so the load goes on with the scene's own template;
        // check_file picks up only lines of error level.
        world_.log().warning(file_ + ": the chosen template '" + *chosen + "' for '" + instance_label(j, parent) +
                             "' cannot be used" + (inner.empty() ? "" : " (" + inner.front().text() + ")") +
                             "; the scene's own '" + key + "' is.");
        return false;
    }

    // The instance does not exist yet when this is needed, so its path is put together from the
    // parent's path and the name it would get.
    std::string instance_label(const json& j, GameObject* parent) const {
        const std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "";
        return parent ? path_of(*parent) + "/" + name : name;
    }

    // The scene's edits of an instance are written for its own template: on a chosen one, those aimed
    // at parts it does not have are left out (and said so), not refused.
    bool skip_on_chosen(const GameObject& top, const std::string& path, const std::string& what) {
        // True means the edit has been dealt with. Callers report their error only on false, which
        // is the answer for instances of their own template.
        if (!chosen_.count(&top)) return false;
        world_.log().info(file_ + ": the chosen template of '" + path_of(top) + "' has no " + what + " at '" + path +
                          "'; that edit is left out.");
        return true;
    }

    // What an instance changes in its copy beyond field values: "remove" takes components (by type)
    // and children (by name) away, then "add" puts components and child objects in, each keyed by the
    // object's path inside the instance ("" is its top). `depth` is the instance's level.
    void edit_instance(const json& j, GameObject& top, int depth) {
        // Does the checking that "remove" and "add" share and calls fn once for each well-formed
        // list, with the target, its level, whether the list is of components, and the list. A bad
        // entry is reported and the walk goes on with the next.
        auto each_target = [&](const char* key, auto&& fn) {
            if (!j.contains(key)) return;
            const json& edits = j[key];
            if (!edits.is_object()) {
                error(&top, key, "expected an object of object paths");
                return;
            }
            for (auto it = edits.begin(); it != edits.end(); ++it) {
                GameObject* target = it.key().empty() || it.key() == "." ? &top : top.find(it.key());
                if (!target) {
                    if (skip_on_chosen(top, it.key(), "object")) continue;
                    error(path_of(top) + "/" + it.key(), key, "no such object in the instance");
                    continue;
                }
                if (!it.value().is_object()) {
                    error(target, key, "expected {\"components\": [...], \"children\": [...]}");
                    continue;
                }
                // Counts upwards from the target to the instance's top: for an instance at level
                // 3, a target two below the top is at level 5, and a child added to it is built at
                // level 6.
                int level = depth;
                for (const GameObject* g = target; g && g != &top; g = g->parent()) ++level;
                for (auto part = it.value().begin(); part != it.value().end(); ++part) {
                    if (part.key() != "components" && part.key() != "children") {
                        error(target, std::string(key) + "." + part.key(), "unknown key (components or children)");
                    } else if (!part.value().is_array()) {
                        error(target, std::string(key) + "." + part.key(), "expected an array");
                    } else {
                        fn(*target, level, part.key() == "components", part.value());
                    }
                }
            }
        };
        // All removals run before the first addition, so one instance can take a child or
        // component away and add another of the same name or type.
        each_target("remove", [&](GameObject& target, int, bool components, const json& list) {
            const std::string label = std::string("remove.") + (components ? "components" : "children");
            for (const json& name : list) {
                if (!name.is_string()) {
                    error(&target, label, components ? "expected component type names" : "expected child names");
                    continue;
                }
                const std::string n = name.get<std::string>();
                if (components) {
                    // An unknown type name gives no type and so no component, and ends in the same
                    // message as a known type that is absent here.
                    const ComponentType* type = find_component_type(n);
                    Component* c = type ? target.get(*type) : nullptr;
                    if (!c) {
                        if (!skip_on_chosen(top, path_of(target), n))
                            error(&target, label, "the instance has no " + n + " here");
                    } else
                        world_.destroy_now(*c);
                } else {
                    GameObject* child = nullptr;
                    // The walk does not stop at the first match, so among several children of that
                    // name the last one goes, and one list entry removes one child. It is
                    // destroyed only after the walk over children() has ended.
                    for (GameObject* ch : target.children())
                        if (ch->name() == n) child = ch;
                    if (!child) {
                        if (!skip_on_chosen(top, path_of(target), "child '" + n + "'"))
                            error(&target, label, "the instance has no child '" + n + "' here");
                    } else
                        world_.destroy_now(*child);
                }
            }
        });
        // Uses the same functions as a file's own "components" and "children", so added parts are
        // held to the same budget, depth limit and checks.
        each_target("add", [&](GameObject& target, int level, bool components, const json& list) {
            for (const json& item : list) {
                if (components)
                    build_component(item, target);
                else
                    build_object(item, &target, level + 1);
            }
        });
    }

    // Overrides of authoring records (what the building tools read) go in first and the tools run
    // again on the instance, so that they change what is built; the other overrides then apply to
    // the built objects.
    void apply_overrides(const json& ov, GameObject& o) {
        if (!ov.is_object()) {
            error(&o, "overrides", "expected an object of object paths");
            return;
        }
        // Set when pass 0 finds an override for an authoring record. If it stays false the tools
        // are not run again, since load_template already ran them on the template that was copied.
        bool records = false;
        // Pass 0 writes only to records and keeps quiet about targets it cannot find. The tools
        // then rebuild, and pass 1 looks all targets up again, because an override may name an
        // object that exists only after the rebuild.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && records) {
                for (TemplatePreparer prepare : template_preparers())
                    if (!prepare(o)) error(&o, "overrides", "the building tools could not rebuild this instance");
            }
            for (auto it = ov.begin(); it != ov.end(); ++it) {
                GameObject* target = it.key().empty() || it.key() == "." ? &o : o.find(it.key());
                // Kept as text because the target may not exist; messages then still show the path
                // that was asked for.
                const std::string tpath =
                    it.key().empty() || it.key() == "." ? path_of(o) : path_of(o) + "/" + it.key();
                if (!target) {
                    // Reported in pass 1 only: in pass 0 the object may still be about to be
                    // built, and the same entry would otherwise be reported twice.
                    if (pass == 1 && !skip_on_chosen(o, it.key(), "object"))
                        error(tpath, "overrides", "no such object in the template");
                    continue;
                }
                if (!it.value().is_object()) {
                    if (pass == 1) error(tpath, "overrides", "expected an object of component types");
                    continue;
                }
                for (auto ct = it.value().begin(); ct != it.value().end(); ++ct) {
                    const ComponentType* type = find_component_type(ct.key());
                    Component* comp = type ? target->get(*type) : nullptr;
                    // Depends on the registered record tests. With none registered nothing is a
                    // record, pass 0 writes nothing and pass 1 handles the whole list.
                    const bool record = comp && is_authoring_record(*comp);
                    if (pass == 0) {
                        if (record) {
                            records = true;
                            apply_fields(ct.value(), *comp, tpath, /*skip_type=*/false);
                        }
                        continue;
                    }
                    // Already written in pass 0, before the tools ran; a second write would come
                    // too late to change what they built.
                    if (record) continue;
                    if (!comp) {
                        if (!skip_on_chosen(o, it.key(), ct.key()))
                            error(tpath, ct.key(), "the template has no such component here");
                        continue;
                    }
                    apply_fields(ct.value(), *comp, tpath, /*skip_type=*/false);
                }
            }
        }
    }

    // Makes one component from its "type" and writes the remaining keys as fields. Fields that the
    // file does not mention keep the values the new component starts with.
    void build_component(const json& j, GameObject& o) {
        if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
            error(&o, "components", "each component needs a \"type\"");
            return;
        }
        const std::string type_name = j["type"].get<std::string>();
        const ComponentType* type = find_component_type(type_name);
        if (!type) {
            error(&o, type_name, "unknown component type");
            return;
        }
        // Counted before the component is made. One that add_component then refuses stays counted.
        if (!assets_.take_objects(0, 1)) {
            error(&o, type_name, assets_.budget_message());
            return;
        }
        Component* c = o.add_component(*type);
        if (!c) {
            error(&o, type_name, "this component type cannot be created from a file");
            return;
        }
        // The "type" key sits among the field values here and has to be passed over. In overrides
        // the type is the key outside, so there a "type" inside is looked up as a field.
        apply_fields(j, *c, path_of(o), /*skip_type=*/true);
    }

    // Each key is handled by itself: a bad one is reported and the others are still written. Also
    // serves overrides and live changes, so the component may already hold values, and keys not
    // given leave them alone.
    void apply_fields(const json& j, Component& c, const std::string& path, bool skip_type) {
        const ComponentType& type = c.type();
        if (!j.is_object()) {
            error(path, type.name(), "expected an object of field values");
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (skip_type && it.key() == "type") continue;
            const std::string label = type.name() + "." + it.key();
            // Taken before the declared fields are searched, so a declared field of this name
            // could not be set from a file.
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

    // out needs room for n_max floats. With fewer elements the rest of out keeps what the caller
    // put there, and after a failure part of it may be overwritten, so callers use it only when
    // this returns true.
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

    // Writes out only on success; set_value relies on that when it passes a live field directly.
    // Infinity comes as a string because JSON has no number for it.
    bool read_float(const json& j, float& out, const std::string& path, const std::string& label) {
        if (j.is_number()) {
            const double d = j.get<double>();
            // Compared as a double, before narrowing: 1e39 is a fine double but lies above the
            // largest float, about 3.4e38, and converting it first would lose the chance to refuse
            // it.
            if (std::fabs(d) > double(std::numeric_limits<float>::max())) {
                error(path, label, "the number is out of the range of a float (write \"inf\" for infinity)");
                return false;
            }
            out = float(d);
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

    // A placement: three finite numbers.
    bool read_vec(const json& j, Vec3& v, const GameObject* o, const std::string& label) {
        float f[3];
        const std::string path = path_of(*o);
        if (!read_floats(j, f, 3, 3, path, label)) return false;
        // Needed on top of read_floats, which accepts "inf" as an element.
        if (!std::isfinite(f[0]) || !std::isfinite(f[1]) || !std::isfinite(f[2])) {
            error(path, label, "expected finite numbers");
            return false;
        }
        v = {f[0], f[1], f[2]};
        return true;
    }

    // Takes only numbers written as integers: 3 passes, 3.0 does not. As with read_float, out is
    // left alone on failure.
    bool read_int(const json& j, int& out, const std::string& path, const std::string& label) {
        if (!j.is_number_integer()) {
            error(path, label, "expected an integer");
            return false;
        }
        // The JSON library keeps unsigned and signed integers apart, so each is compared in its
        // own type. A value above the int64_t range is thus refused as too large and never turned
        // into a negative number first.
        const bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
                                                 : j.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                                       j.get<int64_t>() <= std::numeric_limits<int>::max();
        if (!fits) {
            error(path, label, "the integer is out of range");
            return false;
        }
        out = int(j.get<int64_t>());
        return true;
    }

    // addr must point to a value of the type that f.kind names, as the casts below are unchecked.
    // Records and lists call this again for their parts with a longer label, while owner stays the
    // component that holds it all and is remembered for references.
    void set_value(const FieldInfo& f, void* addr, const json& j, const std::string& path, const std::string& label,
                   Component& owner) {
        // The last element starts at 1 for the sake of colours: a colour of three numbers leaves
        // it untouched and so gets an alpha of 1. The other kinds demand their full count and
        // overwrite what they use.
        float tmp[4] = {0, 0, 0, 1};
        switch (f.kind) {
            case FieldKind::Bool:
                if (j.is_boolean())
                    *static_cast<bool*>(addr) = j.get<bool>();
                else
                    error(path, label, "expected true or false");
                break;
            case FieldKind::Int:
                if (int v; read_int(j, v, path, label)) *static_cast<int*>(addr) = v;
                break;
            case FieldKind::Enum:
                // Enums are given by their integer value, not by name, and stored through set_enum
                // instead of a plain int write.
                if (int v; read_int(j, v, path, label)) f.set_enum(addr, v);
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
                // A rotation is written as three angles, the same form as an object's "rotation",
                // and turned into a quaternion here; four numbers are refused.
                if (read_floats(j, tmp, 3, 3, path, label)) *static_cast<Quat*>(addr) = euler(tmp[0], tmp[1], tmp[2]);
                break;
            case FieldKind::Color:
                if (read_floats(j, tmp, 3, 4, path, label))
                    *static_cast<Color*>(addr) = {tmp[0], tmp[1], tmp[2], tmp[3]};
                break;
            case FieldKind::Object:
            case FieldKind::Component:
                // null writes nothing: a new component keeps its initial value, and an override
                // keeps what the template's copy has.
                if (j.is_null()) break;
                // Only a component field may use the longer form {"object": PATH, "type": NAME},
                // for which resolve_one checks the keys.
                if (!j.is_string() && !(f.kind == FieldKind::Component && j.is_object())) {
                    error(path, label, "expected an object path or null");
                    break;
                }
                // "template:PATH" names a loaded template (effects, shells' impact objects): a root
                // outside the scene that the component copies when it needs one.
                if (f.kind == FieldKind::Object && j.is_string() && j.get<std::string>().starts_with(kTemplatePrefix)) {
                    const std::string tp = j.get<std::string>().substr(kTemplatePrefix.size());
                    std::vector<LoadError> inner;
                    // Loaded at once instead of queued, because the target is not an object of
                    // this file and does not depend on how far the build has come.
                    GameObject* tmpl = assets_.load_template(tp, &inner);
                    if (!tmpl) {
                        for (auto& e : inner) add(e);
                        error(path, label, "cannot load the template '" + tp + "'");
                    } else {
                        *static_cast<Ref<GameObject>*>(addr) = tmpl;
                    }
                    break;
                }
                // Neither path nor target is checked here, so a wrong path is reported only when
                // resolve_references runs.
                pending_.push_back({&f, addr, &j, label, Ref<Component>(&owner)});
                break;
            case FieldKind::Asset: {
                if (j.is_null()) break;
                if (!j.is_string()) {
                    error(path, label, "expected a " + f.asset->kind + " reference");
                    break;
                }
                std::string why;
                // On failure the field keeps its earlier asset, and why holds the reason that
                // becomes the message.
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
                // Only the keys that are given are written, the others keep their values. The
                // label grows with each step, so a bad part is reported as "Type.record.part".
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
                // Brought to its final size before the elements are set: a queued reference
                // remembers the address of its element, and growing the list later could move it.
                f.list.resize(addr, j.size());
                for (size_t i = 0; i < j.size(); ++i)
                    set_value(*f.element, f.list.at(addr, i), j[i], path, label + "[" + std::to_string(i) + "]", owner);
                break;
        }
    }

    // In a template, paths start below its top, and "" or "." is the top itself. In a scene the
    // first part names a root: "Tank/Turret" looks for roots called "Tank" and searches those for
    // "Turret".
    GameObject* find_path(const std::string& p) {
        if (is_template_) {
            if (roots.empty()) return nullptr;
            if (p.empty() || p == ".") return roots.front();
            return roots.front()->find(p);
        }
        // Indexed at the first lookup and not refreshed, so roots must be complete by then;
        // callers build everything before they resolve.
        if (roots_by_name_.empty())
            for (GameObject* r : roots) roots_by_name_[r->name()].push_back(r);
        const size_t slash = p.find('/');
        auto it = roots_by_name_.find(p.substr(0, slash));
        if (it == roots_by_name_.end()) return nullptr;
        // Several roots may share a name. The first living one that has the rest of the path wins,
        // so a root without it does not hide a later one that has it.
        for (GameObject* r : it->second)
            if (r->alive()) {
                if (slash == std::string::npos) return r;
                if (GameObject* g = r->find(std::string_view(p).substr(slash + 1))) return g;
            }
        return nullptr;
    }

    // Stores one queued reference, or reports it and leaves the field alone. set_value let only
    // strings and objects into the queue, so a value that is not a string has keys to look at.
    void resolve_one(PendingRef& p, Component& owner) {
        const json& value = *p.value;
        const GameObject* at = &owner.object();
        std::string target_path;
        // Starts as the type the field declares; a "type" in the reference replaces it, to name a
        // particular component on the object.
        const ComponentType* want = p.field->ref_type;
        if (value.is_string()) {
            target_path = value.get<std::string>();
        } else {
            if (!value.contains("object") || !value["object"].is_string()) {
                error(at, p.label, "a component reference needs \"object\"");
                return;
            }
            target_path = value["object"].get<std::string>();
            if (value.contains("type")) {
                if (!value["type"].is_string() || !(want = find_component_type(value["type"].get<std::string>()))) {
                    error(at, p.label, "unknown component type in the reference");
                    return;
                }
            }
        }
        GameObject* target = find_path(target_path);
        if (!target) {
            error(at, p.label, "no object '" + target_path + "' in this file");
            return;
        }
        if (p.field->kind == FieldKind::Object) {
            *static_cast<Ref<GameObject>*>(p.address) = target;
            return;
        }
        Component* comp = want ? target->get(*want) : nullptr;
        // set_component can still turn down a component that was found, for example when the
        // "type" in the reference does not suit the field; that gives the same message as a
        // missing one.
        if (!comp || !p.field->set_component(p.address, comp)) {
            error(at, p.label,
                  "'" + target_path + "' has no " + (p.field->ref_type ? p.field->ref_type->name() : "such component"));
        }
    }

    Assets& assets_;
    World& world_;
    std::string file_;
    // Decides where message paths and reference lookups begin, and which object counts as a root.
    bool is_template_;
    std::vector<PendingRef> pending_;
    // Filled by find_path for scenes only; templates search from their single top.
    std::unordered_map<std::string, std::vector<GameObject*>> roots_by_name_;
};

namespace {
// Returns true only with a JSON object in out; each failure adds exactly one error. Comments in
// the files are accepted.
bool read_json(const fs::path& file, const std::string& label, json& out, std::vector<LoadError>& errors) {
    std::error_code ec;
    // The size is asked for before reading, so an oversized file is turned down without being
    // loaded into memory.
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
    // Without exceptions a syntax error gives a discarded value and no position. The slower parse
    // that throws is therefore run only for files already known to be bad.
    out = json::parse(*text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (out.is_discarded()) {
        // Parse again with exceptions for the position of the first error. The library throws other
        // exception types than parse_error too (a number out of double range is out_of_range).
        try {
            json again = json::parse(*text, nullptr, true, true);
            (void)again;
        } catch (const json::exception& e) {
            errors.push_back({label, "", "", std::string("not valid JSON: ") + e.what()});
            return false;
        }
        errors.push_back({label, "", "", "not valid JSON"});
        return false;
    }
    // Callers go on to look values up by key, which needs an object at the top.
    if (!out.is_object()) {
        errors.push_back({label, "", "", "expected a JSON object at the top"});
        return false;
    }
    return true;
}
}  // namespace

// Opens a load for the budget: the outermost one starts counting afresh.
class LoadScope {
public:
    // Nested template loads find scopes above zero and keep adding to the outer counts. The reset
    // wipes the increment just made, so scopes is set back to 1, which the destructor's decrement
    // expects.
    LoadScope(Assets& a, const std::string& file) : a_(a) {
        if (a_.budget_.scopes++ == 0) {
            a_.budget_ = {};
            a_.budget_.scopes = 1;
            a_.budget_.file = file;
        }
    }
    ~LoadScope() { --a_.budget_.scopes; }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    Assets& a_;
};

// All or nothing: a request that exactly reaches a limit is granted, one that would pass it adds
// nothing and marks the load as exceeded. After that all requests are refused, even small ones,
// until an outermost LoadScope resets the budget.
bool Assets::take_objects(size_t objects, size_t components, const std::string& instanced) {
    if (budget_.exceeded) return false;
    if (budget_.objects + objects <= kMaxObjectsPerLoad && budget_.components + components <= kMaxComponentsPerLoad) {
        budget_.objects += objects;
        budget_.components += components;
        return true;
    }
    budget_.exceeded = true;
    // Records how the load got here: a scene S that is loading template A, which asks for an
    // instance of B, gives "S > A > B". When the outermost load is itself a template it is also in
    // loading_, and the comparison keeps it from appearing twice.
    std::string chain = budget_.file;
    for (const auto& t : loading_)
        if (t != budget_.file) chain += " > " + t;
    if (!instanced.empty()) chain += " > " + instanced;
    budget_.chain = chain;
    return false;
}

// Call it after take_objects has refused, since the chain is filled in only then.
std::string Assets::budget_message() const {
    return "this load would create more than " + std::to_string(kMaxObjectsPerLoad) + " objects or " +
           std::to_string(kMaxComponentsPerLoad) + " components (template chain: " + budget_.chain + ")";
}

// Sizes are recorded when load_template succeeds; for another path the result is a default
// TemplateSize.
Assets::TemplateSize Assets::template_size(const std::string& content_path) const {
    auto it = template_sizes_.find(content_path);
    return it == template_sizes_.end() ? TemplateSize{} : it->second;
}

namespace {
// Walks the tree with its own stack instead of recursion. The top is level 1, as in build_object,
// so a top with a child and a grandchild has height 3, which is what build_instance adds to its
// depth.
Assets::TemplateSize measure(const GameObject& top) {
    Assets::TemplateSize size;
    std::vector<std::pair<const GameObject*, int>> todo{{&top, 1}};
    while (!todo.empty()) {
        auto [o, level] = todo.back();
        todo.pop_back();
        ++size.objects;
        size.components += o->components().size();
        size.height = std::max(size.height, level);
        for (const GameObject* c : o->children()) todo.push_back({c, level + 1});
    }
    return size;
}

// A static inside a function is created at first use, so registrations made while other source
// files set up their globals work in whatever order these run. The loader and preparer lists below
// are built the same way.
std::vector<RecordTest>& record_tests() {
    static std::vector<RecordTest> v;
    return v;
}
}  // namespace

// Returns a value so that a registration can be written as the initialiser of a global.
bool register_record_test(RecordTest test) {
    record_tests().push_back(test);
    return true;
}

// One matching test is enough.
bool is_authoring_record(const Component& c) {
    for (RecordTest t : record_tests())
        if (t(c)) return true;
    return false;
}

Assets::Assets(World& world) : world_(world) {}
Assets::~Assets() = default;

// The four maps go together: sizes describe cached templates, and asset_refs_ is keyed by the
// addresses of cached assets, so an entry left behind could later describe something else at the
// same address.
void Assets::before_clear() {
    templates_.clear();
    template_sizes_.clear();
    assets_.clear();
    asset_refs_.clear();
}

GameObject* Assets::load_template(std::string_view content_path, std::vector<LoadError>* errors_out) {
    std::vector<LoadError> local;
    std::vector<LoadError>& errors = errors_out ? *errors_out : local;
    const std::string key(content_path);
    // A cached template that was destroyed in the meantime is built anew. A cache hit reports no
    // errors, even if the tools complained when the template was first prepared.
    if (auto it = templates_.find(key); it != templates_.end() && it->second->alive()) return it->second;
    // The cache cannot catch a cycle, because a template enters it only when finished. If A holds
    // an instance of B and B one of A, the second request for A finds its key here; without this
    // test the two would load each other without end.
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
    LoadScope scope(*this, key);
    // Reached inside a load that has already run out; the refusal that caused this was reported
    // where it happened.
    if (budget_.exceeded) return nullptr;
    json j;
    if (!read_json(*file, key, j, errors)) return nullptr;
    // A "scene" key marks a scene, which is refused even if it has just one object.
    if (!j.contains("objects") || !j["objects"].is_array() || j["objects"].size() != 1 || j.contains("scene")) {
        errors.push_back({key, "", "", "not an object template (a template holds exactly one top object)"});
        return nullptr;
    }
    // There is no return between this and pop_back, so the key is gone again on failure as well as
    // on success.
    loading_.push_back(key);
    // Built under a holder outside the scene, then lifted out: the template's top object becomes a
    // root of its own that no scene search or callback reaches.
    GameObject& holder = world_.create_template_root("template");
    FileBuilder b(*this, key, true);
    GameObject* top = b.build_object(j["objects"][0], &holder, 1);
    if (top) {
        // If the top is itself an instance, objects from its "add" list are built before it and
        // reach roots first. Setting roots here makes reference paths start at the real top in
        // that case too.
        b.roots = {top};
        b.resolve_references();
    }
    loading_.pop_back();
    for (auto& e : b.errors) errors.push_back(e);
    // One problem is enough to drop the whole template: destroying the holder takes the half-built
    // tree with it, and as nothing is cached the next request reads the file again.
    if (!top || !b.errors.empty()) {
        world_.destroy_now(holder);
        return nullptr;
    }
    // Has to come before the holder is destroyed, or the finished template would go with it.
    top->set_parent(nullptr, false);
    world_.destroy_now(holder);
    // Runs on the complete tree with its references set. A failure here is reported but, unlike a
    // build error, does not stop the template from being cached and returned.
    for (TemplatePreparer prepare : template_preparers())
        if (!prepare(*top)) errors.push_back({key, "", "", "the building tools could not prepare this template"});
    templates_[key] = top;
    // Measured after the tools have run, so that objects they add count towards the budget and
    // depth of each instance.
    template_sizes_[key] = measure(*top);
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

// Preparers run in the order they were registered.
bool register_template_preparer(TemplatePreparer p) {
    template_preparers().push_back(p);
    return true;
}
bool register_scene_preparer(ScenePreparer p) {
    mutable_scene_preparers().push_back(p);
    return true;
}
const std::vector<ScenePreparer>& scene_preparers() { return mutable_scene_preparers(); }

// A second registration for the same kind replaces the first.
bool register_asset_loader(std::string kind, AssetLoader loader) {
    loader_registry()[std::move(kind)] = loader;
    return true;
}

std::shared_ptr<void> Assets::load_asset(const AssetType& type, std::string_view ref, std::string& error) {
    // The kind is part of the key, so one file requested as two kinds gives two separate assets.
    const std::string key = type.kind + ":" + std::string(ref);
    if (auto it = assets_.find(key); it != assets_.end()) return it->second;
    // A registered loader goes before the one the asset type carries, which serves only as the
    // fallback.
    auto reg = loader_registry().find(type.kind);
    const AssetLoader load = reg != loader_registry().end() ? reg->second : type.load;
    if (!load) {
        error = "no loader for " + type.kind + " assets";
        return nullptr;
    }
    // References starting with "builtin:" go straight to the loader; all others must first pass
    // is_safe_content_path.
    if (ref.rfind("builtin:", 0) != 0 && !is_safe_content_path(ref)) {
        error = "'" + std::string(ref) + "' is not a path inside the content folders";
        return nullptr;
    }
    // A failed load is not remembered, so the next request for the same reference tries again.
    auto a = load(world_, ref, error);
    if (!a) return nullptr;
    assets_[key] = a;
    // The way back from the asset's address to its reference, for asset_ref, by which a loaded
    // asset can be written out again as the text it came from.
    asset_refs_[a.get()] = std::string(ref);
    return a;
}

// Empty for a pointer that did not come from load_asset or was dropped by before_clear.
std::string Assets::asset_ref(const void* asset) const {
    auto it = asset_refs_.find(asset);
    return it == asset_refs_.end() ? std::string() : it->second;
}

SceneLoad Assets::load_scene_file(const fs::path& file) {
    SceneLoad out;
    // A file inside the content folders is shown by its relative path. Another one falls back to
    // its own path, which comes from the file system and is cleaned to valid UTF-8.
    std::string label = content_.relative(file);
    if (label.empty()) label = valid_utf8(file.generic_string());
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
    // Falls back to the file name without its extension: "arena.json" becomes "arena".
    if (out.settings.name.empty()) out.settings.name = valid_utf8(file.stem().string());
    // Opened before the first object, so that all templates this scene pulls in count against one
    // budget.
    LoadScope scope(*this, label);
    FileBuilder b(*this, label, false);
    // A null parent makes each object a root, and level 1 is the top of the file.
    for (const json& o : j["objects"]) {
        if (budget_.exceeded) break;
        b.build_object(o, nullptr, 1);
    }
    b.resolve_references();
    // Done after the build because the entries are paths to built objects. Each one marks the
    // object and what lies below it.
    if (j.contains("scene") && j["scene"].is_object() && j["scene"].contains("static")) {
        const json& st = j["scene"]["static"];
        if (!st.is_array())
            b.error("", "scene.static", "expected an array of object paths");
        else
            for (const json& p : st) {
                GameObject* g = nullptr;
                if (p.is_string())
                    for (GameObject* r : b.roots) {
                        // Roots may share a name, so the search goes on to the next one when this
                        // root does not have the rest of the path.
                        const std::string s = p.get<std::string>();
                        const size_t slash = s.find('/');
                        if (r->name() != s.substr(0, slash)) continue;
                        g = slash == std::string::npos ? r : r->find(s.substr(slash + 1));
                        if (g) break;
                    }
                if (!g)
                    b.error("", "scene.static",
                            p.is_string() ? "no object '" + p.get<std::string>() + "'" : "expected an object path");
                else
                    g->visit_subtree(true, [](const GameObject& o) {
                        const_cast<GameObject&>(o).set_static(true);
                        return true;
                    });
            }
    }
    out.errors = std::move(b.errors);
    if (!out.ok()) {
        // Nothing of a failed scene stays in the world, and the result's roots remain empty. A
        // root that is already gone is passed over.
        for (GameObject* r : b.roots)
            if (r->alive()) world_.destroy_now(*r);
        return out;
    }
    // Keeps the roots that were written out in the file, leaving out those copied from a template.
    // Must come before b.roots is moved away.
    for (GameObject* r : b.roots)
        if (!b.instances.count(r)) out.authored.push_back(r);
    out.roots = std::move(b.roots);
    return out;
}

// Clears the world before and after, so do not call it on a world whose contents are still needed.
std::vector<LoadError> Assets::check_file(const fs::path& file) {
    std::vector<LoadError> errors;
    std::string label = content_.relative(file);
    if (label.empty()) label = valid_utf8(file.generic_string());
    json j;
    if (!read_json(file, label, j, errors)) return errors;
    // Both kinds of file have "objects"; one without a "scene" key and with a single object is
    // taken for a template, unless it lies under scenes/, where a scene may hold just one object.
    const bool is_template = !j.contains("scene") && j.contains("objects") && j["objects"].is_array() &&
                             j["objects"].size() == 1 && !label.starts_with("scenes/");
    // Lets go of the parsed document, since the load below reads the file again for itself.
    j = json();
    // What a run would do: build, run the building tools, wake every component and (for a scene) play
    // one frame, so that the components' own checks of their values speak now rather than in the game.
    // A template wakes in an empty scene, where what it looks for in a scene (the game controller) is
    // missing, so it stops before the first frame.
    world_.clear();
    // Only log lines from here on belong to this check.
    const size_t mark = world_.log().lines().size();
    bool built = false;
    // load_template needs a content path, so a file outside the content folders goes through the
    // scene load even if it looks like a template.
    if (is_template && !content_.relative(file).empty()) {
        world_.begin_edit();
        if (GameObject* t = load_template(content_.relative(file), &errors); t && errors.empty()) {
            // The template itself stands outside the scene, where no callback reaches it; only a
            // copy placed in the scene gets its components to check their values.
            world_.instantiate(*t);
            built = true;
        }
        world_.end_edit();
    } else {
        SceneLoad s = world_.subsystem<SceneManager>().load_now(file);
        errors = std::move(s.errors);
        built = errors.empty();
    }
    built = built && !is_template;
    if (built) world_.step(1.0f / 60);
    // Fixed before the loop adds to errors, so log lines are compared with the load's own problems
    // only, and an error that components log twice is listed twice.
    const size_t loaded = errors.size();
    const auto& lines = world_.log().lines();
    for (size_t i = mark; i < lines.size(); ++i) {
        if (lines[i].level != LogLevel::Error) continue;
        bool known = false;  // the load's own problems are logged as well
        for (size_t k = 0; k < loaded && !known; ++k) known = errors[k].text() == lines[i].text;
        if (!known) errors.push_back({label, "", "", lines[i].text});
    }
    world_.clear();
    return errors;
}

// For callers that only want the template: problems go to the log, and null means it could not be
// loaded. The result is the shared, cached template, so make an instance of it instead of changing
// it.
GameObject* load_template(World& world, std::string_view content_path) {
    std::vector<LoadError> errors;
    GameObject* t = world.subsystem<Assets>().load_template(content_path, &errors);
    for (auto& e : errors) world.log().error(e.text());
    return t;
}

std::vector<LoadError> set_field_from_json(Component& c, const std::string& field, const nlohmann::json& value,
                                           const std::string& label) {
    // The label takes the place of a file name in messages.
    FileBuilder b(c.world().subsystem<Assets>(), label, false);
    b.set_live_field(c, field, value);
    // errors is a member of the local builder, so a plain return would copy it.
    return std::move(b.errors);
}

}  // namespace tg
