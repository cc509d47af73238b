/*
 * Lifts the object by 0.2 on each call and books the next call by its handler name.
 */
#include "game/shell/ScrollSnow.h"

#include "platform/world/world.h"

namespace tg {

void ScrollSnow::produceJerk() {
    const Vec3 p = object().position();
    object().set_position(Vec3{p.x, p.y + 0.2f, p.z});
    invoke("produceJerk", 2);
}

TG_COMPONENT(ScrollSnow, "ScrollSnow") { t.handler<&ScrollSnow::produceJerk>("produceJerk"); }

}  // namespace tg
