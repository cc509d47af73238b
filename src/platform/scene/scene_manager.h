#pragma once
// The game's scene list: scenes by number and by name, loaded at the end of the frame. The list is
// content/scenes.json: {"scenes": [{"name": "...", "file": "scenes/....json"}, ...]}, numbered from 0
// in that order.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/scene_loader.h"
#include "platform/world/subsystem.h"

namespace tg {

struct SceneEntry {
    std::string name;
    std::string file;  // content path
};

class SceneManager : public Subsystem {
public:
    explicit SceneManager(World& world);
    int priority() const override { return -190; }

    // Reads the scene list; false (and the problems in the log) when it is missing or bad.
    bool read_list(std::string_view content_path = "scenes.json");
    const std::vector<SceneEntry>& scenes() const { return scenes_; }
    std::optional<SceneEntry> find(std::string_view name_or_number) const;

    // Loads at once, replacing the scene: the objects are built in the edit phase, then `prepare`
    // (the building tools) runs on them, then play begins for the whole tree. All or nothing.
    SceneLoad load_now(const std::filesystem::path& file);
    // Replaces the scene at the end of this frame.
    bool load_scene(std::string_view name_or_number);
    bool load_scene(int number);
    void reload_active_scene();
    const std::string& active_scene_name() const;

    // Called on every freshly built scene before play begins (the building tools hook in here).
    std::vector<void (*)(World&)> prepare;
    // A seed from the command line wins over the scene's own.
    std::optional<uint64_t> seed_override;

    // What the player chose in one scene for the scenes after it (the vehicle picked in the showroom):
    // named values that outlive scene changes until they are set again. An instance in a scene file
    // that names a choice (`"choice": "Player_Vehicle"`) is made from the template the choice holds.
    void set_choice(const std::string& name, std::string value);
    // Null while nothing was chosen under that name.
    const std::string* choice(std::string_view name) const;

private:
    World& world_;
    std::vector<SceneEntry> scenes_;
    std::filesystem::path active_file_;
    std::map<std::string, std::string, std::less<>> choices_;
};

// Shorthands for components.
bool load_scene(World& world, std::string_view name_or_number);
void reload_active_scene(World& world);

}  // namespace tg
