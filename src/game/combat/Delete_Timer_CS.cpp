/*
 * Schedules its object's destruction once, at start; NaN counts as a zero delay, and positive
 * infinity schedules nothing.
 */
#include "game/combat/Delete_Timer_CS.h"

#include <cmath>

#include "platform/world/world.h"

namespace tg {

void Delete_Timer_CS::on_start() {
    if (std::isinf(Count) && Count > 0) return;
    world().destroy(object(), std::isnan(Count) ? 0 : Count);
}

TG_COMPONENT(Delete_Timer_CS, "Delete_Timer_CS") { t.field("Count", &Delete_Timer_CS::Count); }

}  // namespace tg
