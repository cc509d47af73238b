#pragma once
// The messages between a gun and its barrels' recoil and shell generators, and the turret's end as the
// damage model announces it. The firing and the recoil live in the turret module above this one.
#include "game/vehicle/hull/vehicle_messages.h"  // TurretBroken_Linkage
#include "platform/world/message.h"

namespace tg::msg {

// A shot, with its direction number (1 or 2): barrels of type 0 or of that number take part.
TG_MESSAGE(Fire_Linkage, int);
// A barrel's construction record hands its barrel type to the recoil and the generators below it.
TG_MESSAGE(Set_Barrel_Type, int);
// The turret assembly of a turret mounted on another turret marks the turret's damage part.
TG_MESSAGE(Set_ChildTurret, void);

}  // namespace tg::msg
