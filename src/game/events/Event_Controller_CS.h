#pragma once
// One scripted scenario event: its settings, which vehicles placed under or spawned by the event read
// at their start.
#include <string>
#include <vector>

#include "game/core/Vehicle_Settings.h"
#include "platform/math/color.h"
#include "platform/world/component.h"

namespace tg {

class Event_Controller_CS : public Vehicle_Event {
public:
    int Trigger_Type = 0;
    float Trigger_Time = 0;
    int Trigger_Setting_Type = 0;
    std::vector<Ref<GameObject>> Trigger_Tanks;
    int Operator_Type = 0;
    bool All_Trigger_Flag = true;
    int Necessary_Num = 1;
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
    Ref<GameObject> Artillery_Target;
    int Artillery_Num = 0;

    // Kept for the scene-authoring tools; nothing reads them at run time.
    int Trigger_Num = 1;
    int Useless_Event_Num = 0;
    int Disabled_Event_Num = 0;
    int Target_Num = 1;
    bool Spawn_Tank_Flag = false;
};

}  // namespace tg
