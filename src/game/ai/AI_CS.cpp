#include "game/ai/AI_CS.h"

#include "game/core/Tank_ID_Control_CS.h"
#include "game/events/Event_Controller_CS.h"
#include "platform/world/world.h"
#include "platform/physics/physics.h"
#include "game/vehicle/hull/MainBody_Setting_CS.h"

namespace tg {

void AI_CS::on_start() {
    thisTransform = &object();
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
    if (GameObject* hull = mainTransform.get()) world().broadcast(*hull, "Get_AI", Payload(this));
}

void AI_CS::Variables_Settings() {
    // A spawning event may already be gone; the identity component then holds what it gave.
    const auto* event = object().get_in_parent<Event_Controller_CS>();
    if (event && event->OverWrite_Flag) {
        wayPointPack = event->WayPoint_Pack;
        patrolType = event->Patrol_Type;
        followTarget = event->Follow_Target;
        No_Attack = event->No_Attack;
        Visibility_Radius = event->Visibility_Radius;
        approachDistance = event->Approach_Distance;
        OpenFire_Distance = event->OpenFire_Distance;
        lostCount = event->Lost_Count;
        faceEnemy = event->Face_Enemy;
        faceOffestAngle = event->Face_Offest_Angle;
        aiStateText = event->AI_State_Text;
        Tank_Name = event->Tank_Name;
        return;
    }
    if (const auto* id = object().get_in_parent<Tank_ID_Control_CS>()) {
        wayPointPack = id->WayPoint_Pack;
        patrolType = id->Patrol_Type;
        followTarget = id->Follow_Target;
        No_Attack = id->No_Attack;
        Visibility_Radius = id->Visibility_Radius;
        approachDistance = id->Approach_Distance;
        OpenFire_Distance = id->OpenFire_Distance;
        lostCount = id->Lost_Count;
        faceEnemy = id->Face_Enemy;
        faceOffestAngle = id->Face_Offest_Angle;
        aiStateText = id->AI_State_Text;
        Tank_Name = id->Tank_Name;
    }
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
    auto hit = world().subsystem<Physics>().raycast(from, dir, Visibility_Radius, kLayerMask);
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
    if (GameObject* hull = mainTransform.get()) world().broadcast(*hull, "AI_Reset_Lock_On");
}

void AI_CS::MainBodyBroken_Linkage() {
    if (GameObject* text = aiStateText.get()) world().send(*text, "Dead");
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
    t.handler<&AI_CS::MainBodyBroken_Linkage>("MainBodyBroken_Linkage");
}

}  // namespace tg
