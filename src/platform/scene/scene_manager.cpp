/*
 * Turns a scene key into a loaded scene. The list file fills the entries, a key finds one, its
 * content path is resolved, and the world gets a change request whose callback runs the actual
 * load. A reload takes the same route from the file remembered after the last good load, without
 * the list. Problems go to the world's log.
 */
#include "platform/scene/scene_manager.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/world/text_file.h"
#include "platform/world/world.h"

namespace tg {

using nlohmann::json;

SceneManager::SceneManager(World& world) : world_(world) {}

bool SceneManager::read_list(std::string_view content_path) {
    std::string why;
    auto file = world_.subsystem<Assets>().content().resolve(content_path, why);
    if (!file) {
        world_.log().error("Scene list: " + why + ".");
        return false;
    }
    const auto text = read_text_file(*file);
    // The flags turn off exceptions, so bad text comes back as a discarded value, and let the list
    // contain comments.
    json j = json::parse(text.value_or(""), nullptr, false, true);
    if (j.is_discarded() || !j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        world_.log().error("Scene list " + std::string(content_path) + ": expected {\"scenes\": [...]}.");
        return false;
    }
    scenes_.clear();
    for (const json& e : j["scenes"]) {
        if (!e.is_object() || !e.contains("name") || !e.contains("file") || !e["name"].is_string() ||
            !e["file"].is_string()) {
            // Only accepted entries are in the list so far, so its size is the index of the bad
            // one, counted from 0.
            world_.log().error("Scene list " + std::string(content_path) + ": entry " + std::to_string(scenes_.size()) +
                               " needs \"name\" and \"file\".");
            return false;
        }
        scenes_.push_back({e["name"].get<std::string>(), e["file"].get<std::string>()});
    }
    return true;
}

std::optional<SceneEntry> SceneManager::find(std::string_view key) const {
    for (const auto& s : scenes_)
        if (s.name == key) return s;
    // Names are tried first, so a scene named "2" wins over the third entry. A number must use up
    // the whole key: "1x" finds nothing.
    int n = -1;
    auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    if (ec == std::errc() && p == key.data() + key.size() && n >= 0 && size_t(n) < scenes_.size())
        return scenes_[size_t(n)];
    return std::nullopt;
}

SceneLoad SceneManager::load_now(const std::filesystem::path& file) {
    world_.clear();
    world_.begin_edit();
    SceneLoad load = world_.subsystem<Assets>().load_scene_file(file);
    if (load.ok()) {
        world_.set_active_scene_name(load.settings.name);
        // The override beats the file's seed; with neither, the random state is left as it is.
        if (seed_override)
            world_.random().seed(*seed_override);
        else if (load.settings.has_seed)
            world_.random().seed(load.settings.seed);
        // Set only after a good load, so a reload returns to the last scene that was built.
        active_file_ = file;
        for (ScenePreparer fn : scene_preparers()) fn(world_, load.authored);
        for (auto* fn : prepare) fn(world_);
    }
    // Runs for a failed load too, so that each begin_edit has its end.
    world_.end_edit();
    for (const auto& e : load.errors) world_.log().error(e.text());
    return load;
}

bool SceneManager::load_scene(std::string_view key) {
    auto entry = find(key);
    if (!entry) {
        world_.log().error("There is no scene '" + std::string(key) + "' in the scene list.");
        return false;
    }
    std::string why;
    auto file = world_.subsystem<Assets>().content().resolve(entry->file, why);
    if (!file) {
        world_.log().error("Scene '" + entry->name + "': " + why + ".");
        return false;
    }
    const std::filesystem::path path = *file;
    // The callback runs after this call has returned, so it holds its own copy of the path.
    world_.request_scene_change(entry->name, [this, path](World&) { load_now(path); });
    return true;
}

// Goes through the same key lookup, so a scene whose name is that number comes first.
bool SceneManager::load_scene(int number) { return number >= 0 && load_scene(std::to_string(number)); }

void SceneManager::reload_active_scene() {
    if (active_file_.empty()) {
        world_.log().warning("There is no active scene to reload.");
        return;
    }
    const std::filesystem::path path = active_file_;
    world_.request_scene_change(world_.active_scene_name(), [this, path](World&) { load_now(path); });
}

void SceneManager::set_choice(const std::string& name, std::string value) { choices_[name] = std::move(value); }

const std::string* SceneManager::choice(std::string_view name) const {
    auto it = choices_.find(name);
    return it == choices_.end() ? nullptr : &it->second;
}

const std::string& SceneManager::active_scene_name() const { return world_.active_scene_name(); }

bool load_scene(World& world, std::string_view key) {
    auto& sm = world.subsystem<SceneManager>();
    // The list is read on first use; if that fails, the lookup below reports the unknown scene.
    if (sm.scenes().empty()) sm.read_list();
    return sm.load_scene(key);
}

void reload_active_scene(World& world) { world.subsystem<SceneManager>().reload_active_scene(); }

}  // namespace tg
