/*
 * Broadcasts the barrel type from the barrel's own object on creation in play, and registers it
 * beside the shared part and damage fields.
 */
#include "game/vehicle/turret/Barrel_Base_CS.h"

#include "game/combat/gun_messages.h"
#include "platform/world/world.h"

namespace tg {

void Barrel_Base_CS::on_play_created() { world().broadcast(object(), msg::Set_Barrel_Type, Barrel_Type); }

TG_COMPONENT(Barrel_Base_CS, "Barrel_Base_CS") {
    Turret_Part_Record::describe_part(t);
    Turret_Part_Record::describe_damage(t);
    t.field("Barrel_Type", &Barrel_Base_CS::Barrel_Type);
}

}  // namespace tg
