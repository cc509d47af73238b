#pragma once
// The behaviour of a flying shell. The shell generator and the artillery barrage add it to every shell
// they create and fill in its fields.
#include "platform/world/component.h"

namespace tg {

class Bullet_Control_CS : public Component {
public:
    static constexpr int kAP = 0;
    static constexpr int kHE = 1;

    int Type = kAP;
    float Delete_Time = 0;
    float Explosion_Force = 0;
    float Explosion_Radius = 0;
    Ref<GameObject> Impact_Object;     // an object template
    Ref<GameObject> Ricochet_Object;   // an object template
    Ref<GameObject> Explosion_Object;  // an object template
    float Attack_Multiplier = 1;
    bool Debug_Flag = false;
};

}  // namespace tg
