#include "game/vehicle/turret/Barrel_Base_CS.h"

#include "platform/world/world.h"

namespace tg {

void Barrel_Base_CS::on_play_created() { world().broadcast(object(), "Set_Barrel_Type", Payload(Barrel_Type)); }

TG_COMPONENT(Barrel_Base_CS, "Barrel_Base_CS") {
    Turret_Part_Record::describe_part(t);
    Turret_Part_Record::describe_damage(t);
    t.field("Barrel_Type", &Barrel_Base_CS::Barrel_Type);
}

}  // namespace tg
