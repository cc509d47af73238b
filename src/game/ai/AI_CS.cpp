#include "game/ai/AI_CS.h"

#include "game/core/game_messages.h"
#include "game/vehicle/hull/vehicle_messages.h"
#include "game/core/Tank_ID_Control_CS.h"
#include "platform/world/world.h"
#include "platform/physics/physics.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"
#include "game/vehicle/hull/vehicle_codes.h"

namespace tg {

void AI_CS::on_start() {
    mainTransform = object().parent();
    Variables_Settings();
    if (!Eye_Transform) {
        GameObject* eye = nullptr;
        for (GameObject* c : object().children())
            if (c->name() == "AI_Eye") {
                eye = c;
                break;
            }
        if (eye) {
            Eye_Transform = eye;
        } else {
            world().log().error("'AI_Eye' can not be found. " + object().root().name());
            world().destroy(*this);
        }
    }
    initialPos = object().local_position();
    if (GameObject* hull = mainTransform.get()) world().broadcast(*hull, msg::Get_AI, this);
}

void AI_CS::Variables_Settings() {
    // A spawning event may already be gone; the identity component then holds what it gave.
    const auto* event = object().get_in_parent<Vehicle_Event>();
    if (event && event->OverWrite_Flag)
        Take_Settings(*event);
    else if (const auto* id = object().get_in_parent<Tank_ID_Control_CS>())
        Take_Settings(*id);
}

void AI_CS::Take_Settings(const AI_Settings& s) {
    wayPointPack = s.WayPoint_Pack;
    patrolType = s.Patrol_Type;
    followTarget = s.Follow_Target;
    No_Attack = s.No_Attack;
    Visibility_Radius = s.Visibility_Radius;
    approachDistance = s.Approach_Distance;
    OpenFire_Distance = s.OpenFire_Distance;
    lostCount = s.Lost_Count;
    faceEnemy = s.Face_Enemy;
    faceOffestAngle = s.Face_Offest_Angle;
    aiStateText = s.AI_State_Text;
    Tank_Name = s.Tank_Name;
}

bool AI_CS::RayCast_Check(const TankPropPtr& targetTankProp) {
    if (!targetTankProp) return false;
    GameObject* hull = targetTankProp->bodyTransform.get();
    GameObject* eye = Eye_Transform.get();
    if (!hull || !eye) return false;
    if (started()) object().set_local_position(initialPos);
    const float upper = targetTankProp->bodyScript ? targetTankProp->bodyScript->AI_Upper_Offset : 0.0f;
    const Vec3 aim = hull->position() + hull->up() * upper;
    const Vec3 from = eye->position();
    const Vec3 dir = aim - from;
    if (length_sq(dir) == 0) return false;
    auto hit = world().subsystem<Physics>().raycast(from, dir, Visibility_Radius, kRayMask);
    if (!hit || !hit->object) return false;
    return &hit->object->root() == &hull->root();
}

void AI_CS::Set_Target(const TankPropPtr& targetTankProp) {
    if (!targetTankProp) return;
    GameObject* hull = targetTankProp->bodyTransform.get();
    if (!hull || targetTransform.get() == hull) return;
    Lost_Target();
    targetTransform = hull;
    Target_Root_Transform = &hull->root();
    if (const auto* body = targetTankProp->bodyScript.get()) {
        AI_Upper_Offset = body->AI_Upper_Offset;
        AI_Lower_Offset = body->AI_Lower_Offset;
    }
}

void AI_CS::Lost_Target() {
    Action_Type = 0;
    setDestCount = 0;
    searchingCount = 0;
    targetTransform = nullptr;
    Target_Root_Transform = nullptr;
    Detect_Flag = false;
    Approach_Flag = false;
    Losing_Count = lostCount;
    isStaying = false;
    if (GameObject* hull = mainTransform.get()) world().broadcast(*hull, msg::AI_Reset_Lock_On);
}

void AI_CS::MainBodyBroken_Linkage() {
    if (GameObject* text = aiStateText.get()) world().send(*text, msg::Dead);
    world().destroy(object());
}

TG_COMPONENT(AI_CS, "AI_CS") {
    t.field("No_Attack", &AI_CS::No_Attack);
    t.field("Visibility_Radius", &AI_CS::Visibility_Radius);
    t.field("OpenFire_Distance", &AI_CS::OpenFire_Distance);
    t.field("Tank_Name", &AI_CS::Tank_Name);
    t.field("Eye_Transform", &AI_CS::Eye_Transform);
    t.field("WayPoint_Radius", &AI_CS::WayPoint_Radius);
    t.field("Min_Turn_Angle", &AI_CS::Min_Turn_Angle);
    t.field("Pivot_Turn_Angle", &AI_CS::Pivot_Turn_Angle);
    t.field("Slow_Turn_Angle", &AI_CS::Slow_Turn_Angle);
    t.field("Slow_Turn_Rate", &AI_CS::Slow_Turn_Rate);
    t.field("Min_Turn_Rate", &AI_CS::Min_Turn_Rate);
    t.field("Max_Turn_Rate", &AI_CS::Max_Turn_Rate);
    t.field("Min_Speed_Rate", &AI_CS::Min_Speed_Rate);
    t.field("Max_Speed_Rate", &AI_CS::Max_Speed_Rate);
    t.field("Stuck_Count", &AI_CS::Stuck_Count);
    t.field("Direct_Fire", &AI_CS::Direct_Fire);
    t.field("Fire_Angle", &AI_CS::Fire_Angle);
    t.field("Fire_Count", &AI_CS::Fire_Count);
    t.field("Bullet_Type", &AI_CS::Bullet_Type);
    t.state("Speed_Order", &AI_CS::Speed_Order);
    t.state("Turn_Order", &AI_CS::Turn_Order);
    t.state("Slow_Turn_Flag", &AI_CS::Slow_Turn_Flag);
    t.state("Detect_Flag", &AI_CS::Detect_Flag);
    t.state("Target_Root_Transform", &AI_CS::Target_Root_Transform);
    t.state("Target_Distance", &AI_CS::Target_Distance);
    t.state("Approach_Flag", &AI_CS::Approach_Flag);
    t.state("AI_Upper_Offset", &AI_CS::AI_Upper_Offset);
    t.state("AI_Lower_Offset", &AI_CS::AI_Lower_Offset);
    t.state("Can_Aim", &AI_CS::Can_Aim);
    t.state("Action_Type", &AI_CS::Action_Type);
    t.state("Losing_Count", &AI_CS::Losing_Count);
    t.private_state("targetTransform", [](const AI_CS& a) { return Ref<GameObject>(a.target()); });
    t.handler<&AI_CS::MainBodyBroken_Linkage>(msg::MainBodyBroken_Linkage);
}

}  // namespace tg
