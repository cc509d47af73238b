#pragma once
// Construction record of a turret base: the part's meshes, materials and placement, and the damage
// settings the building tools give the turret's damage component.
#include "game/vehicle/turret/Turret_Part_Record.h"

namespace tg {

class Turret_Base_CS : public Turret_Part_Record {
public:
    bool Coming_Off = true;
    float Turret_Mass = 200;
    Ref<GameObject> Damage_Effect_Object;  // an object template
};

}  // namespace tg
