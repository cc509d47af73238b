#pragma once
// The driver and commander of a computer-controlled vehicle, on its own object directly below the hull.
//
// Each frame it decides where to drive (patrol waypoints, follow a leader or chase its target), turns
// that point into a drive order and a turn order for the drive control and the steering, searches for
// its target once a second and tells the turret to lock on or let go. Paths come from the navigation
// agent on its object, which only plans: the hull's own motion is what moves the AI object.
#include <string>
#include <vector>

#include "game/core/Computer_Driver.h"
#include "platform/math/vec.h"
#include "platform/world/component.h"

namespace tg {

class AI_Hand_CS;
class Event_Controller_CS;
class NavAgent;
struct AI_Settings;

// No_Attack, Visibility_Radius and Detect_Flag are the scene controller's view of the driver
// (Computer_Driver); Speed_Order, Turn_Order, Slow_Turn_Flag and Slow_Turn_Rate the drive's (Drive_Orders).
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

    // Outputs, read by the turret, gun, firing and display.
    Ref<GameObject> Target_Root_Transform;
    float Target_Distance = 0;
    bool Approach_Flag = false;
    float AI_Upper_Offset = 0;
    float AI_Lower_Offset = 0;
    bool Can_Aim = false;  // written by the firing: the gun has a clear shot
    int Action_Type = 0;   // 0 patrol or follow, 1 attack
    float Losing_Count = 0;

    static constexpr float kFollowRefresh = 2;
    static constexpr float kChaseRefresh = 5;
    static constexpr float kObstacleLife = 20;

    void on_start() override;
    void on_update() override;

    // Whether the eye sees that vehicle now: a ray towards its aim point that hits any part of it.
    bool RayCast_Check(const TankPropPtr& targetTankProp) override;
    void Set_Target(const TankPropPtr& targetTankProp) override;
    void MainBodyBroken_Linkage();
    // Called by the contact sensor after a long contact.
    void Escape_Stuck();
    // A scenario event hands this AI new settings; it drops any target and patrols or follows anew.
    void Change_AI_Settings(Event_Controller_CS* eventScript);

    // The AI state label's text: "<name> = Search", " = Attack", " = Lost : <n>".
    std::string State_Label() const;

    // Read access for the display, the firing and tests.
    GameObject* target() const { return targetTransform.get(); }
    GameObject* follow_transform() const { return followTransform.get(); }
    bool is_staying() const { return isStaying; }
    bool obstacle_in_place() const { return obstacleFlag; }
    int next_waypoint() const { return nextWayPoint; }
    const std::vector<Vec3>& waypoints() const { return wayPoints; }
    Vec3 look_pos() const { return lookPos; }
    NavAgent* agent() const { return thisAgent.get(); }
    AI_Hand_CS* hand() const { return handScript.get(); }
    // How often the work that costs something has been done (searches, sight rays, path destinations).
    struct Counters {
        int searches = 0;
        int sight_rays = 0;
        int destinations = 0;
        int escapes = 0;
        int obstacles = 0;
    };
    const Counters& counters() const { return counters_; }

private:
    void Variables_Settings();
    void Take_Settings(const AI_Settings& s);
    void Check_Settings();
    void Set_WayPoint();
    void Get_Follow_Transform();
    void Update_Next_WayPoint();
    void WayPoint_Mode();
    void Follow_Mode();
    void Chase_Mode();
    void Auto_Drive();
    void Search();
    void Lost_Target();
    Routine Obstacle_Timer();

    void Set_Destination(Vec3 point);
    Vec3 Current_WayPoint();
    Vec3 Aim_Point() const;
    bool Sight_Ray(Vec3 aim, GameObject* targetRoot);
    void Restore_Placement();

    Ref<GameObject> wayPointPack;
    int patrolType = 1;
    Ref<GameObject> followTarget;
    float approachDistance = 256;
    float lostCount = 20;
    bool faceEnemy = false;
    float faceOffestAngle = 0;
    Ref<GameObject> aiStateText;
    Ref<GameObject> mainTransform;
    Ref<NavAgent> thisAgent;
    Vec3 initialPos;
    std::vector<Vec3> wayPoints;
    Vec3 lookPos{0, 0, 0};
    Ref<GameObject> followTransform;
    float followDist = 15;
    Ref<GameObject> targetTransform;
    int nextWayPoint = -1;
    int wayPointStep = 1;
    float searchingCount = 0;
    float setDestCount = 0;
    bool isStaying = false;
    bool obstacleFlag = false;
    Ref<AI_Hand_CS> handScript;
    Counters counters_;
};

}  // namespace tg
