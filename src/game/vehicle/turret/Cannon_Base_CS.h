#pragma once
// Construction record of a cannon base (the gun's pivot and mantlet).
#include "game/vehicle/turret/Turret_Part_Record.h"

namespace tg {

class Cannon_Base_CS : public Turret_Part_Record {
public:
    Cannon_Base_CS() {
        Durability = 150000;
        Sub_Durability = 100000;
    }
};

}  // namespace tg
