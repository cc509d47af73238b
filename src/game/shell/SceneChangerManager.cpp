#include "game/shell/SceneChangerManager.h"

#include "platform/scene/scene_manager.h"
#include "platform/world/world.h"

namespace tg {

void SceneChangerManager::on_start() {
    if (isAutoNext) invoke("SceneChanger", autoNextTime);
}

void SceneChangerManager::SceneChanger() { load_scene(world(), std::to_string(sceneNumber)); }

void SceneChangerManager::SceneChangerWithValue(int sceneValue) { load_scene(world(), std::to_string(sceneValue)); }

TG_COMPONENT(SceneChangerManager, "SceneChangerManager") {
    t.field("sceneNumber", &SceneChangerManager::sceneNumber);
    t.field("isAutoNext", &SceneChangerManager::isAutoNext);
    t.field("autoNextTime", &SceneChangerManager::autoNextTime);
    t.handler<&SceneChangerManager::SceneChanger>("SceneChanger");
    t.handler<&SceneChangerManager::SceneChangerWithValue>("SceneChangerWithValue");
}

}  // namespace tg
