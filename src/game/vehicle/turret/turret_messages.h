#pragma once
// The messages inside a turret: its assembly is complete, and the traverse telling the gun to follow
// the aim point or to return to the front.
#include "platform/world/message.h"

namespace tg::msg {

// The turret hierarchy is in place: the traverse, elevation, firing and recoil take their references.
TG_MESSAGE(Complete_Turret, void);
// Follow the aim point: true for the ballistic angle (lock-on), false for the line of sight.
TG_MESSAGE(Start_Tracking, bool);
TG_MESSAGE(Stop_Tracking, void);

}  // namespace tg::msg
