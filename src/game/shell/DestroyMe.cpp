/*
 * Shows the canvas if one is set; the object's removal is scheduled either way.
 */
#include "game/shell/DestroyMe.h"

#include "platform/world/world.h"

namespace tg {

void DestroyMe::on_create() {
    if (GameObject* canvas = delayCanvas.get()) canvas->set_active(true);
    world().destroy(object(), 4);
}

TG_COMPONENT(DestroyMe, "DestroyMe") { t.field("delayCanvas", &DestroyMe::delayCanvas); }

}  // namespace tg
