#pragma once
// The messages of a vehicle's identity and of the scene around the vehicles.
#include "platform/world/message.h"

namespace tg::msg {

// Routines of the vehicle's identity after its hull is destroyed.
TG_MESSAGE(Auto_ReSpawn, void);
TG_MESSAGE(Remove_Tank, float);  // the seconds until the vehicle is removed
// To the object that carries a computer driver's state label, when its vehicle is destroyed.
TG_MESSAGE(Dead, void, Handled::Later);

}  // namespace tg::msg
