/*
 * In play the subclass hook runs before the record is destroyed; otherwise nothing happens.
 */
#include "game/vehicle/turret/Turret_Part_Record.h"

#include "platform/world/world.h"

namespace tg {

void Turret_Part_Record::on_create() {
    if (!world().is_playing()) return;
    on_play_created();
    world().destroy_now(*this);
}

}  // namespace tg
