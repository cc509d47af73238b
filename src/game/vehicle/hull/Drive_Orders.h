#pragma once
// The orders a computer driver gives its vehicle, read by the drive control and the steered wheels in
// place of the player's input. The driver (AI_CS) is this component and fills the orders; the drive
// side owns the type so that driving does not depend on the driver.
#include "platform/world/component.h"

namespace tg {

class Drive_Orders : public Component {
public:
    float Speed_Order = 0;  // forward positive
    float Turn_Order = 0;   // positive turns right
    // While set, Turn_Order is slowed to Slow_Turn_Rate of the turn; the steered wheels undo that.
    bool Slow_Turn_Flag = false;
    float Slow_Turn_Rate = 0.4f;
};

TG_COMPONENT_INTERFACE(Drive_Orders);

}  // namespace tg
