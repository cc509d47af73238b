/*
 * Registers the shared part and damage fields for a cannon base, adding none.
 */
#include "game/vehicle/turret/Cannon_Base_CS.h"

namespace tg {

TG_COMPONENT(Cannon_Base_CS, "Cannon_Base_CS") {
    Turret_Part_Record::describe_part(t);
    Turret_Part_Record::describe_damage(t);
}

}  // namespace tg
