#pragma once
// Settings records that several components carry: the computer driver's settings, and with them a
// vehicle's identity settings, as the vehicle's identity holds them and as a scenario event gives
// them to the vehicle placed under or spawned by it. Each record is declared once here with its
// field table; the carriers derive from it, so their scene field names are the record's.
#include <string>

#include "game/vehicle/hull/vehicle_codes.h"
#include "platform/world/component.h"

namespace tg {

// What the computer driver copies at its start.
struct AI_Settings {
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
    Ref<GameObject> AI_State_Text;  // the object that carries the AI state text element
    std::string Tank_Name;
};

template <class T>
void ai_settings_fields(TypeBuilder<T>& t) {
    t.field("WayPoint_Pack", &AI_Settings::WayPoint_Pack);
    t.field("Patrol_Type", &AI_Settings::Patrol_Type);
    t.field("Follow_Target", &AI_Settings::Follow_Target);
    t.field("No_Attack", &AI_Settings::No_Attack);
    t.field("Visibility_Radius", &AI_Settings::Visibility_Radius);
    t.field("Approach_Distance", &AI_Settings::Approach_Distance);
    t.field("OpenFire_Distance", &AI_Settings::OpenFire_Distance);
    t.field("Lost_Count", &AI_Settings::Lost_Count);
    t.field("Face_Enemy", &AI_Settings::Face_Enemy);
    t.field("Face_Offest_Angle", &AI_Settings::Face_Offest_Angle);
    t.field("AI_State_Text", &AI_Settings::AI_State_Text);
    t.field("Tank_Name", &AI_Settings::Tank_Name);
}

// A vehicle's identity and behaviour.
struct Identity_Settings {
    int Tank_ID = 1;
    int Relationship = 0;
    int ReSpawn_Times = 0;
    float Attack_Multiplier = 1;
    int Input_Type = input_type::kMouse;
    int Turn_Type = turn_type::kEasy;
};

template <class T>
void identity_fields(TypeBuilder<T>& t) {
    t.field("Tank_ID", &Identity_Settings::Tank_ID);
    t.field("Relationship", &Identity_Settings::Relationship);
    t.field("ReSpawn_Times", &Identity_Settings::ReSpawn_Times);
    t.field("Attack_Multiplier", &Identity_Settings::Attack_Multiplier);
    t.field("Input_Type", &Identity_Settings::Input_Type);
    t.field("Turn_Type", &Identity_Settings::Turn_Type);
}

// What happens after the vehicle's hull is destroyed.
struct Respawn_Settings {
    float ReSpawn_Interval = 10;
    float Remove_Time = 30;  // positive infinity: never
};

template <class T>
void respawn_fields(TypeBuilder<T>& t) {
    t.field("ReSpawn_Interval", &Respawn_Settings::ReSpawn_Interval);
    t.field("Remove_Time", &Respawn_Settings::Remove_Time);
}

// All three, as a vehicle's identity holds them and a scenario event gives them; each carrier
// declares the three field tables in its own order.
struct Vehicle_Settings : Identity_Settings, AI_Settings, Respawn_Settings {};

// A scenario event as the vehicles below it see it. The event itself (Event_Controller_CS) lives in
// the events module above this one.
class Vehicle_Event : public Component, public Vehicle_Settings {
public:
    // Whether the computer driver's settings and the respawn settings override those of the
    // vehicle's own identity component.
    bool OverWrite_Flag = true;
};

TG_COMPONENT_INTERFACE(Vehicle_Event);

}  // namespace tg
