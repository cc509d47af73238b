/*
 * Turns a button press or a timer into a scene load. Both entry points call `Keep_Choice` before
 * `load_scene`, so the showroom's selection is read and stored before the change is requested.
 */
#include "game/shell/SceneChangerManager.h"

#include "game/shell/CarRotate.h"
#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {

void SceneChangerManager::on_start() {
    // The delayed call goes by name, so the string has to match the handler registered below.
    if (isAutoNext) invoke("SceneChanger", autoNextTime);
}

void SceneChangerManager::SceneChanger() {
    Keep_Choice();
    load_scene(world(), std::to_string(sceneNumber));
}

void SceneChangerManager::SceneChangerWithValue(int sceneValue) {
    Keep_Choice();
    load_scene(world(), std::to_string(sceneValue));
}

// Does nothing without a showroom or with an empty `choiceName`, so a plain scene button uses the
// same path and the load still follows.
void SceneChangerManager::Keep_Choice() {
    const CarRotate* room = showroom.get();
    if (!room || choiceName.empty()) return;
    const std::string vehicle = room->selected_vehicle();
    if (vehicle.empty()) return;  // a model that names no template leaves the last choice as it was
    world().subsystem<SceneManager>().set_choice(choiceName, vehicle);
    world().log().info(choiceName + ": " + vehicle);
}

TG_COMPONENT(SceneChangerManager, "SceneChangerManager") {
    t.field("sceneNumber", &SceneChangerManager::sceneNumber);
    t.field("isAutoNext", &SceneChangerManager::isAutoNext);
    t.field("autoNextTime", &SceneChangerManager::autoNextTime);
    t.field("showroom", &SceneChangerManager::showroom);
    t.field("choiceName", &SceneChangerManager::choiceName);
    t.handler<&SceneChangerManager::SceneChanger>("SceneChanger");
    t.handler<&SceneChangerManager::SceneChangerWithValue>("SceneChangerWithValue");
}

}  // namespace tg
