// Hooks the building tools into loading: templates with construction records are generated as they
// load (so a respawn or a spawned vehicle gets its running gear), and a scene's own objects are
// generated in the edit phase before play begins.
#include "game/vehicle/build/running_gear_builder.h"
#include "game/vehicle/track/Create_Records.h"
#include "game/vehicle/track/Wall_Builder_CS.h"
#include "platform/scene/scene_loader.h"
#include "platform/world/world.h"

namespace tg {
namespace {

bool needs_tools(const GameObject& top) {
    return has_construction_records(top) || top.get_in_children<Wall_Builder_CS>(true) != nullptr;
}

bool prepare_template(GameObject& top) { return !needs_tools(top) || generate_running_gear(top); }

void prepare_scene(World&, const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots)
        if (r->alive() && needs_tools(*r)) generate_running_gear(*r);
}

bool is_record(const Component& c) {
    return dynamic_cast<const Construction_Record*>(&c) || dynamic_cast<const Wall_Builder_CS*>(&c);
}

[[maybe_unused]] const bool registered = register_template_preparer(&prepare_template) &&
                                         register_scene_preparer(&prepare_scene) && register_record_test(&is_record);

}  // namespace
}  // namespace tg
