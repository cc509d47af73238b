#pragma once
// One scripted scenario event. It waits for its trigger (a time, the destruction of given vehicles, or
// vehicles driving into a trigger volume) and then performs one action: spawn a vehicle, show a
// message, change the computer drivers' settings of given vehicles, remove vehicles, or call an
// artillery barrage. Firing also destroys the events it makes pointless and switches on the events
// that wait for it, which is how a scenario is chained. Vehicles placed under or spawned by an event
// read its identity and driver settings at their start.
#include <string>
#include <vector>

#include "game/core/Vehicle_Settings.h"
#include "platform/math/color.h"
#include "platform/world/component.h"

namespace tg {

class Artillery_Fire_CS;
class Message_Display;
class Trigger_Collider_CS;

// Trigger_Type
namespace trigger_type {
constexpr int kTimer = 0;
constexpr int kDestroy = 1;
constexpr int kCollider = 2;
}  // namespace trigger_type

// Trigger_Setting_Type of a trigger volume
namespace trigger_setting {
constexpr int kListed = 0;
constexpr int kAnyHostile = 1;
constexpr int kAnyFriendly = 2;
}  // namespace trigger_setting

// Operator_Type over the listed trigger vehicles
namespace operator_type {
constexpr int kAnd = 0;
constexpr int kOr = 1;
}  // namespace operator_type

// Event_Type
namespace event_type {
constexpr int kSpawn = 0;
constexpr int kMessage = 1;
constexpr int kChangeAI = 2;
constexpr int kRemove = 3;
constexpr int kArtillery = 4;
constexpr int kNone = 10;  // only destroys and enables other events
}  // namespace event_type

class Event_Controller_CS : public Vehicle_Event {
public:
    int Trigger_Type = 0;
    float Trigger_Time = 0;
    int Trigger_Setting_Type = 0;
    std::vector<Ref<GameObject>> Trigger_Tanks;
    int Operator_Type = 0;
    bool All_Trigger_Flag = true;
    int Necessary_Num = 1;
    Ref<Trigger_Collider_CS> Trigger_Collider_Script;
    std::vector<Ref<Event_Controller_CS>> Useless_Events;
    std::vector<Ref<Event_Controller_CS>> Disabled_Events;
    int Event_Type = 0;
    Ref<GameObject> Event_Text;  // the object carrying the message text element
    std::string Event_Message;
    Color Event_Message_Color{1, 1, 1, 1};
    float Event_Message_Time = 3;
    Ref<GameObject> Prefab_Object;

    // The identity, computer-driver and respawn settings it gives the vehicle below it are those of
    // Vehicle_Event.

    bool Trigger_Itself_Flag = true;
    std::vector<Ref<GameObject>> Target_Tanks;
    Ref<GameObject> New_WayPoint_Pack;
    int New_Patrol_Type = 1;
    Ref<GameObject> New_Follow_Target;
    bool New_No_Attack = false;
    float New_Visibility_Radius = 512;
    float New_Approach_Distance = 256;
    float New_OpenFire_Distance = 512;
    float New_Lost_Count = 20;
    bool New_Face_Enemy = false;
    float New_Face_Offest_Angle = 0;
    bool Renew_ReSpawn_Times_Flag = false;
    int New_ReSpawn_Times = 0;
    Ref<Artillery_Fire_CS> Artillery_Script;
    Ref<GameObject> Artillery_Target;
    int Artillery_Num = 0;

    // Kept for the scene-authoring tools; nothing reads them at run time.
    int Trigger_Num = 1;
    int Useless_Event_Num = 0;
    int Disabled_Event_Num = 0;
    int Target_Num = 1;
    bool Spawn_Tank_Flag = false;

    void on_create() override;
    void on_start() override;
    void on_update() override;

    // A trigger volume reports the root object of a vehicle collider that entered it.
    void Detect_Collider(GameObject* rootTransform);

    bool is_prepared() const { return isPrepared; }

private:
    static bool Set_Transforms(std::vector<Ref<GameObject>>& tanks);
    void Timer();
    void Check_Destroy_AND();
    void Check_Destroy_OR();
    void Check_Collider_AND(GameObject* root);
    void Check_Collider_OR(GameObject* root);
    void Check_Collider_Any(GameObject* root, bool friendly);
    bool Acts_On_Trigger_Vehicle() const;
    void Start_Event();
    void Destroy_Useless_Events();
    void Enable_Disabled_Events();
    void Spawn_Tank();
    void Show_Message();
    void Change_AI_Settings();
    void Remove_Tank();
    void Artillery_Fire();
    void End_Event();

    Ref<Message_Display> Text_Script;
    bool isPrepared = false;
    float currentTime = 0;
};

}  // namespace tg
