#pragma once
// The identity of one vehicle, on its top object: ID, friend or foe, control scheme, respawn and removal
// settings, and the computer-control settings that the AI copies at its start. It registers the vehicle
// with the scene controller and tells every component of the vehicle its settings by messages.
#include <string>

#include "game/core/TankProp.h"
#include "platform/world/component.h"
#include "platform/math/mathf.h"

namespace tg {

class Game_Controller_CS;
class Event_Controller_CS;

class Tank_ID_Control_CS : public Component {
public:
    // Identity and behaviour
    int Tank_ID = 1;
    int Relationship = 0;
    int ReSpawn_Times = 0;
    float Attack_Multiplier = 1;
    int Input_Type = 4;
    int Turn_Type = 0;
    std::string Marker_Name = "Pos_Marker";
    bool ReSpawn_Flag = false;
    std::string Prefab_Path;

    // Copied by the AI at its start
    Ref<GameObject> WayPoint_Pack;
    int Patrol_Type = 1;
    Ref<GameObject> Follow_Target;
    bool No_Attack = false;
    float Visibility_Radius = 512;
    float Approach_Distance = 256;
    float OpenFire_Distance = 512;
    float Lost_Count = 20;
    bool Face_Enemy = false;
    float Face_Offest_Angle = 0;
    // The object that carries the AI state text element.
    Ref<GameObject> AI_State_Text;
    std::string Tank_Name;

    // After the hull is destroyed
    float ReSpawn_Interval = 10;
    float Remove_Time = 30;  // positive infinity: never

    // Public state
    TankPropPtr Stored_TankProp;
    bool Is_Current = false;

    void on_create() override;
    void on_start() override;
    void on_update() override;

    // Message handlers
    void Receive_Current_ID(int id);
    void MainBodyBroken_Linkage();

    // Stepped routines, also started by name.
    Routine Auto_ReSpawn();
    Routine Remove_Tank(float count);

    void Set_Tag();
    void Send_Settings();
    void ReSpawn();

    int current_id() const { return currentID; }
    Game_Controller_CS* controller() const;

private:
    // The settings a vehicle takes from the scenario event it was placed under or spawned by. They are
    // read at creation as well as at start: a spawning event removes itself right after spawning, and
    // whatever was read while it still existed stands in for it at start.
    struct EventSettings {
        int Tank_ID = 1, Relationship = 0, ReSpawn_Times = 0, Input_Type = 4, Turn_Type = 0;
        float Attack_Multiplier = 1;
        bool OverWrite_Flag = true;
        Ref<GameObject> WayPoint_Pack, Follow_Target, AI_State_Text;
        int Patrol_Type = 1;
        bool No_Attack = false, Face_Enemy = false;
        float Visibility_Radius = 512, Approach_Distance = 256, OpenFire_Distance = 512, Lost_Count = 20;
        float Face_Offest_Angle = 0, ReSpawn_Interval = 10, Remove_Time = 30;
        std::string Tank_Name;
    };
    static EventSettings Read_Event(const Event_Controller_CS& event);
    void Take_Event_Settings(const EventSettings& s);
    void Check_Ranges();
    GameObject& Root() const;

    Ref<GameObject> thisTransform;
    Ref<Game_Controller_CS> controllerScript;
    int currentID = 1;
    Ref<Event_Controller_CS> eventScript;
    bool hasEvent = false;
    EventSettings eventSettings;
};

}  // namespace tg
