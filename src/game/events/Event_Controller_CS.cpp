/*
 * Binds each setting of a scenario event to the name that scene data uses for it. The event's own
 * fields are listed one by one, while the identity, driver and respawn groups come from the shared
 * tables of the settings records it inherits. A member without an entry here keeps its default,
 * and renaming an entry cuts off scenes that use the old name.
 */
#include "game/events/Event_Controller_CS.h"

#include "platform/world/game_object.h"

namespace tg {

TG_COMPONENT(Event_Controller_CS, "Event_Controller_CS") {
    using E = Event_Controller_CS;
    t.field("Trigger_Type", &E::Trigger_Type);
    t.field("Trigger_Time", &E::Trigger_Time);
    t.field("Trigger_Setting_Type", &E::Trigger_Setting_Type);
    t.field("Trigger_Tanks", &E::Trigger_Tanks);
    t.field("Operator_Type", &E::Operator_Type);
    t.field("All_Trigger_Flag", &E::All_Trigger_Flag);
    t.field("Necessary_Num", &E::Necessary_Num);
    t.field("Useless_Events", &E::Useless_Events);
    t.field("Disabled_Events", &E::Disabled_Events);
    t.field("Event_Type", &E::Event_Type);
    t.field("Event_Text", &E::Event_Text);
    t.field("Event_Message", &E::Event_Message);
    t.field("Event_Message_Color", &E::Event_Message_Color);
    t.field("Event_Message_Time", &E::Event_Message_Time);
    t.field("Prefab_Object", &E::Prefab_Object);
    // The shared tables name members of the base records, which this class reaches through
    // Vehicle_Event, so the same names serve a vehicle's identity.
    identity_fields(t);
    t.field("OverWrite_Flag", &E::OverWrite_Flag);
    ai_settings_fields(t);
    respawn_fields(t);
    t.field("Trigger_Itself_Flag", &E::Trigger_Itself_Flag);
    t.field("Target_Tanks", &E::Target_Tanks);
    // The New_ set stands beside the plain driver settings because one event can hold both; it has
    // no counterpart for AI_State_Text or Tank_Name.
    t.field("New_WayPoint_Pack", &E::New_WayPoint_Pack);
    t.field("New_Patrol_Type", &E::New_Patrol_Type);
    t.field("New_Follow_Target", &E::New_Follow_Target);
    t.field("New_No_Attack", &E::New_No_Attack);
    t.field("New_Visibility_Radius", &E::New_Visibility_Radius);
    t.field("New_Approach_Distance", &E::New_Approach_Distance);
    t.field("New_OpenFire_Distance", &E::New_OpenFire_Distance);
    t.field("New_Lost_Count", &E::New_Lost_Count);
    t.field("New_Face_Enemy", &E::New_Face_Enemy);
    t.field("New_Face_Offest_Angle", &E::New_Face_Offest_Angle);
    t.field("Renew_ReSpawn_Times_Flag", &E::Renew_ReSpawn_Times_Flag);
    t.field("New_ReSpawn_Times", &E::New_ReSpawn_Times);
    t.field("Artillery_Target", &E::Artillery_Target);
    t.field("Artillery_Num", &E::Artillery_Num);
    t.field("Trigger_Num", &E::Trigger_Num);
    t.field("Useless_Event_Num", &E::Useless_Event_Num);
    t.field("Disabled_Event_Num", &E::Disabled_Event_Num);
    t.field("Target_Num", &E::Target_Num);
    t.field("Spawn_Tank_Flag", &E::Spawn_Tank_Flag);
}

}  // namespace tg
