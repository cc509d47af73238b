#pragma once
// The scene controller's record of one registered vehicle. One record per vehicle, shared by the
// controller's friend or foe list and by the vehicle's identity component; a respawn refreshes the same
// record so that everybody holding it sees the new hull.
#include <memory>

#include "platform/world/ref.h"

namespace tg {

class GameObject;
class Tank_ID_Control_CS;
class MainBody_Setting_CS;
class Computer_Driver;

class TankProp {
public:
    Ref<Tank_ID_Control_CS> topScript;
    // The first hull settings component in the vehicle's tree; its object is the hull, from whose
    // position every distance to the vehicle is measured.
    Ref<MainBody_Setting_CS> bodyScript;
    Ref<GameObject> bodyTransform;
    // Empty for vehicles that only the player drives.
    Ref<Computer_Driver> aiScript;
};

using TankPropPtr = std::shared_ptr<TankProp>;

}  // namespace tg
