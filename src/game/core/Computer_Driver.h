#pragma once
// What the scene controller and a vehicle's identity need of the vehicle's computer driver: whether
// it looks for targets, its sight test, and taking a target. The driver itself (AI_CS) lives in the
// ai module above this one and derives from this.
#include "game/core/TankProp.h"
#include "game/vehicle/hull/Drive_Orders.h"

namespace tg {

class Computer_Driver : public Drive_Orders {
public:
    bool No_Attack = false;
    float Visibility_Radius = 512;
    bool Detect_Flag = false;  // a target is in sight

    // Whether the driver's eye sees that vehicle now.
    virtual bool RayCast_Check(const TankPropPtr& targetTankProp) = 0;
    virtual void Set_Target(const TankPropPtr& targetTankProp) = 0;
};

TG_COMPONENT_INTERFACE(Computer_Driver);

}  // namespace tg
