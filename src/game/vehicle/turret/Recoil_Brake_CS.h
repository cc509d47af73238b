#pragma once
// The visible barrel recoil: on a shot its barrel takes part in, it slides its object back along its
// local Z axis and returns it over a fixed time. A shot that comes while the barrel still moves is not
// shown on it.
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class Recoil_Brake_CS : public Component {
public:
    float Recoil_Time = 0.25f;
    float Return_Time = 0.45f;
    float Recoil_Length = 0.2f;

    static constexpr float HALF_PI = 1.5707963705062866f;

    // Message handlers
    void Complete_Turret();
    void Set_Barrel_Type(int type) { barrelType = type; }
    void Fire_Linkage(int direction);
    void TurretBroken_Linkage();

    int barrel_type() const { return barrelType; }
    bool is_ready() const { return isReady; }
    Vec3 initial_position() const { return initialPos; }

private:
    Routine Recoil_Brake();

    int barrelType = 0;
    bool isReady = true;
    Ref<GameObject> thisTransform;
    Vec3 initialPos;
};

}  // namespace tg
