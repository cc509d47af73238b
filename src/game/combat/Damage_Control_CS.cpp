#include "game/combat/Damage_Control_CS.h"

namespace tg {

// Until the damage model is in, every part shrugs off every hit.
bool Damage_Control_CS::Breaker(float /*hitEnergy*/) { return false; }

TG_COMPONENT(Damage_Control_CS, "Damage_Control_CS") {
    using D = Damage_Control_CS;
    t.field("Type", &D::Type);
    t.field("Mass", &D::Mass);
    t.field("Direction", &D::Direction);
    t.field("Durability", &D::Durability);
    t.field("Sub_Durability", &D::Sub_Durability);
    t.field("Trouble_Time", &D::Trouble_Time);
    t.field("Coming_Off", &D::Coming_Off);
    t.field("Damage_Effect_Object", &D::Damage_Effect_Object);
    t.field("Trouble_Effect_Object", &D::Trouble_Effect_Object);
    t.field("Turret_Number", &D::Turret_Number);
    t.field("Linked_Transform", &D::Linked_Transform);
}

}  // namespace tg
