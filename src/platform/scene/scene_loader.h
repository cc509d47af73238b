#pragma once
// Scene and template files. A file is JSON: a tree of objects with their components and the values of
// their declared fields, references by path inside the file, and template instances with overrides.
// Loading is all or nothing: a file with any problem builds nothing and reports every problem with
// the file, the object path and the field. The format is described in docs/scene-format.md.
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/scene/content_path.h"
#include "platform/world/subsystem.h"

namespace tg {

class World;
class GameObject;
class Component;
struct AssetType;

// Limits that keep bad content from exhausting the stack or the memory; real scenes stay far below
// them (a vehicle nests about 15 levels and a large scene has some thousands of objects).
// Objects nest at most this many levels, counted from the scene root through template instances.
constexpr int kMaxObjectDepth = 1000;
// One load (a scene file, or a template with every template it instances) creates at most this many
// objects and components; an instance is counted before it is copied.
constexpr size_t kMaxObjectsPerLoad = 250'000;
constexpr size_t kMaxComponentsPerLoad = 1'000'000;
// A file lists at most this many problems.
constexpr size_t kMaxLoadErrors = 1000;

struct LoadError {
    std::string file;
    std::string object;  // path of the object in the file; empty for the file itself
    std::string field;   // "Type.Field", or a key of the object
    std::string message;
    std::string text() const;
};

struct SceneSettings {
    std::string name;
    uint64_t seed = 1;
    bool has_seed = false;
};

struct SceneLoad {
    std::vector<GameObject*> roots;     // the objects the file made at the scene root
    std::vector<GameObject*> authored;  // those of them that are not template instances
    SceneSettings settings;
    std::vector<LoadError> errors;
    bool ok() const { return errors.empty(); }
};

// Owns the loaded templates and assets of the current scene; a scene change drops them.
class Assets : public Subsystem {
public:
    explicit Assets(World& world);
    ~Assets() override;
    int priority() const override { return -200; }
    void before_clear() override;

    ContentRoots& content() { return content_; }

    // A template by content path, loaded once into a root outside the scene. Null when the path is
    // refused, the file is missing or bad, or it is not a template; `errors` then tells why.
    GameObject* load_template(std::string_view content_path, std::vector<LoadError>* errors = nullptr);
    std::shared_ptr<void> load_asset(const AssetType& type, std::string_view ref, std::string& error);
    // The reference an asset was loaded from, for dumps; empty for assets made by code.
    std::string asset_ref(const void* asset) const;

    // Builds a scene file's objects into the world (the caller decides the edit phase).
    SceneLoad load_scene_file(const std::filesystem::path& file);
    // Reads a scene or template file and reports every problem without keeping anything.
    std::vector<LoadError> check_file(const std::filesystem::path& file);

    World& world() { return world_; }

    struct TemplateSize {
        size_t objects = 0, components = 0;
        int height = 0;  // levels of objects, 1 for a template without children
    };
    TemplateSize template_size(const std::string& content_path) const;

private:
    friend class FileBuilder;
    friend class LoadScope;
    struct Budget {
        int scopes = 0;
        size_t objects = 0, components = 0;
        bool exceeded = false;
        std::string file;   // the file the load began with
        std::string chain;  // the template chain that went over the limit
    };
    // False (and the budget marked spent) when creating this much more would pass a limit.
    bool take_objects(size_t objects, size_t components, const std::string& instanced = {});
    std::string budget_message() const;
    Budget budget_;
    std::unordered_map<std::string, TemplateSize> template_sizes_;
    World& world_;
    ContentRoots content_;
    std::unordered_map<std::string, GameObject*> templates_;
    std::unordered_map<std::string, std::shared_ptr<void>> assets_;  // "kind:ref"
    std::unordered_map<const void*, std::string> asset_refs_;
    std::vector<std::string> loading_;  // templates being loaded, to catch one that includes itself
};

// Loaders for asset kinds whose type lives in a module the core cannot see (meshes and materials come
// from the renderer). Registered once per process from static initialisers; a registered loader wins
// over the asset type's own.
using AssetLoader = std::shared_ptr<void> (*)(World& world, std::string_view ref, std::string& error);
bool register_asset_loader(std::string kind, AssetLoader loader);

// Building tools that turn authoring records into the objects play needs. A template preparer runs on
// every template right after it loads (so respawns and spawns get the built form); a scene preparer
// runs on a freshly loaded scene in the edit phase, on the roots the file made itself (instances of
// templates are already prepared). Registered from static initialisers by the modules that own them.
using TemplatePreparer = bool (*)(GameObject& template_top);
using ScenePreparer = void (*)(World& world, const std::vector<GameObject*>& roots);
bool register_template_preparer(TemplatePreparer p);
// Tells the authoring records the building tools read from the other components: an override of a
// record on a template instance makes the tools run again on that instance.
using RecordTest = bool (*)(const Component& c);
bool register_record_test(RecordTest test);
bool is_authoring_record(const Component& c);
bool register_scene_preparer(ScenePreparer p);
const std::vector<ScenePreparer>& scene_preparers();

// Sets one declared field (or "enabled") of a live component from JSON through the same checks as a
// file; the problems name `label` as their file.
std::vector<LoadError> set_field_from_json(Component& c, const std::string& field, const nlohmann::json& value,
                                           const std::string& label);

// Loads a template through the world's assets; logs the problems and returns null when it fails.
GameObject* load_template(World& world, std::string_view content_path);

}  // namespace tg
