#pragma once
// Decides when a gun fires. On a shot it broadcasts Fire_Linkage with the shot's direction number down
// the gun (or the whole turret with Karl_Flag), pushes the hull back with an impulse at the gun's pivot
// and reloads. Player schemes fire while their fire control is held; the AI fires when it has a visible
// target in range, the turret and the gun are on target and its aiming time has passed. Under AI
// control it also keeps the AI's permission to aim up to date from a line-of-fire ray.
#include "game/combat/Trouble_Receiver.h"
#include "game/vehicle/hull/vehicle_codes.h"

namespace tg {

class AI_CS;
class Cannon_Vertical_CS;
class Drive_Orders;
class RigidBody;
class Turret_Horizontal_CS;

class Cannon_Fire_CS : public Trouble_Receiver {
public:
    float Reload_Time = 2;
    float Recoil_Force = 5000;
    bool AI_Reference = true;
    bool Karl_Flag = false;

    static constexpr int kLayerMask = kRayMask;

    void on_update() override;

    // Message handlers
    void Complete_Turret();
    void Set_Input_Type(int type) { inputType = type; }
    void Set_Tank_ID(int id) { myID = id; }
    void Receive_Current_ID(int id) { isCurrent = id == myID || inputType == input_type::kAI; }
    void Get_AI(Ref<Drive_Orders> ai);
    void TurretBroken_Linkage();

    // One shot, whatever the scheme: the fire message, the recoil impulse and the reload.
    void Fire();

    int direction() const { return direction_; }
    bool is_reloaded() const { return isReloaded; }
    bool is_current() const { return isCurrent; }
    float aiming_count() const { return aimingCount; }
    float waiting_count() const { return waitingCount; }

private:
    void KeyBoard_Input();
    void Stick_Input();
    void Trigger_Input();
    void Mouse_Input();
    void AI_Input();
    void AI_Set_Can_Aim();
    bool AI_Cast_Ray();
    void AI_Fire_Process();
    Routine Reload();
    bool Ready() const { return isReloaded && !isTrouble; }

    Ref<RigidBody> mainRigidbody;
    Ref<GameObject> thisTransform;
    int direction_ = 1;
    bool isReloaded = true;
    Ref<Turret_Horizontal_CS> turretScript;
    Ref<Cannon_Vertical_CS> cannonScript;
    Ref<AI_CS> aiScript;
    Ref<GameObject> generatorTransform;
    float castRayCount = 0;
    int layerMask = kLayerMask;
    float aimingCount = 0;
    float waitingCount = 0;
    bool isCurrent = false;
    int myID = 0;
    int inputType = input_type::kMouse;
    bool completed = false;
};

}  // namespace tg
