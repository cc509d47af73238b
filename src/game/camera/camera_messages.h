#pragma once
// The messages between the cameras and the vehicle they ride on or watch.
#include "game/vehicle/hull/vehicle_messages.h"  // TurretBroken_Linkage
#include "platform/world/message.h"

namespace tg::msg {

// From the orbit camera to its look-at point (its parent) when it enters or leaves first-person view:
// true for third-person.
TG_MESSAGE(Switch_View, bool);
// From the remote camera, down the current vehicle's hull: true while the remote camera is chosen.
TG_MESSAGE(Switch_Camera, bool);

}  // namespace tg::msg
