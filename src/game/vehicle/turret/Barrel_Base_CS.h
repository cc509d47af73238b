#pragma once
// Construction record of a barrel. Besides the building data it carries the barrel type, which it
// hands to the recoil and the shell generators below it when it is created in a running game, so a
// built template keeps this record (the other turret records are left out of it).
#include "game/vehicle/turret/Turret_Part_Record.h"
#include "platform/math/mathf.h"

namespace tg {

class Barrel_Base_CS : public Turret_Part_Record {
public:
    int Barrel_Type = 0;  // 0 every shot, 1 or 2 only shots announced with that direction number

    Barrel_Base_CS() {
        Durability = kInfinity;
        Sub_Durability = 100000;
    }

protected:
    void on_play_created() override;
};

}  // namespace tg
