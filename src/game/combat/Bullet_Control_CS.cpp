#include "game/combat/Bullet_Control_CS.h"

namespace tg {

TG_COMPONENT(Bullet_Control_CS, "Bullet_Control_CS") {
    using B = Bullet_Control_CS;
    t.field("Type", &B::Type);
    t.field("Delete_Time", &B::Delete_Time);
    t.field("Explosion_Force", &B::Explosion_Force);
    t.field("Explosion_Radius", &B::Explosion_Radius);
    t.field("Impact_Object", &B::Impact_Object);
    t.field("Ricochet_Object", &B::Ricochet_Object);
    t.field("Explosion_Object", &B::Explosion_Object);
    t.field("Attack_Multiplier", &B::Attack_Multiplier);
    t.field("Debug_Flag", &B::Debug_Flag);
}

}  // namespace tg
