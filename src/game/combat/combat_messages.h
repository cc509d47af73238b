#pragma once
// The messages of the damage model and the effects: breakage passed from part to part, and the
// lifetime the damage model gives a trouble effect. The turret's end and the child-turret mark are
// with the gun's messages (gun_messages.h).
#include "platform/world/message.h"

namespace tg::msg {

// From an armour collider to the part it protects, when it is penetrated.
TG_MESSAGE(Penetration, void);
// Down a turret base, when its cannon or barrel is penetrated: the turret part breaks.
TG_MESSAGE(Turret_Broken, void);
// To the hull, when one of its turrets (not a child turret) breaks.
TG_MESSAGE(Reduce_Turret_Number, void);
// To a new trouble effect: the seconds until it removes itself. A receiver is required.
TG_MESSAGE(Set_Delete_Count, float);

}  // namespace tg::msg
