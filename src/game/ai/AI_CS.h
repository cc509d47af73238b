#pragma once
// The driver and commander of a computer-controlled vehicle, on its own object directly below the hull.
// At start it copies its settings from the scenario event or the vehicle identity, finds its eye and
// introduces itself with Get_AI; the scene controller tests its sight and gives it targets.
#include <string>

#include "game/core/Computer_Driver.h"
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

struct AI_Settings;

class AI_CS : public Computer_Driver {
public:
    float OpenFire_Distance = 512;
    std::string Tank_Name;
    Ref<GameObject> Eye_Transform;
    float WayPoint_Radius = 5;
    float Min_Turn_Angle = 1;
    float Pivot_Turn_Angle = 60;
    float Slow_Turn_Angle = 15;
    float Min_Turn_Rate = 0.1f;
    float Max_Turn_Rate = 1;
    float Min_Speed_Rate = 0.3f;
    float Max_Speed_Rate = 1;
    float Stuck_Count = 3;
    bool Direct_Fire = true;
    float Fire_Angle = 2;
    float Fire_Count = 0.5f;
    int Bullet_Type = 0;

    // Public state (the drive orders and the sight state are Computer_Driver's)
    Ref<GameObject> Target_Root_Transform;
    float Target_Distance = 0;
    bool Approach_Flag = false;
    float AI_Upper_Offset = 0;
    float AI_Lower_Offset = 0;
    bool Can_Aim = false;
    int Action_Type = 0;
    float Losing_Count = 0;

    void on_start() override;

    // Whether the eye sees that vehicle now: a ray towards its aim point that hits any part of it.
    bool RayCast_Check(const TankPropPtr& targetTankProp) override;
    void Set_Target(const TankPropPtr& targetTankProp) override;
    void MainBodyBroken_Linkage();

    GameObject* target() const { return targetTransform.get(); }

private:
    void Variables_Settings();
    void Take_Settings(const AI_Settings& s);
    void Lost_Target();

    Ref<GameObject> wayPointPack;
    int patrolType = 1;
    Ref<GameObject> followTarget;
    float approachDistance = 256;
    float lostCount = 20;
    bool faceEnemy = false;
    float faceOffestAngle = 0;
    Ref<GameObject> aiStateText;
    Ref<GameObject> mainTransform;
    Vec3 initialPos;
    Ref<GameObject> targetTransform;
    float searchingCount = 0;
    float setDestCount = 0;
    bool isStaying = false;
};

}  // namespace tg
