/*
 * Registers the settings of a turret base by name, placing its own fields around the groups shared
 * through Turret_Part_Record.
 */
#include "game/vehicle/turret/Turret_Base_CS.h"

namespace tg {

TG_COMPONENT(Turret_Base_CS, "Turret_Base_CS") {
    using R = Turret_Base_CS;
    Turret_Part_Record::describe_part(t);
    t.field("Coming_Off", &R::Coming_Off);
    t.field("Turret_Mass", &R::Turret_Mass);
    Turret_Part_Record::describe_damage(t);
    t.field("Damage_Effect_Object", &R::Damage_Effect_Object);
}

}  // namespace tg
